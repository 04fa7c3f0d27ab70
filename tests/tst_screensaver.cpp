#include "PrivateBus.h"
#include "TestSupport.h"
#include "platform/InstanceLock.h"
#include "platform/ScreenSaver.h"
#include "platform/Screen.h"
#include "settings/Module1.h"
#include "show/frmLumivane.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// Xlib's macros would shadow Qt's names below.
#undef Bool
#undef None
#undef Status
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose

using namespace Module1;

// Holding off the screen saver, against the screen saver stand-in on a
// session bus of the test's own: the hold itself, and when the show takes
// and lets go of it.
class tst_screensaver : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void holdAndLetGo();
    void letGoBeforeTheDesktopAnswers();
    void endingLetsGo_data();
    void endingLetsGo();
    void withoutServiceOrBusNothingHappens_data();
    void withoutServiceOrBusNothingHappens();

    void showHoldsOnlyWhilePicturesChange();
    void dialogsLetGoWhileOpen_data();
    void dialogsLetGoWhileOpen();
    void loadErrorLetsGo();

    // On an X server (the X11 run of this test, under xvfb-run).
    void x11BlankingFollowsTheShow();
    void programLetsGoAtItsEnd_data();
    void programLetsGoAtItsEnd();

private:
    std::unique_ptr<frmLumivane> startShow();
    void sendKey(frmLumivane &w, Qt::Key key);
    // Waits until the stand-in's count of holds settles at `expected`.
    bool holdsSettleAt(int expected, int timeoutMs = 5000);

    QTemporaryDir m_dir;
    PrivateBus m_bus;
    std::unique_ptr<testsupport::MessageRecorder> m_messages;
};

void tst_screensaver::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString why;
    QVERIFY2(m_bus.start(m_dir.filePath(QStringLiteral("bus")), &why), qPrintable(why));
    // Before anything in this process opens the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());

    frmLumivane::splashMs = 0;
    platform::setInstanceLockName("lumivane-tst-screensaver-" + QByteArray::number(QCoreApplication::applicationPid()));
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        testsupport::writePicture(m_dir.filePath(QStringLiteral("pics/") + QLatin1String(name)), QSize(64, 48));
}

void tst_screensaver::init()
{
    resetState();
    const QString prog = m_dir.filePath(QStringLiteral("prog"));
    QDir(prog).removeRecursively();
    QDir().mkpath(prog);
    platform::setProgramFolderForTesting(prog);
    // A show in folder order, five seconds a picture.
    testsupport::writeFile(prog + QStringLiteral("/Lumivane.ini"),
                           "-1\r\n0\r\n0\r\n0\r\n5\r\n\"" + QFile::encodeName(m_dir.filePath(QStringLiteral("pics")))
                               + "\"\r\n\"\"\r\n1\r\n");
    m_messages = std::make_unique<testsupport::MessageRecorder>();
    // A stand-in of this function's own: a hold that an earlier function
    // left behind fails that function, not every one after it.
    QString why;
    QVERIFY2(m_bus.startScreenSaver(QStringLiteral(LUMIVANE_SCREENSAVER_SERVICE), &why), qPrintable(why));
}

void tst_screensaver::cleanup()
{
    testsupport::settleQuit();
    m_messages.reset();
    platform::releaseInstanceLock();
    // Whatever the function held, it let go of.
    QVERIFY(holdsSettleAt(0));
    m_bus.stopScreenSaver();
}

