// The finished program on a desktop as users have one: two monitors side by
// side (an Xvfb screen of 3840 x 1080 split in two with RandR monitors),
// usually a window manager (openbox), and a session that ends with a signal.
// Each case copies the program into a folder of its own with a Lumivane.ini
// beside it, and judges by the windows' places and the settings file.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>

#include <sys/types.h>

#include "XDesktop.h"

namespace {

using e2e::Window;

// The left monitor is the primary one, where the show runs; the pointer
// waits on the right one, as if the user had left it there.
const QRect kLeft(0, 0, 1920, 1080);
const QRect kRight(1920, 0, 1920, 1080);
const QPoint kPointerAway(kRight.center());

constexpr int kStartTimeoutMs = 20000;

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);

bool near(QRgb px, const QColor &c)
{
    return qAbs(qRed(px) - c.red()) <= 48 && qAbs(qGreen(px) - c.green()) <= 48
        && qAbs(qBlue(px) - c.blue()) <= 48;
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

}  // namespace

class tst_e2e_desktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void orderlyEndSaves_data();
    void orderlyEndSaves();
    void killDuringTheSaveNeverTearsTheFile_data();
    void killDuringTheSaveNeverTearsTheFile();
    void messageOpensOverItsWindow_data();
    void messageOpensOverItsWindow();

private:
    QByteArray tool(const QString &program, const QStringList &args, int *exitCode = nullptr)
    {
        return m_x.tool(program, args, exitCode);
    }
    QList<Window> viewableWindows();
    std::optional<Window> windowOf(const QString &name, const QString &type);
    std::optional<Window> waitForWindow(const QString &name, const QString &type, int timeoutMs);
    std::optional<Window> waitForShow(const QColor &centre);
    std::optional<Window> waitForSettled(const QString &name, const QString &type, int timeoutMs);
    [[nodiscard]] bool sendKey(const QString &windowId, const QString &key) { return m_x.sendKey(windowId, key); }
    [[nodiscard]] bool movePointer(QPoint to) { return m_x.movePointer(to); }
    [[nodiscard]] bool click(QPoint at) { return m_x.click(at); }
    QImage screenshot() { return m_x.screenshot(m_case.filePath(QStringLiteral("screen.png"))); }
    QRgb pixelAt(QPoint at);

    QString picDir() const { return m_case.filePath(QStringLiteral("pics")); }
    [[nodiscard]] bool writePicture(const QString &name, const QColor &colour);
    [[nodiscard]] bool writeIni(const QByteArray &bytes) { return m_case.writeIni(bytes); }
    QByteArray readIni() const { return m_case.readIni(); }
    QProcess *startProgram() { return m_case.startProgram(m_x.environment()); }

    e2e::XDesktop m_x;
    bool m_underWm = false;  // openbox runs on the X server
    e2e::Case m_case;
};

// ---------------------------------------------------------------- the desktop

void tst_e2e_desktop::initTestCase()
{
    const QString missing = e2e::missingProgram({QStringLiteral("Xvfb"), QStringLiteral("xdotool"),
                                                 QStringLiteral("xwininfo"), QStringLiteral("xprop"),
                                                 QStringLiteral("xrandr"), QStringLiteral("import")});
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 is not installed (the install script installs it)").arg(missing)));
    QVERIFY2(QFileInfo(QStringLiteral(LUMIVANE_BIN)).isExecutable(), LUMIVANE_BIN " is not built");
    QVERIFY2(m_x.start(QSize(3840, 1080)), "could not start Xvfb on any free display from :90 to :199");

    // Two monitors on the one screen; the first is the primary.
    int code = -1;
    tool(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("left"),
                                    QStringLiteral("1920/508x1080/286+0+0"), QStringLiteral("screen")},
         &code);
    QCOMPARE(code, 0);
    tool(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("right"),
                                    QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none")},
         &code);
    QCOMPARE(code, 0);
    const QByteArray monitors = tool(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
    QVERIFY2(monitors.contains("Monitors: 2"), monitors.constData());

    m_underWm = qEnvironmentVariable("LUMIVANE_E2E_WM") == QLatin1String("openbox");
    if (m_underWm) {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            QSKIP("openbox is not installed (the install script installs it)");
        // openbox's own defaults, with the one key binding its shipped
        // configuration has that a case uses: Alt+F4 closes the active window.
        QVERIFY2(m_x.startOpenbox("<keyboard><keybind key=\"A-F4\"><action name=\"Close\"/></keybind></keyboard>\n"),
                 "openbox did not come up on the test's display");
    }
}

