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

#include <sys/prctl.h>
#include <sys/types.h>

namespace {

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

struct Window {
    QString id;
    QString name;
    QRect geometry;
    QString type;  // NORMAL, DIALOG, SPLASH
};

QString rectText(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// A settings file as the program writes it: eight lines ended by CR LF.
QByteArray settingsBytes(int nextPic, int seconds, const QString &folder, int runCount)
{
    QByteArray b;
    for (const QByteArray &line : {QByteArray::number(nextPic), QByteArray("0"), QByteArray("0"), QByteArray("0"),
                                   QByteArray::number(seconds), '"' + QFile::encodeName(folder) + '"',
                                   QByteArray("\"\""), QByteArray::number(runCount)}) {
        b += line;
        b += "\r\n";
    }
    return b;
}

void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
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
    bool startXvfb();
    bool startWindowManager();
    QProcessEnvironment toolEnv() const;
    QByteArray tool(const QString &program, const QStringList &args, int *exitCode = nullptr);
    QList<Window> viewableWindows();
    std::optional<Window> windowOf(const QString &name, const QString &type);
    std::optional<Window> waitForWindow(const QString &name, const QString &type, int timeoutMs);
    std::optional<Window> waitForShow(const QColor &centre);
    std::optional<Window> waitForSettled(const QString &name, const QString &type, int timeoutMs);
    [[nodiscard]] bool sendKey(const QString &windowId, const QString &key);
    [[nodiscard]] bool movePointer(QPoint to);
    [[nodiscard]] bool click(QPoint at);
    QRgb pixelAt(QPoint at);

    QString picDir() const { return m_case->filePath(QStringLiteral("pics")); }
    QString iniPath() const { return m_case->filePath(QStringLiteral("prog/Lumivane.ini")); }
    [[nodiscard]] bool writePicture(const QString &name, const QColor &colour);
    [[nodiscard]] bool writeIni(const QByteArray &bytes);
    QByteArray readIni() const;
    QProcess *startProgram();

    QProcess m_xvfb;
    QProcess m_wm;
    QTemporaryDir m_wmDir;
    bool m_underWm = false;
    QString m_display;
    QProcessEnvironment m_baseEnv;
    std::unique_ptr<QTemporaryDir> m_case;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

// ---------------------------------------------------------------- the desktop

void tst_e2e_desktop::initTestCase()
{
    for (const char *program : {"Xvfb", "xdotool", "xwininfo", "xprop", "xrandr", "import"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (the install script installs it)")
                                 .arg(QLatin1String(program))));
    }
    QVERIFY2(QFileInfo(QStringLiteral(LUMIVANE_BIN)).isExecutable(), LUMIVANE_BIN " is not built");
    m_baseEnv = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                            "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI", "SESSION_MANAGER"})
        m_baseEnv.remove(QLatin1String(var));
    m_baseEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QVERIFY2(startXvfb(), "could not start Xvfb on any free display from :90 to :199");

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
        QVERIFY2(startWindowManager(), "openbox did not come up on the test's display");
    }
}

bool tst_e2e_desktop::startXvfb()
{
    for (int n = 90; n < 200; ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        const QString display = QStringLiteral(":%1").arg(n);
        m_xvfb.setProgram(QStringLiteral("Xvfb"));
        // -noreset: the monitors set with xrandr must outlive its client.
        m_xvfb.setArguments({display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("3840x1080x24"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        m_xvfb.setProcessChannelMode(QProcess::MergedChannels);
        m_xvfb.setChildProcessModifier(dieWithParent);
        m_xvfb.start();
        if (!m_xvfb.waitForStarted(5000))
            return false;
        m_display = display;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000 && m_xvfb.state() == QProcess::Running) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                int code = -1;
                tool(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display}, &code);
                if (code == 0)
                    return true;
            }
            QTest::qWait(100);
        }
        m_xvfb.kill();
        m_xvfb.waitForFinished(5000);
        m_display.clear();
    }
    return false;
}

bool tst_e2e_desktop::startWindowManager()
{
    m_wm.setProcessEnvironment(toolEnv());
    m_wm.setProcessChannelMode(QProcess::MergedChannels);
    m_wm.setChildProcessModifier(dieWithParent);
    // openbox's own defaults, with the one key binding its shipped
    // configuration has that a case uses: Alt+F4 closes the active window.
    const QString config = m_wmDir.filePath(QStringLiteral("rc.xml"));
    QFile rc(config);
    if (!m_wmDir.isValid() || !rc.open(QIODevice::WriteOnly)
        || rc.write("<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                    "<keyboard><keybind key=\"A-F4\"><action name=\"Close\"/></keybind></keyboard>\n"
                    "</openbox_config>\n")
               < 0)
        return false;
    rc.close();
    m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), config});
    if (!m_wm.waitForStarted(5000))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000 && m_wm.state() == QProcess::Running) {
        if (tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains("window id"))
            return true;
        QTest::qWait(100);
    }
    return false;
}

