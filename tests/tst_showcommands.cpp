#include "platform/KeyCodes.h"
#include "show/ShowCommands.h"
#include "show/SpaceRepeatFilter.h"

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
    void heldSpaceWaitsForThePressBefore_data();
    void heldSpaceWaitsForThePressBefore();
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

void tst_showcommands::heldSpaceWaitsForThePressBefore_data()
{
    // A Space press stamped `start` began its work at 5000 ms on the
    // monotonic clock; it took `took` ms (-1: it still runs). Then a
    // release of Space stamped `release` (-1: none); then the press asked
    // about.
    QTest::addColumn<quint64>("start");
    QTest::addColumn<int>("took");
    QTest::addColumn<qint64>("release");
    QTest::addColumn<bool>("marked");  // Qt marked the press as a repeat
    QTest::addColumn<quint64>("stamp");
    QTest::addColumn<bool>("accepted");

    // While the work runs, only a fresh press counts.
    QTest::newRow("working, a marked repeat") << 100000ull << -1 << -1ll << true << 100040ull << false;
    QTest::newRow("working, a release and a press in one millisecond")
        << 100000ull << -1 << 100040ll << false << 100040ull << false;
    QTest::newRow("working, a press of its own") << 100000ull << -1 << -1ll << false << 100040ull << true;
    QTest::newRow("working, let go and pressed again") << 100000ull << -1 << 100090ll << false << 100180ull << true;
    // Once it is done, a repeat counts only when it was stamped after the
    // work had ended: one stamped earlier waited in the queue meanwhile.
    QTest::newRow("done, a repeat stamped during the work") << 100000ull << 600 << -1ll << true << 100300ull << false;
    QTest::newRow("done, a repeat stamped just before its end") << 100000ull << 600 << -1ll << true << 100599ull << false;
    QTest::newRow("done, a repeat stamped as it ended") << 100000ull << 600 << -1ll << true << 100600ull << true;
    QTest::newRow("done, a repeat stamped before the press") << 100000ull << 600 << -1ll << true << 99990ull << false;
    QTest::newRow("done, a pair stamped during the work")
        << 100000ull << 600 << 100300ll << false << 100300ull << false;
    QTest::newRow("done, a pair stamped after it") << 100000ull << 600 << 100640ll << false << 100640ull << true;
    QTest::newRow("done, a press of its own during it") << 100000ull << 600 << -1ll << false << 100300ull << true;
    QTest::newRow("done, a release and a later press during it")
        << 100000ull << 600 << 100200ll << false << 100300ull << true;
    // The window system's 32-bit milliseconds wrap around.
    QTest::newRow("wrapped, a repeat stamped during the work") << 0xffffff00ull << 600 << -1ll << true << 0x100ull << false;
    QTest::newRow("wrapped, a repeat stamped after it") << 0xffffff00ull << 600 << -1ll << true << 0x160ull << true;
    // Presses made up by a program carry no stamp: nothing to go by.
    QTest::newRow("unstamped work, a stamped repeat") << 0ull << 600 << -1ll << true << 100ull << true;
    QTest::newRow("stamped work, an unstamped repeat") << 100000ull << 600 << -1ll << true << 0ull << true;
    QTest::newRow("unstamped release and press") << 100000ull << -1 << 0ll << false << 0ull << true;
}

void tst_showcommands::heldSpaceWaitsForThePressBefore()
{
    QFETCH(quint64, start);
    QFETCH(int, took);
    QFETCH(qint64, release);
    QFETCH(bool, marked);
    QFETCH(quint64, stamp);
    QFETCH(bool, accepted);
    SpaceRepeatFilter filter;
    filter.started(start, 5000);
    QVERIFY(filter.working());
    if (took >= 0)
        filter.finished(5000 + took);
    QCOMPARE(filter.working(), took < 0);
    if (release >= 0)
        filter.released(quint64(release));
    QCOMPARE(filter.accept(marked, stamp), accepted);
}

QTEST_APPLESS_MAIN(tst_showcommands)
#include "tst_showcommands.moc"