void tst_e2e_desktop::cleanupTestCase()
{
    m_x.stop();
}

QList<Window> tst_e2e_desktop::viewableWindows()
{
    return m_x.windows([](const QString &, const QString &windowClass) {
        return windowClass.contains(QLatin1String("\"lumivane\""));
    });
}

std::optional<Window> tst_e2e_desktop::windowOf(const QString &name, const QString &type)
{
    for (const Window &w : viewableWindows()) {
        if (w.name == name && w.type == type)
            return w;
    }
    return std::nullopt;
}

std::optional<Window> tst_e2e_desktop::waitForWindow(const QString &name, const QString &type, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    do {
        if (std::optional<Window> w = windowOf(name, type))
            return w;
        QTest::qWait(100);
    } while (t.elapsed() < timeoutMs);
    return std::nullopt;
}

QRgb tst_e2e_desktop::pixelAt(QPoint at)
{
    const QImage shot = screenshot();
    return shot.valid(at) ? shot.pixel(at) : qRgb(128, 128, 128);
}

// The show, full screen on the primary monitor, its splash gone and the
// first picture at the middle.
std::optional<Window> tst_e2e_desktop::waitForShow(const QColor &centre)
{
    QElapsedTimer t;
    t.start();
    do {
        const std::optional<Window> show = windowOf(QStringLiteral("Lumivane"), QStringLiteral("NORMAL"));
        if (show && show->geometry == kLeft && !windowOf(QString(), QStringLiteral("SPLASH"))
            && near(pixelAt(kLeft.center()), centre))
            return show;
        QTest::qWait(200);
    } while (t.elapsed() < kStartTimeoutMs);
    return std::nullopt;
}

// A dialog where the window manager has put it (the same place twice in a
// row) and drawn (mostly light), so that a click lands on what it aims at.
std::optional<Window> tst_e2e_desktop::waitForSettled(const QString &name, const QString &type, int timeoutMs)
{
    std::optional<Window> last;
    QElapsedTimer t;
    t.start();
    do {
        const std::optional<Window> w = windowOf(name, type);
        if (w && last && w->geometry == last->geometry) {
            const QImage area = screenshot().copy(w->geometry);
            int light = 0;
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x)
                    light += qGray(area.pixel(x, y)) > 180;
            if (!area.isNull() && light * 2 >= area.width() * area.height())
                return w;
        }
        last = w;
        QTest::qWait(150);
    } while (t.elapsed() < timeoutMs);
    return std::nullopt;
}

// ---------------------------------------------------------------- a case

void tst_e2e_desktop::init()
{
    QVERIFY(m_case.make());
    QVERIFY(movePointer(kPointerAway));
}

void tst_e2e_desktop::cleanup()
{
    m_case.end(QTest::currentTestFailed());
}

bool tst_e2e_desktop::writePicture(const QString &name, const QColor &colour)
{
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(colour);
    return img.save(QDir(picDir()).filePath(name), nullptr, 95);
}

// ---------------------------------------------------------------- the cases

void tst_e2e_desktop::orderlyEndSaves_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("needsWm");
    QTest::newRow("Escape") << QStringLiteral("key Escape") << false;
    QTest::newRow("SIGTERM (logout, shutdown)") << QStringLiteral("signal 15") << false;
    QTest::newRow("SIGHUP") << QStringLiteral("signal 1") << false;
    QTest::newRow("SIGINT (Ctrl+C)") << QStringLiteral("signal 2") << false;
    QTest::newRow("Alt+F4, closed by the window manager") << QStringLiteral("key alt+F4") << true;
    QTest::newRow("the taskbar's Close (_NET_CLOSE_WINDOW)") << QStringLiteral("wmctrl") << true;
}