bool tst_screensaver::holdsSettleAt(int expected, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (m_bus.activeHolds() != expected) {
        if (t.elapsed() > timeoutMs) {
            qWarning("holds: %d, expected %d; calls:\n%s", m_bus.activeHolds(), expected,
                     qPrintable(m_bus.calls().join(QLatin1Char('\n'))));
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

void tst_screensaver::holdAndLetGo()
{
    platform::ScreenSaverHold hold;
    const int before = m_bus.countOf(QStringLiteral("INHIBIT"));
    hold.setHeld(true);
    QVERIFY(m_bus.waitForCalls(QStringLiteral("INHIBIT"), before + 1, 5000));
    QVERIFY(m_bus.calls().last().endsWith(QLatin1String(" Lumivane Slide show running")));
    QVERIFY(holdsSettleAt(1));
    // Asking again for what stands sends nothing.
    hold.setHeld(true);
    QTest::qWait(200);
    QCOMPARE(m_bus.countOf(QStringLiteral("INHIBIT")), before + 1);
    const QString token = m_bus.calls().last().section(QLatin1Char(' '), 1, 1);
    hold.setHeld(false);
    QVERIFY(holdsSettleAt(0));
    QCOMPARE(m_bus.calls().last(), QStringLiteral("UNINHIBIT ") + token);
    QCOMPARE(m_bus.countOf(QStringLiteral("UNKNOWN")), 0);
}

void tst_screensaver::letGoBeforeTheDesktopAnswers()
{
    // The answer to Inhibit comes through the event loop, so here both
    // changes are made before it is there.
    platform::ScreenSaverHold hold;
    hold.setHeld(true);
    hold.setHeld(false);
    QVERIFY(holdsSettleAt(0));
    QTest::qWait(200);
    QCOMPARE(m_bus.activeHolds(), 0);
    hold.setHeld(true);
    hold.setHeld(false);
    hold.setHeld(true);
    QVERIFY(holdsSettleAt(1));
    QTest::qWait(200);
    QCOMPARE(m_bus.activeHolds(), 1);
    hold.setHeld(false);
    QVERIFY(holdsSettleAt(0));
    QCOMPARE(m_bus.countOf(QStringLiteral("UNKNOWN")), 0);
}

void tst_screensaver::endingLetsGo_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("hold granted") << true;
    QTest::newRow("still waiting for the answer") << false;
}

void tst_screensaver::endingLetsGo()
{
    QFETCH(bool, answered);
    const int before = m_bus.countOf(QStringLiteral("UNINHIBIT"));
    {
        platform::ScreenSaverHold hold;
        hold.setHeld(true);
        if (answered)
            QVERIFY(holdsSettleAt(1));
    }
    QVERIFY(m_bus.waitForCalls(QStringLiteral("UNINHIBIT"), before + 1, 5000));
    QCOMPARE(m_bus.activeHolds(), 0);
}

void tst_screensaver::withoutServiceOrBusNothingHappens_data()
{
    QTest::addColumn<bool>("busThere");
    QTest::newRow("a bus without the service") << true;
    QTest::newRow("no bus at all") << false;
}

void tst_screensaver::withoutServiceOrBusNothingHappens()
{
    QFETCH(bool, busThere);
    PrivateBus empty;
    QString address = PrivateBus::unixPathAddress(m_dir.filePath(QStringLiteral("no-bus-here")));
    if (busThere) {
        QString why;
        QVERIFY2(empty.start(m_dir.filePath(QStringLiteral("empty-bus")), &why), qPrintable(why));
        address = empty.address();
    }
    const QString name = QStringLiteral("tst-screensaver-%1").arg(busThere);
    QDBusConnection::connectToBus(address, name);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QElapsedTimer t;
    t.start();
    {
        platform::ScreenSaverHold hold(name, nullptr);
        hold.setHeld(true);
        QVERIFY(t.elapsed() < 200);
        QTest::qWait(300);  // the bus's refusal, if any, arrives
        hold.setHeld(false);
        hold.setHeld(true);
    }
    QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
    QDBusConnection::disconnectFromBus(name);
}

std::unique_ptr<frmLumivane> tst_screensaver::startShow()
{
    auto w = std::make_unique<frmLumivane>();
    if (!w->Form_Load() || !testsupport::preloadSettled(*w))
        return nullptr;
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

void tst_screensaver::sendKey(frmLumivane &w, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
}

void tst_screensaver::showHoldsOnlyWhilePicturesChange()
{
    auto w = startShow();
    QVERIFY(w);
    QVERIFY(holdsSettleAt(1));
    sendKey(*w, Qt::Key_P);  // paused
    QVERIFY(holdsSettleAt(0));
    sendKey(*w, Qt::Key_P);  // running again
    QVERIFY(holdsSettleAt(1));
    // Holding Space down switches pictures without asking the desktop anew.
    const int inhibits = m_bus.countOf(QStringLiteral("INHIBIT"));
    for (int i = 0; i < 5; ++i)
        sendKey(*w, Qt::Key_Space);
    QTest::qWait(200);
    QCOMPARE(m_bus.countOf(QStringLiteral("INHIBIT")), inhibits);
    QCOMPARE(m_bus.activeHolds(), 1);
    // The middle button stops the show where it stands.
    QMouseEvent middle(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::MiddleButton, Qt::NoButton,
                       Qt::NoModifier);
    QApplication::sendEvent(w.get(), &middle);
    QVERIFY(holdsSettleAt(0));
    sendKey(*w, Qt::Key_Space);
    QVERIFY(holdsSettleAt(1));
    // Escape saves and ends the show.
    sendKey(*w, Qt::Key_Escape);
    QVERIFY(w->isEnding());
    QVERIFY(holdsSettleAt(0));
}

void tst_screensaver::dialogsLetGoWhileOpen_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("title");
    QTest::newRow("help screen") << int(Qt::Key_H) << QStringLiteral("Lumivane Help");
    QTest::newRow("setup dialog") << int(Qt::Key_S) << QStringLiteral("Lumivane Setup");
}

void tst_screensaver::dialogsLetGoWhileOpen()
{
    QFETCH(int, key);
    QFETCH(QString, title);
    auto w = startShow();
    QVERIFY(w);
    QVERIFY(holdsSettleAt(1));
    int heldWhileOpen = -1;
    testsupport::onModal(title, [&](QWidget *dialog) {
        heldWhileOpen = holdsSettleAt(0) ? 0 : m_bus.activeHolds();
        dialog->close();
    });
    sendKey(*w, Qt::Key(key));
    QCOMPARE(heldWhileOpen, 0);
    // Closed, the show runs again (once its next picture is in) and holds again.
    QVERIFY(testsupport::preloadSettled(*w));
    QVERIFY(w->Timer1->isActive());
    QVERIFY(holdsSettleAt(1));
    w->close();
    QVERIFY(holdsSettleAt(0));
}

void tst_screensaver::loadErrorLetsGo()
{
    auto w = startShow();
    QVERIFY(w);
    QVERIFY(holdsSettleAt(1));
    // The next picture but one is damaged: the switch after next fails to
    // load it, and the error is told; the show then goes on without it.
    testsupport::writeFile(m_dir.filePath(QStringLiteral("pics/c.jpg")), "not a picture");
    auto restore = qScopeGuard(
        [&] { testsupport::writePicture(m_dir.filePath(QStringLiteral("pics/c.jpg")), QSize(64, 48)); });
    int heldWhileTold = -1;
    m_messages.reset();
    testsupport::onModal(QStringLiteral("Lumivane"), [&](QWidget *box) {
        heldWhileTold = holdsSettleAt(0) ? 0 : m_bus.activeHolds();
        box->close();
    });
    sendKey(*w, Qt::Key_Space);
    // The failure comes back from the decoding thread.
    QTRY_VERIFY_WITH_TIMEOUT(heldWhileTold != -1, 10000);
    QCOMPARE(heldWhileTold, 0);
    QVERIFY(testsupport::preloadSettled(*w));
    QVERIFY(!w->isEnding());
    QVERIFY(w->Timer1->isActive());
    QVERIFY(holdsSettleAt(1));
    w->close();
    QVERIFY(holdsSettleAt(0));
}

namespace {

// The X server's own screen saver as another client sees it.
class XSaver {
public:
    XSaver() : m_display(XOpenDisplay(nullptr)) {}
    ~XSaver()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }
    // The saver comes on after `seconds` without input.
    void setTimeout(int seconds)
    {
        XSetScreenSaver(m_display, seconds, 0, DontPreferBlanking, AllowExposures);
        XSync(m_display, 0);
    }
    // As a key press would: the saver goes off and idle time starts again.
    void reset()
    {
        XResetScreenSaver(m_display);
        XSync(m_display, 0);
    }
    int state()
    {
        XScreenSaverInfo *info = XScreenSaverAllocInfo();
        XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), info);
        const int s = info->state;
        XFree(info);
        return s;
    }
    bool waitForState(int wanted, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (state() != wanted) {
            if (t.elapsed() > timeoutMs)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

private:
    Display *m_display;
};

}  // namespace

void tst_screensaver::x11BlankingFollowsTheShow()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: the X11 run of this test has one");
    XSaver saver;
    QVERIFY(saver.ok());
    saver.setTimeout(1);
    auto restore = qScopeGuard([&] { saver.setTimeout(600); });
    // Nobody holds it: after a second without input the saver comes on.
    saver.reset();
    QVERIFY(saver.waitForState(ScreenSaverOn, 5000));

    saver.reset();
    auto w = startShow();
    QVERIFY(w);
    QTest::qWait(2500);
    QCOMPARE(saver.state(), int(ScreenSaverOff));
    sendKey(*w, Qt::Key_P);  // paused: the X server may blank again
    QVERIFY(saver.waitForState(ScreenSaverOn, 5000));
    saver.reset();
    sendKey(*w, Qt::Key_P);  // running again
    QTest::qWait(2500);
    QCOMPARE(saver.state(), int(ScreenSaverOff));
    sendKey(*w, Qt::Key_Escape);
    QVERIFY(w->isEnding());
    QVERIFY(saver.waitForState(ScreenSaverOn, 5000));
}

