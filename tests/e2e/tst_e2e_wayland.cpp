// The finished program under a Wayland compositor, with Qt's Wayland
// platform plugin: Weston's headless backend draws into memory with its
// software renderer, and with --debug it lets weston-screenshooter read the
// screen back. The X11 cases beside this file remain the main ones; this
// one checks that the show covers the screen and places the first picture
// there as well.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "ScreenCheck.h"

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace {

using screencheck::checkLayout;
using screencheck::kScreenH;
using screencheck::kScreenW;

// Upper bound on how long each row polls for the expected layout, covering the splash's three
// seconds and the start of the show; the loop ends sooner if the program exits.
constexpr int kStartTimeoutMs = 20000;
// Pure red fill for the test picture and the colour checkLayout looks for, so the picture stands
// apart from the blue-grey background set in weston.ini.
const QColor kRed(255, 0, 0);

// Runs in the child between fork and exec, through setChildProcessModifier; PR_SET_PDEATHSIG makes
// the kernel send SIGKILL to the child when the parent dies, so a crashed or killed test run
// leaves no weston, screenshooter or program process behind.
void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

}  // namespace

// initTestCase starts one Weston for every row, each row of firstPicturePlacement starts the
// program against it and polls screenshots, and cleanupTestCase stops Weston; waylandEnv and
// screenshot depend on m_runtime and m_socket, which initTestCase sets first.
class tst_e2e_wayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstPicturePlacement_data();
    void firstPicturePlacement();

private:
    QProcessEnvironment waylandEnv() const;
    QImage screenshot();

    // Created in initTestCase rather than with the object; declared before m_weston, so it is
    // destroyed after the process object.
    std::unique_ptr<QTemporaryDir> m_runtime;  // the compositor's XDG_RUNTIME_DIR
    // Socket name, relative to XDG_RUNTIME_DIR; the test's pid in it keeps two runs on one machine
    // apart.
    QString m_socket;
    QProcess m_weston;
    // The last screenshot of each row is saved here whether the row passes or fails.
    QString m_shotDir;
};

void tst_e2e_wayland::initTestCase()
{
    // A missing tool skips the whole case rather than failing it.
    for (const char *program : {"weston", "weston-screenshooter"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (package weston; the install script installs it)")
                                 .arg(QLatin1String(program))));
    }
    // Only the plugin file's presence is checked, under Qt's own plugin folder.
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath)
                         + QStringLiteral("/platforms/libqwayland-generic.so");
    if (!QFileInfo::exists(plugin))
        QSKIP("Qt's Wayland platform plugin is not installed (package qt6-wayland)");
    // LUMIVANE_BIN is a path fixed at build time; the program must exist before any compositor is
    // started.
    QVERIFY2(QFileInfo(QStringLiteral(LUMIVANE_BIN)).isExecutable(), LUMIVANE_BIN " is not built");

    m_runtime = std::make_unique<QTemporaryDir>();
    // The chmod after this gives the folder mode 0700, the private access mode the XDG base
    // directory rules require of a runtime directory.
    QVERIFY(m_runtime->isValid());
    ::chmod(QFile::encodeName(m_runtime->path()).constData(), 0700);
    // No animation, no idle blanking: what is on the screen is settled.
    QFile ini(m_runtime->filePath(QStringLiteral("weston.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // idle-time=0 turns blanking off, and the opaque background colour keeps the empty screen away
    // from kRed.
    ini.write("[core]\nidle-time=0\n[shell]\nstartup-animation=none\nanimation=none\nclose-animation=none\n"
              "focus-animation=none\nbackground-color=0xff336699\n");
    ini.close();
    m_socket = QStringLiteral("lumivane-e2e-%1").arg(QCoreApplication::applicationPid());
    // Weston gets its own runtime folder, and nothing in its environment points at the display
    // session the tests were started from.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_weston.setProcessEnvironment(env);
    // Merged, so the readAll in the failure message at the socket check holds both Weston's output
    // and its errors.
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    m_weston.setChildProcessModifier(dieWithParent);
    // The headless backend with the software renderer needs no GPU; the size is kScreenW by
    // kScreenH so checkLayout's expected rectangles match the screen, and --debug lets the
    // screenshooter connect.
    m_weston.start(QStringLiteral("weston"),
                   {QStringLiteral("--config=") + ini.fileName(), QStringLiteral("--backend=headless-backend.so"),
                    QStringLiteral("--use-pixman"), QStringLiteral("--width=%1").arg(kScreenW),
                    QStringLiteral("--height=%1").arg(kScreenH), QStringLiteral("--socket=") + m_socket,
                    QStringLiteral("--idle-time=0"), QStringLiteral("--debug")});
    // This only means the exec succeeded; Weston is ready for clients only once its socket
    // appears.
    QVERIFY2(m_weston.waitForStarted(5000), qPrintable(m_weston.errorString()));
    QElapsedTimer t;
    t.start();
    // Polls every 100 ms for up to 15 s for the socket file, stopping early if Weston exits so a
    // failed start is reported at once.
    while (!QFileInfo::exists(m_runtime->filePath(m_socket)) && t.elapsed() < 15000
           && m_weston.state() == QProcess::Running)
        QTest::qWait(100);
    QVERIFY2(QFileInfo::exists(m_runtime->filePath(m_socket)), m_weston.readAll().constData());

    // Cleared at the start, so the folder holds only this run's screenshots.
    m_shotDir = QCoreApplication::applicationDirPath() + QStringLiteral("/e2e-shots-wayland");
    QDir(m_shotDir).removeRecursively();
    QVERIFY(QDir().mkpath(m_shotDir));
}

void tst_e2e_wayland::cleanupTestCase()
{
    // SIGTERM first so Weston can shut down, then SIGKILL if it has not ended within 5 s.
    if (m_weston.state() != QProcess::NotRunning) {
        m_weston.terminate();
        if (!m_weston.waitForFinished(5000)) {
            m_weston.kill();
            m_weston.waitForFinished(5000);
        }
    }
}

// The environment for every client, the screenshooter and the program alike. DISPLAY is removed so
// Qt cannot fall back to X11, and the scale and DPI variables are removed so one logical pixel is
// one screen pixel. The client is then pointed at this Weston's runtime folder and socket, with
// the Wayland plugin forced. m_runtime must already be set.
QProcessEnvironment tst_e2e_wayland::waylandEnv() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                            "QT_FONT_DPI", "SESSION_MANAGER"})
        env.remove(QLatin1String(var));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return env;
}