void tst_e2e_desktop::orderlyEndSaves()
{
    QFETCH(QString, how);
    QFETCH(bool, needsWm);
    if (needsWm && !m_underWm)
        QSKIP("a close by the window manager needs one (the openbox run)");
    if (how == QLatin1String("wmctrl") && QStandardPaths::findExecutable(QStringLiteral("wmctrl")).isEmpty())
        QSKIP("wmctrl is not installed (the install script installs it)");

    QVERIFY(writePicture(QStringLiteral("a.jpg"), kRed));
    QVERIFY(writePicture(QStringLiteral("b.jpg"), kGreen));
    QVERIFY(writePicture(QStringLiteral("c.jpg"), kBlue));
    QVERIFY(writeIni(e2e::settingsBytes(-1, 0, 30, picDir(), 6)));
    QProcess *p = startProgram();
    QVERIFY(p);
    const std::optional<Window> show = waitForShow(kRed);
    QVERIFY2(show, "the show with a.jpg did not come up");
    // One step on: b on the screen, its place the one kept.
    QVERIFY(sendKey(show->id, QStringLiteral("space")));
    QElapsedTimer t;
    t.start();
    while (!near(pixelAt(kLeft.center()), kGreen) && t.elapsed() < 5000)
        QTest::qWait(50);
    QVERIFY2(near(pixelAt(kLeft.center()), kGreen), "Space did not bring b.jpg");

    if (how.startsWith(QLatin1String("key ")))
        QVERIFY(sendKey(show->id, how.mid(4)));
    else if (how.startsWith(QLatin1String("signal ")))
        QCOMPARE(::kill(pid_t(p->processId()), how.mid(7).toInt()), 0);
    else
        tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), show->id});

    QVERIFY2(p->state() == QProcess::NotRunning || p->waitForFinished(10000), "the program did not end");
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    QCOMPARE(readIni(), e2e::settingsBytes(1, 0, 30, picDir(), 7));
}

void tst_e2e_desktop::killDuringTheSaveNeverTearsTheFile_data()
{
    QTest::addColumn<int>("afterUs");
    // SIGKILL at moments around the save that SIGTERM starts.
    for (int us : {0, 300, 1000, 3000, 10000})
        QTest::addRow("SIGKILL %d us after SIGTERM", us) << us;
}

void tst_e2e_desktop::killDuringTheSaveNeverTearsTheFile()
{
    QFETCH(int, afterUs);
    QVERIFY(writePicture(QStringLiteral("a.jpg"), kRed));
    QVERIFY(writePicture(QStringLiteral("b.jpg"), kGreen));
    QVERIFY(writePicture(QStringLiteral("c.jpg"), kBlue));
    const QByteArray before = e2e::settingsBytes(-1, 0, 30, picDir(), 6);
    QVERIFY(writeIni(before));
    QProcess *p = startProgram();
    QVERIFY(p);
    QVERIFY2(waitForShow(kRed), "the show with a.jpg did not come up");
    const pid_t pid = pid_t(p->processId());
    QCOMPARE(::kill(pid, SIGTERM), 0);
    if (afterUs > 0)
        ::usleep(useconds_t(afterUs));
    ::kill(pid, SIGKILL);
    QVERIFY(p->waitForFinished(10000));
    // The old file or the whole new one, never a part of either.
    const QByteArray after = readIni();
    const QByteArray saved = e2e::settingsBytes(0, 0, 30, picDir(), 7);  // a on the screen
    QVERIFY2(after == before || after == saved, after.toHex(' ').constData());
    qInfo("the kill left the %s file", after == saved ? "saved" : "old");
    // Whatever the kill left behind, the next start reads its settings:
    // after the saved place (a) comes b.
    p = startProgram();
    QVERIFY(p);
    QVERIFY2(waitForShow(after == saved ? kGreen : kRed), "the next start did not resume");
}

