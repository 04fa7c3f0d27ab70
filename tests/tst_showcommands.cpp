#include "platform/KeyCodes.h"
#include "show/ShowCommands.h"

#include <QTest>

using namespace showcommands;
Q_DECLARE_METATYPE(showcommands::Command)
Q_DECLARE_METATYPE(showcommands::Waiting)
Q_DECLARE_METATYPE(showcommands::Action)

// The show's rule for commands, apart from the window: which key is which
// command, and what a command does while a switch waits for its picture.
class tst_showcommands : public QObject {
    Q_OBJECT
private slots:
    void keysAndButtons_data();
    void keysAndButtons();
    void whileASwitchWaits_data();
    void whileASwitchWaits();
};

void tst_showcommands::keysAndButtons_data()
{
    QTest::addColumn<bool>("mouse");
    QTest::addColumn<int>("code");
    QTest::addColumn<Command>("command");
    using namespace platform;
    QTest::newRow("Space") << false << int(vbKeySpace) << Command::Next;
    QTest::newRow("P") << false << int(vbKeyP) << Command::Pause;
    QTest::newRow("Pause") << false << int(vbKeyPause) << Command::Pause;
    QTest::newRow("S") << false << int(vbKeyS) << Command::Setup;
    QTest::newRow("D") << false << int(vbKeyD) << Command::Delete;
    QTest::newRow("Delete") << false << int(vbKeyDelete) << Command::Delete;
    QTest::newRow("H") << false << int(vbKeyH) << Command::Help;
    QTest::newRow("F1") << false << int(vbKeyF1) << Command::Help;
    QTest::newRow("L") << false << int(vbKeyL) << Command::First;
    QTest::newRow("Escape") << false << int(vbKeyEscape) << Command::Escape;
    QTest::newRow("Enter") << false << int(vbKeyReturn) << Command::Other;
    QTest::newRow("a key without a number") << false << 0 << Command::Other;
    QTest::newRow("left button") << true << 1 << Command::Next;
    QTest::newRow("right button") << true << 2 << Command::Setup;
    QTest::newRow("middle button") << true << 4 << Command::Halt;
}

void tst_showcommands::keysAndButtons()
{
    QFETCH(bool, mouse);
    QFETCH(int, code);
    QFETCH(Command, command);
    QCOMPARE(mouse ? commandOfButton(code) : commandOfKey(code), command);
}

void tst_showcommands::whileASwitchWaits_data()
{
    QTest::addColumn<Waiting>("waiting");
    QTest::addColumn<Command>("command");
    QTest::addColumn<Action>("action");
    struct Row {
        const char *name;
        Command command;
        Action onNothing, onTimerSwitch, onPressSwitch;
    };
    // Each command against each moment: nothing waits, the timer's switch
    // waits, a press's switch waits.
    const Row rows[] = {
        {"tick", Command::Tick, Action::Run, Action::Ignore, Action::Ignore},
        {"next", Command::Next, Action::Run, Action::TakeOver, Action::Hold},
        {"pause", Command::Pause, Action::Run, Action::DropRun, Action::Hold},
        {"setup", Command::Setup, Action::Run, Action::DropRun, Action::Hold},
        {"delete", Command::Delete, Action::Run, Action::DropRun, Action::Hold},
        {"help", Command::Help, Action::Run, Action::DropRun, Action::Hold},
        {"first", Command::First, Action::Run, Action::DropRun, Action::Hold},
        {"halt", Command::Halt, Action::Run, Action::DropRun, Action::Hold},
        {"other key", Command::Other, Action::Run, Action::DropRun, Action::Hold},
        {"escape", Command::Escape, Action::Run, Action::Run, Action::Run},
    };
    for (const Row &r : rows) {
        QTest::addRow("%s, nothing waits", r.name) << Waiting::Nothing << r.command << r.onNothing;
        QTest::addRow("%s, timer switch waits", r.name) << Waiting::TimerSwitch << r.command << r.onTimerSwitch;
        QTest::addRow("%s, press switch waits", r.name) << Waiting::PressSwitch << r.command << r.onPressSwitch;
    }
}

void tst_showcommands::whileASwitchWaits()
{
    QFETCH(Waiting, waiting);
    QFETCH(Command, command);
    QFETCH(Action, action);
    QCOMPARE(actionFor(waiting, command), action);
}

QTEST_APPLESS_MAIN(tst_showcommands)
#include "tst_showcommands.moc"