// The whole screen as Weston composes it. The screenshooter writes its file
// into the folder it runs in.
QImage tst_e2e_wayland::screenshot()
{
    // A fresh folder for each shot, so the only PNG in it is this one; it is removed on return,
    // after the image has been read.
    QTemporaryDir into;
    QProcess shooter;
    shooter.setProcessEnvironment(waylandEnv());
    shooter.setWorkingDirectory(into.path());
    shooter.setChildProcessModifier(dieWithParent);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    // Any failure returns a null image, which the caller treats as no screenshot yet and retries
    // after 250 ms.
    if (!shooter.waitForFinished(15000) || shooter.exitCode() != 0)
        return {};
    const QStringList files = QDir(into.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    // Converted to RGB32 so checkLayout always sees one pixel format.
    return files.isEmpty() ? QImage() : QImage(into.filePath(files.first())).convertToFormat(QImage::Format_RGB32);
}

void tst_e2e_wayland::firstPicturePlacement_data()
{
    // The rows come from screencheck, shared with the X11 cases, so both platforms check the same
    // placements.
    screencheck::addPlacementRows();
}

void tst_e2e_wayland::firstPicturePlacement()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, zoom);
    QFETCH(QRect, expected);

    // Three folders under one temporary folder: the pictures, the program with its settings file,
    // and a home folder for the program.
    QTemporaryDir dir;
    const QString pics = dir.filePath(QStringLiteral("pics"));
    QVERIFY(QDir().mkpath(pics));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("prog"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("home"))));
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(kRed);
    // With a null format, the file name's suffix picks the writer; 95 is the quality.
    QVERIFY(picture.save(pics + QLatin1Char('/') + file, nullptr, 95));
    // The program is copied so its settings file can be written beside it without touching the
    // built program's folder.
    const QString prog = dir.filePath(QStringLiteral("prog/lumivane"));
    QVERIFY(QFile::copy(QStringLiteral(LUMIVANE_BIN), prog));
    // The settings file beside the program: the next entry after -1 is the
    // one picture, 30 seconds a picture.
    QFile ini(dir.filePath(QStringLiteral("prog/Lumivane.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Eight CRLF-ended lines: the row's zoom is the fourth, the picture folder is the sixth in
    // quotes, and the seventh is an empty quoted string.
    ini.write("-1\r\n0\r\n0\r\n" + QByteArray::number(zoom) + "\r\n30\r\n\"" + QFile::encodeName(pics)
              + "\"\r\n\"\"\r\n0\r\n");
    ini.close();

    QProcess program;
    QProcessEnvironment env = waylandEnv();
    // HOME points into the temporary folder, so nothing the program keeps under its home reaches
    // the user's.
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setChildProcessModifier(dieWithParent);
    program.start(prog, {});
    QVERIFY(program.waitForStarted(10000));
    // Kills the program on every way out of this function, including the early return of a failed
    // QVERIFY.
    auto stop = qScopeGuard([&] {
        program.kill();
        program.waitForFinished(5000);
    });

    // The splash's three seconds, then the show over the whole screen.
    QString wrong = QStringLiteral("no screenshot");
    QImage shot;
    QElapsedTimer t;
    t.start();
    // Takes a screenshot every 250 ms until checkLayout returns an empty message, the timeout
    // passes or the program exits; wrong keeps the last message, and stays "no screenshot" if no
    // shot was ever read.
    while (t.elapsed() < kStartTimeoutMs && program.state() == QProcess::Running) {
        shot = screenshot();
        if (!shot.isNull()) {
            wrong = checkLayout(shot, expected, kRed);
            if (wrong.isEmpty())
                break;
        }
        QTest::qWait(250);
    }
    // The last shot is kept even on failure, so the saved file shows what the screen held when the
    // loop ended.
    if (!shot.isNull()) {
        QString name = QStringLiteral("firstPicturePlacement-%1.png").arg(QString::fromUtf8(QTest::currentDataTag()));
        // Every character outside letters, digits, dot, underscore and dash becomes an underscore,
        // so the data tag makes a plain file name; for example "a b/c" becomes "a_b_c".
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
        shot.save(m_shotDir + QLatin1Char('/') + name);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong + QStringLiteral("\nprogram output:\n") + program.readAll()));
    // The layout alone is not enough: the program must still be showing, not have ended after
    // drawing.
    QCOMPARE(program.state(), QProcess::Running);
}

// The test process itself opens no display; only its child processes connect to Weston.
QTEST_GUILESS_MAIN(tst_e2e_wayland)
#include "tst_e2e_wayland.moc"