void tst_screensaver::programLetsGoAtItsEnd_data()
{
    QTest::addColumn<bool>("loadError");
    QTest::newRow("Escape") << false;
    QTest::newRow("a picture that cannot be loaded") << true;
}

// The program itself, which ends for real: the desktop hears that it lets
// go before it is gone, not only that it left the bus.
void tst_screensaver::programLetsGoAtItsEnd()
{
    QFETCH(bool, loadError);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: the X11 run of this test has one");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs xdotool (the install script installs it)");
    QTemporaryDir dir;
    const QString prog = dir.filePath(QStringLiteral("prog/lumivane"));
    const QString pics = dir.filePath(QStringLiteral("pics"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("prog"))));
    QVERIFY(QFile::copy(QStringLiteral(LUMIVANE_BIN), prog));
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        testsupport::writePicture(pics + QLatin1Char('/') + QLatin1String(name), QSize(64, 48));
    // Two seconds a picture: the third is preloaded at the first switch.
    testsupport::writeFile(dir.filePath(QStringLiteral("prog/Lumivane.ini")),
                           "-1\r\n0\r\n0\r\n0\r\n" + QByteArray(loadError ? "2" : "30") + "\r\n\""
                               + QFile::encodeName(pics) + "\"\r\n\"\"\r\n1\r\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    const int inhibits = m_bus.countOf(QStringLiteral("INHIBIT"));
    const int letGo = m_bus.countOf(QStringLiteral("UNINHIBIT"));
    program.start(prog, {});
    auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished(5000);
    });
    // After the splash's three seconds, the first picture and the hold.
    QVERIFY2(m_bus.waitForCalls(QStringLiteral("INHIBIT"), inhibits + 1, 30000), program.readAll().constData());
    QCOMPARE(m_bus.activeHolds(), 1);

    auto xdotool = [](const QStringList &args, QByteArray *out = nullptr) {
        QProcess x;
        x.start(QStringLiteral("xdotool"), args);
        const bool ok = x.waitForFinished(15000) && x.exitCode() == 0;
        if (out)
            *out = x.readAllStandardOutput();
        return ok;
    };
    // The program's windows that are on the screen: the show, and the
    // message box when there is one.
    auto windows = [&] {
        QByteArray ids;
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                 QStringLiteral("^Lumivane$")},
                &ids);
        return QString::fromLatin1(ids).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    auto pressIn = [&](const QString &window, const QString &key) {
        return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
                        QStringLiteral("--clearmodifiers"), key});
    };
    if (loadError) {
        testsupport::writeFile(pics + QStringLiteral("/c.jpg"), "not a picture");
        // The error is told in a message box, and the hold is gone while it
        // is up.
        QVERIFY(m_bus.waitForCalls(QStringLiteral("UNINHIBIT"), letGo + 1, 10000));
        QCOMPARE(program.state(), QProcess::Running);
        QElapsedTimer t;
        t.start();
        while (windows().size() < 2 && t.elapsed() < 10000)
            QTest::qWait(100);
        // The show window is blocked by the box, so only the box takes it.
        for (const QString &w : windows())
            QVERIFY(pressIn(w, QStringLiteral("Return")));
        // One picture does not end the show: it goes on, holding the screen
        // awake again, until Escape.
        QVERIFY(m_bus.waitForCalls(QStringLiteral("INHIBIT"), inhibits + 2, 10000));
        t.restart();
        while (windows().size() != 1 && t.elapsed() < 10000)
            QTest::qWait(100);
        const QStringList shown = windows();
        QCOMPARE(shown.size(), 1);
        QVERIFY(pressIn(shown[0], QStringLiteral("Escape")));
    } else {
        const QStringList shown = windows();
        QCOMPARE(shown.size(), 1);
        QVERIFY(pressIn(shown[0], QStringLiteral("Escape")));
    }
    QVERIFY2(program.waitForFinished(15000), "the program did not end");
    QVERIFY(m_bus.waitForCalls(QStringLiteral("UNINHIBIT"), letGo + (loadError ? 2 : 1), 5000));
    QCOMPARE(m_bus.countOf(QStringLiteral("GONE")), 0);
    QCOMPARE(m_bus.activeHolds(), 0);
}

QTEST_MAIN(tst_screensaver)
#include "tst_screensaver.moc"