void tst_e2e_desktop::cleanupTestCase()
{
    for (QProcess *p : {&m_wm, &m_xvfb}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
}

QProcessEnvironment tst_e2e_desktop::toolEnv() const
{
    QProcessEnvironment env = m_baseEnv;
    env.insert(QStringLiteral("DISPLAY"), m_display);
    return env;
}

QByteArray tst_e2e_desktop::tool(const QString &program, const QStringList &args, int *exitCode)
{
    QProcess p;
    p.setProcessEnvironment(toolEnv());
    p.setChildProcessModifier(dieWithParent);
    p.start(program, args);
    const bool done = p.waitForStarted(5000) && p.waitForFinished(15000);
    if (!done) {
        p.kill();
        p.waitForFinished(2000);
    }
    if (exitCode)
        *exitCode = done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

QList<Window> tst_e2e_desktop::viewableWindows()
{
    // Under a window manager each window sits in a frame of the manager's;
    // the tree gives each window's place on the screen all the same.
    static const QRegularExpression line(QStringLiteral(
        R"re(^\s*(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((.*)\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+))re"));
    static const QRegularExpression typeAtom(QStringLiteral("(?:= |, )_NET_WM_WINDOW_TYPE_([A-Z_]+)"));
    QList<Window> out;
    const QByteArray tree = tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    for (const QByteArray &raw : tree.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch() || !m.captured(3).contains(QLatin1String("\"lumivane\"")))
            continue;
        const QByteArray info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), m.captured(1)});
        if (!info.contains("Map State: IsViewable"))
            continue;
        const QString types = QString::fromUtf8(
            tool(QStringLiteral("xprop"), {QStringLiteral("-id"), m.captured(1), QStringLiteral("_NET_WM_WINDOW_TYPE")}));
        out.append({m.captured(1), m.captured(2),
                    QRect(m.captured(8).toInt(), m.captured(9).toInt(), m.captured(4).toInt(), m.captured(5).toInt()),
                    typeAtom.match(types).captured(1)});
    }
    return out;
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
    const QString file = m_case->filePath(QStringLiteral("screen.png"));
    QFile::remove(file);
    tool(QStringLiteral("import"), {QStringLiteral("-display"), m_display, QStringLiteral("-window"),
                                    QStringLiteral("root"), file});
    const QImage shot(file);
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
            const QString file = m_case->filePath(QStringLiteral("screen.png"));
            QFile::remove(file);
            tool(QStringLiteral("import"), {QStringLiteral("-display"), m_display, QStringLiteral("-window"),
                                            QStringLiteral("root"), file});
            const QImage area = QImage(file).copy(w->geometry);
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

bool tst_e2e_desktop::sendKey(const QString &windowId, const QString &key)
{
    int code = -1;
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId, QStringLiteral("key"),
          QStringLiteral("--clearmodifiers"), key},
         &code);
    return code == 0;
}

bool tst_e2e_desktop::movePointer(QPoint to)
{
    int code = -1;
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())}, &code);
    return code == 0;
}

bool tst_e2e_desktop::click(QPoint at)
{
    int code = -1;
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
          QStringLiteral("1")},
         &code);
    return code == 0;
}

// ---------------------------------------------------------------- a case

void tst_e2e_desktop::init()
{
    m_case = std::make_unique<QTemporaryDir>();
    QVERIFY(m_case->isValid());
    for (const char *sub : {"prog", "pics", "home/.local/share", "home/.config", "home/.cache", "run"})
        QVERIFY(QDir().mkpath(m_case->filePath(QLatin1String(sub))));
    QFile::setPermissions(m_case->filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(QFile::copy(QStringLiteral(LUMIVANE_BIN), m_case->filePath(QStringLiteral("prog/lumivane"))));
    QVERIFY(movePointer(kPointerAway));
}

void tst_e2e_desktop::cleanup()
{
    for (auto &p : m_programs) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        const QByteArray output = p->readAll();
        if (QTest::currentTestFailed() && !output.isEmpty())
            qInfo("program output:\n%s", output.constData());
    }
    m_programs.clear();
    m_case.reset();
}

bool tst_e2e_desktop::writePicture(const QString &name, const QColor &colour)
{
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(colour);
    return img.save(QDir(picDir()).filePath(name), nullptr, 95);
}

bool tst_e2e_desktop::writeIni(const QByteArray &bytes)
{
    QFile f(iniPath());
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray tst_e2e_desktop::readIni() const
{
    QFile f(iniPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no settings file>");
}

QProcess *tst_e2e_desktop::startProgram()
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = toolEnv();
    const QString home = m_case->filePath(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_case->filePath(QStringLiteral("run")));
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(m_case->path());
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->setChildProcessModifier(dieWithParent);
    p->start(m_case->filePath(QStringLiteral("prog/lumivane")), {});
    if (!p->waitForStarted(10000))
        return nullptr;
    m_programs.push_back(std::move(p));
    return m_programs.back().get();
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
    QVERIFY(writeIni(settingsBytes(-1, 30, picDir(), 6)));
    QProcess *p = startProgram();
    QVERIFY(p);
    const std::optional<Window> show = waitForShow(kRed);
    QVERIFY2(show, "the show with a.jpg did not come up");
    // One step on: b on the screen, c the place to go on from.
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
    QCOMPARE(readIni(), settingsBytes(2, 30, picDir(), 7));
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
    const QByteArray before = settingsBytes(-1, 30, picDir(), 6);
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
    const QByteArray saved = settingsBytes(1, 30, picDir(), 7);
    QVERIFY2(after == before || after == saved, after.toHex(' ').constData());
    qInfo("the kill left the %s file", after == saved ? "saved" : "old");
    // Whatever the kill left behind, the next start reads its settings:
    // after the saved place (b) comes c.
    p = startProgram();
    QVERIFY(p);
    QVERIFY2(waitForShow(after == saved ? kBlue : kRed), "the next start did not resume");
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
    QVERIFY(writeIni(settingsBytes(-1, 30, picDir(), 2)));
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