void tst_e2e_desktop::messageOpensOverItsWindow_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("the delete question, from the show") << QStringLiteral("delete");
    QTest::newRow("a load error, from the show") << QStringLiteral("load error");
    QTest::newRow("the seconds warning, from the setup dialog") << QStringLiteral("seconds");
}

void tst_e2e_desktop::messageOpensOverItsWindow()
{
    QFETCH(QString, message);
    QVERIFY(writePicture(QStringLiteral("a.jpg"), kRed));
    if (message == QLatin1String("load error")) {
        // b.jpg is no picture; it is preloaded as soon as a.jpg is placed.
        QRandomGenerator gen(481);
        QByteArray junk(20000, '\0');
        for (char &c : junk)
            c = char(gen.bounded(256));
        junk[0] = 'x';
        QFile f(QDir(picDir()).filePath(QStringLiteral("b.jpg")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(junk), qint64(junk.size()));
    } else {
        QVERIFY(writePicture(QStringLiteral("b.jpg"), kGreen));
    }
    QVERIFY(writeIni(e2e::settingsBytes(-1, 0, 30, picDir(), 2)));
    QProcess *p = startProgram();
    QVERIFY(p);

    // The window the message belongs to, and the message.
    std::optional<Window> owner;
    if (message == QLatin1String("delete")) {
        owner = waitForShow(kRed);
        QVERIFY2(owner, "the show did not come up");
        QVERIFY(sendKey(owner->id, QStringLiteral("d")));
    } else if (message == QLatin1String("load error")) {
        owner = waitForWindow(QStringLiteral("Lumivane"), QStringLiteral("NORMAL"), kStartTimeoutMs);
        QVERIFY2(owner, "the show did not come up");
    } else {
        const std::optional<Window> show = waitForShow(kRed);
        QVERIFY2(show, "the show did not come up");
        QVERIFY(sendKey(show->id, QStringLiteral("s")));
        owner = waitForSettled(QStringLiteral("Lumivane Setup"), QStringLiteral("DIALOG"), 10000);
        QVERIFY2(owner, "the setup dialog did not open");
        // The seconds emptied, the pointer sent back to the other monitor,
        // and Enter for the default button OK.
        QVERIFY(click(owner->geometry.topLeft() + QPoint(224 + 12, 76 + 9)));
        for (const char *key : {"ctrl+a", "BackSpace"})
            QVERIFY(sendKey(owner->id, QLatin1String(key)));
        QVERIFY(movePointer(kPointerAway));
        QVERIFY(sendKey(owner->id, QStringLiteral("Return")));
    }
    // Qt may map the box at a default size before it settles.
    const std::optional<Window> box = waitForSettled(QStringLiteral("Lumivane"), QStringLiteral("DIALOG"), 10000);
    QVERIFY2(box, "no message box came up");
    // The pointer is still on the other monitor.
    QVERIFY(movePointer(kPointerAway));

    // Over its window, near its middle (Qt allows for a frame it guesses),
    // on that window's monitor.
    const QRect ownerMonitor = kLeft.contains(owner->geometry.center()) ? kLeft : kRight;
    const QString where = QStringLiteral("the message is at %1, its window at %2")
                              .arg(rectText(box->geometry), rectText(owner->geometry));
    QVERIFY2(ownerMonitor.contains(box->geometry), qPrintable(where));
    QVERIFY2(owner->geometry.contains(box->geometry.center()), qPrintable(where));
    QVERIFY2((box->geometry.center() - owner->geometry.center()).manhattanLength() < 100, qPrintable(where));
    QVERIFY(sendKey(box->id, QStringLiteral("Escape")));
}

QTEST_GUILESS_MAIN(tst_e2e_desktop)
#include "tst_e2e_desktop.moc"
