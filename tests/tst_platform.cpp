#include "TestSupport.h"
#include "platform/Cursor.h"
#include "platform/EndSignals.h"
#include "platform/MessageBox.h"
#include "platform/ErrorTable.h"
#include "platform/InstanceLock.h"
#include "platform/KeyCodes.h"
#include "platform/Launcher.h"
#include "platform/Screen.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

extern char **environ;

// The small stand-ins for the desktop's facilities.
class tst_platform : public QObject {
    Q_OBJECT
private slots:
    void endSignalsReachTheEventLoop_data();
    void endSignalsReachTheEventLoop();
    void messageBoxOpensOverItsOwner_data();
    void messageBoxOpensOverItsOwner();
    void linksOpenQuietly();
    void cursorCounterHidesBelowZero();
    void keyCodes_data();
    void keyCodes();
    void errorTexts_data();
    void errorTexts();
    void twipsFollowTheScreen();
    void oneInstancePerUser();
    void lockFilePath_data();
    void lockFilePath();
    void lockNotInherited();
    void squattedSocketDoesNotBlock_data();
    void squattedSocketDoesNotBlock();
    void squattedFilesDoNotBlock_data();
    void squattedFilesDoNotBlock();

private:
    // A second account on this machine: a copy of this program run as
    // "nobody", which answers "ready" once it holds what it was asked to.
    // `why` gets that answer, or why there is no squatter.
    std::unique_ptr<QProcess> startSquatter(const QStringList &args, QString *why);
    // Asks for the lock from a fresh process in the current environment:
    // 1 when another copy runs, 0 when the lock was free, else -1.
    int probeLock();
    std::unique_ptr<QTemporaryDir> m_shared;
};

void tst_platform::cursorCounterHidesBelowZero()
{
    platform::resetCursorCounter();
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(platform::ShowCursor(false), -1);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    QCOMPARE(platform::ShowCursor(false), -2);
    QCOMPARE(platform::ShowCursor(true), -1);
    QVERIFY(QApplication::overrideCursor());  // still below zero: still hidden
    QCOMPARE(platform::ShowCursor(true), 0);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(platform::ShowCursor(true), 1);
    QCOMPARE(platform::ShowCursor(false), 0);
    QVERIFY(!QApplication::overrideCursor());
    // Another override (the wait pointer) stacks on top and comes off again.
    platform::ShowCursor(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    platform::resetCursorCounter();
    QVERIFY(!QApplication::overrideCursor());
}

void tst_platform::keyCodes_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("code");
    QTest::newRow("P") << int(Qt::Key_P) << 80;
    QTest::newRow("Pause") << int(Qt::Key_Pause) << 19;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 27;
    QTest::newRow("Space") << int(Qt::Key_Space) << 32;
    QTest::newRow("S") << int(Qt::Key_S) << 83;
    QTest::newRow("D") << int(Qt::Key_D) << 68;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 46;
    QTest::newRow("H") << int(Qt::Key_H) << 72;
    QTest::newRow("F1") << int(Qt::Key_F1) << 112;
    QTest::newRow("F2") << int(Qt::Key_F2) << 113;
    QTest::newRow("L") << int(Qt::Key_L) << 76;
    QTest::newRow("digit 5") << int(Qt::Key_5) << 53;
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << 13;
    QTest::newRow("Shift") << int(Qt::Key_Shift) << 16;
    QTest::newRow("a key without a code") << int(Qt::Key_VolumeUp) << 0;
}

void tst_platform::keyCodes()
{
    QFETCH(int, qtKey);
    QFETCH(int, code);
    QCOMPARE(platform::keyCodeFromQtKey(qtKey), code);
}

void tst_platform::errorTexts_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("53") << 53 << "File not found";
    QTest::newRow("7") << 7 << "Out of memory";
    QTest::newRow("6") << 6 << "Overflow";
    QTest::newRow("9") << 9 << "Subscript out of range";
    QTest::newRow("76") << 76 << "Path not found";
    QTest::newRow("70") << 70 << "Permission denied";
    QTest::newRow("481") << 481 << "Invalid picture";
}

void tst_platform::errorTexts()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(platform::errorDescription(number), text);
    QCOMPARE(platform::errorFromErrno(ENOENT), 53);
    QCOMPARE(platform::errorFromErrno(EACCES), 70);
}

void tst_platform::twipsFollowTheScreen()
{
    // The offscreen screen of the tests: 1024 x 768 at 96 DPI.
    QCOMPARE(platform::twipsPerPixelX(), 15);
    QCOMPARE(platform::twipsPerPixelY(), 15);
    QCOMPARE(platform::screenSizePixels(), QSize(1024, 768));
    QCOMPARE(platform::screenWidthTwips(), 15360.0);
    QCOMPARE(platform::screenHeightTwips(), 11520.0);
}

void tst_platform::oneInstancePerUser()
{
    const QByteArray name = "lumivane-test-" + QByteArray::number(QCoreApplication::applicationPid());
    platform::setInstanceLockName(name);
    QVERIFY(!platform::anotherInstanceRunning());   // takes the lock
    QVERIFY(!platform::anotherInstanceRunning());   // the holder may ask again

    // A second process asking for the same name is refused while we live.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMIVANE_LOCK_PROBE"), QString::fromLatin1(name));
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probeLock")});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 1);  // 1: another instance runs

    // The lock goes with its holder: released, the name is free again.
    platform::releaseInstanceLock();
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probeLock")});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 0);
}


void tst_platform::lockFilePath_data()
{
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("cacheHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the user's runtime folder") << "/run/user/1000" << true << "/home/ann/.cache" << "/home/ann"
                                               << "lumivane.lock" << "/run/user/1000/lumivane.lock";
    QTest::newRow("runtime folder with a trailing slash") << "/run/user/1000/" << true << "" << "/home/ann"
                                                          << "lumivane.lock" << "/run/user/1000/lumivane.lock";
    QTest::newRow("untrusted runtime folder: the cache home") << "/tmp/open" << false << "/home/ann/.cache"
                                                              << "/home/ann" << "lumivane.lock"
                                                              << "/home/ann/.cache/lumivane-1000/lumivane.lock";
    QTest::newRow("no runtime folder, no cache home: under the home") << "" << false << "" << "/home/ann"
                                                                      << "lumivane.lock"
                                                                      << "/home/ann/.cache/lumivane-1000/lumivane.lock";
    QTest::newRow("relative runtime folder is ignored") << "run" << true << "" << "/home/ann/" << "lumivane.lock"
                                                        << "/home/ann/.cache/lumivane-1000/lumivane.lock";
    QTest::newRow("relative cache home is ignored") << "" << false << "cache" << "/home/ann" << "lumivane.lock"
                                                    << "/home/ann/.cache/lumivane-1000/lumivane.lock";
    QTest::newRow("cache home at the root") << "" << false << "/" << "" << "lumivane.lock"
                                            << "/lumivane-1000/lumivane.lock";
    QTest::newRow("no absolute folder at all") << "" << false << "" << "home" << "lumivane.lock" << "";
    QTest::newRow("a name with a slash") << "/run/user/1000" << true << "" << "/home/ann" << "../x" << "";
    QTest::newRow("an empty name") << "/run/user/1000" << true << "" << "/home/ann" << "" << "";
}

void tst_platform::lockFilePath()
{
    QFETCH(QString, runtimeDir);
    QFETCH(bool, trusted);
    QFETCH(QString, cacheHome);
    QFETCH(QString, home);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(platform::lockFilePath(runtimeDir, trusted, cacheHome, home, 1000, name), expected);
}

int tst_platform::probeLock()
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMIVANE_LOCK_PROBE"), QString::fromLatin1(platform::instanceLockName()));
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probeLock")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit)
        return -1;
    return probe.exitCode();
}

// Environment changes that a test makes and takes back.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char *, QString>> vars)
    {
        for (const auto &[name, value] : vars) {
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, QFile::encodeName(value));
        }
    }
    ~ScopedEnv()
    {
        for (const Saved &s : m_saved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

void tst_platform::lockNotInherited()
{
    // A runtime folder of this test's own, and the program's real lock name.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString run = dir.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(run));
    QVERIFY(::chmod(QFile::encodeName(run).constData(), 0700) == 0);
    ScopedEnv env({{"XDG_RUNTIME_DIR", run}, {"XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache"))}});
    platform::setInstanceLockName({});
    QCOMPARE(platform::instanceLockPath(), run + QStringLiteral("/lumivane.lock"));

    // The "show" takes the lock, starts a program the way a link is opened
    // (fork and exec, every descriptor not marked close-on-exec handed on)
    // and ends; the program it started lives on.
    QProcess show;
    show.start(QCoreApplication::applicationFilePath(), {QStringLiteral("holdAndSpawn")});
    QVERIFY(show.waitForFinished(30000));
    const QByteArray out = show.readAllStandardOutput().trimmed();
    QCOMPARE(show.exitCode(), 0);
    bool ok = false;
    const pid_t started = out.toInt(&ok);
    QVERIFY2(ok && started > 0, out.constData());
    const auto reap = qScopeGuard([started] { ::kill(started, SIGKILL); });
    QVERIFY2(::kill(started, 0) == 0, "the started program should still run");
    QVERIFY(QFile::exists(run + QStringLiteral("/lumivane.lock")));

    // It holds no descriptor of the lock file, and the next show may start.
    const QString lockFile = QFileInfo(run + QStringLiteral("/lumivane.lock")).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(started));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        QVERIFY2(QFile::symLinkTarget(fds.filePath(fd)) != lockFile, qPrintable(fd));
    QCOMPARE(probeLock(), 0);
}

std::unique_ptr<QProcess> tst_platform::startSquatter(const QStringList &args, QString *why)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        *why = QStringLiteral("a second account needs root and setpriv");
        return nullptr;
    }
    if (!m_shared) {
        // Where nobody may run a copy of this program.
        m_shared = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/lumivane-squat-XXXXXX"));
        ::chmod(QFile::encodeName(m_shared->path()).constData(), 0755);
        const QString copy = m_shared->filePath(QStringLiteral("squatter"));
        QFile::copy(QCoreApplication::applicationFilePath(), copy);
        ::chmod(QFile::encodeName(copy).constData(), 0755);
    }
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(m_shared->path());
    p->start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                    QStringLiteral("--clear-groups"),
                                                    m_shared->filePath(QStringLiteral("squatter"))}
                                            + args);
    QByteArray out;
    while (!out.contains('\n') && p->waitForReadyRead(20000))
        out += p->readAllStandardOutput();
    if (!out.startsWith("ready")) {
        *why = QStringLiteral("the squatter did not get ready: %1 %2")
                   .arg(QString::fromLocal8Bit(out), QString::fromLocal8Bit(p->readAllStandardError()));
        p->kill();
        p->waitForFinished();
        return nullptr;
    }
    *why = QString::fromLocal8Bit(out);
    return p;
}

void tst_platform::squattedSocketDoesNotBlock_data()
{
    QTest::addColumn<int>("backlog");
    QTest::addColumn<bool>("fill");
    // A full queue made connect() fail with EAGAIN, once read as "our own
    // copy runs"; a long one answered with a foreign peer.
    QTest::newRow("full queue") << 0 << true;
    QTest::newRow("long queue") << 128 << false;
}

void tst_platform::squattedSocketDoesNotBlock()
{
    QFETCH(int, backlog);
    QFETCH(bool, fill);
    QTemporaryDir dir;
    const QString run = dir.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkdir(run));
    QVERIFY(::chmod(QFile::encodeName(run).constData(), 0700) == 0);
    ScopedEnv env({{"XDG_RUNTIME_DIR", run}});
    platform::setInstanceLockName({});

    QString why;
    const auto squatter = startSquatter({QStringLiteral("squatSocket"), QString::number(::getuid()),
                                         QString::number(backlog), QString::number(fill)},
                                        &why);
    if (!squatter)
        QSKIP(qPrintable(why));
    QVERIFY(!platform::anotherInstanceRunning());  // not blocked: the lock is ours
    QCOMPARE(probeLock(), 1);                       // and the rule holds
    platform::releaseInstanceLock();
    QCOMPARE(probeLock(), 0);
    squatter->closeWriteChannel();
    QVERIFY(squatter->waitForFinished(10000));
}

void tst_platform::squattedFilesDoNotBlock_data()
{
    // Where the squatter plants its files, and the environment the user's
    // show then runs in. "%1" is the test's folder.
    QTest::addColumn<QString>("squatMode");   // inside: in an existing folder; own: a folder of its own; folder: see squatFiles
    QTest::addColumn<QString>("squatDir");
    QTest::addColumn<QString>("runtimeDir");  // empty: unset
    QTest::addColumn<QString>("cacheHome");
    QTest::addColumn<QString>("lockPath");    // where the lock must end up; empty: run without one
    QTest::addColumn<bool>("squatterHolds");  // the squatter could plant a lock of its own

    QTest::newRow("the user's runtime folder")
        << "inside" << "%1/run" << "%1/run" << "%1/cache" << "%1/run/lumivane.lock" << false;
    QTest::newRow("a runtime folder of the squatter")
        << "own" << "%1/open/evil" << "%1/open/evil" << "%1/cache" << "%1/cache/lumivane-%2/lumivane.lock" << true;
    QTest::newRow("a runtime folder anyone may write")
        << "inside" << "%1/open" << "%1/open" << "%1/cache" << "%1/cache/lumivane-%2/lumivane.lock" << true;
    // The squatter is a member of the folder's group.
    QTest::newRow("a runtime folder its group may write")
        << "inside" << "%1/group" << "%1/group" << "%1/cache" << "%1/cache/lumivane-%2/lumivane.lock" << true;
    QTest::newRow("no runtime folder, the user's cache")
        << "inside" << "%1/cache" << "" << "%1/cache" << "%1/cache/lumivane-%2/lumivane.lock" << false;
    // A cache home anyone may write is the user's own mistake: the squatter's
    // folder is not trusted and the show runs, without the lock.
    QTest::newRow("no runtime folder, a cache anyone may write")
        << "inside" << "%1/open" << "" << "%1/open" << "" << true;
    QTest::newRow("no runtime folder, a cache its group may write")
        << "inside" << "%1/group" << "" << "%1/group" << "" << true;
    // Only the lock's folder, made by the squatter and open to anyone: a
    // lock the show made in it could later be swapped for one the squatter
    // holds, so the folder is not taken either.
    QTest::newRow("no runtime folder, the lock's folder made by the squatter")
        << "folder" << "%1/group" << "" << "%1/group" << "" << false;
}

void tst_platform::squattedFilesDoNotBlock()
{
    QFETCH(QString, squatMode);
    QFETCH(QString, squatDir);
    QFETCH(QString, runtimeDir);
    QFETCH(QString, cacheHome);
    QFETCH(QString, lockPath);
    QFETCH(bool, squatterHolds);
    // Where the squatter, another account, can reach it.
    QTemporaryDir dir(testsupport::othersMayEnter() + QStringLiteral("/lumivane-squat-XXXXXX"));
    QVERIFY(dir.isValid());
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const auto fill = [&](QString s) {
        return s.replace(QLatin1String("%1"), dir.path()).replace(QLatin1String("%2"), QString::number(::getuid()));
    };
    for (const auto &[sub, mode] : {std::pair{"run", 0700}, {"cache", 0755}, {"open", 01777}, {"group", 0770}}) {
        const QString d = dir.filePath(QLatin1String(sub));
        QVERIFY(QDir().mkdir(d));
        QVERIFY(::chmod(QFile::encodeName(d).constData(), mode) == 0);
    }
    // The squatter's group, as the squatter runs in it.
    if (const struct group *g = ::getgrnam("nogroup"))
        QVERIFY(::chown(QFile::encodeName(dir.filePath(QStringLiteral("group"))).constData(), ::getuid(), g->gr_gid) == 0);
    ScopedEnv env({{"XDG_RUNTIME_DIR", runtimeDir.isEmpty() ? QString() : fill(runtimeDir)},
                   {"XDG_CACHE_HOME", fill(cacheHome)}});
    platform::setInstanceLockName({});

    QString why;
    const auto squatter = startSquatter({QStringLiteral("squatFiles"), squatMode, fill(squatDir),
                                         QString::number(::getuid())},
                                        &why);
    if (!squatter)
        QSKIP(qPrintable(why));
    QVERIFY2(why.contains(QLatin1String("holds")) == squatterHolds, qPrintable(why));

    QVERIFY(!platform::anotherInstanceRunning());  // never blocked
    QCOMPARE(platform::instanceLockPath(), lockPath.isEmpty() ? platform::instanceLockPath() : fill(lockPath));
    if (lockPath.isEmpty()) {
        QCOMPARE(probeLock(), 0);  // no lock: a second show would run too
    } else {
        struct stat st;
        QVERIFY(::lstat(QFile::encodeName(fill(lockPath)).constData(), &st) == 0);
        QCOMPARE(st.st_uid, ::getuid());
        QCOMPARE(probeLock(), 1);
    }
    platform::releaseInstanceLock();
    squatter->closeWriteChannel();
    QVERIFY(squatter->waitForFinished(10000));
}

namespace {

// The squatter's side: binds the old abstract name of the user's lock and,
// when asked, fills its queue.
int squatSocket(const char *uid, int backlog, bool fill)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QByteArray("lumivane-instance-") + uid;
    std::memcpy(addr.sun_path + 1, name.constData(), size_t(name.size()));
    const auto len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd, backlog) != 0) {
        std::perror("squatSocket");
        return 2;
    }
    int queued = 0;
    while (fill && queued < 1000) {
        const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(c, reinterpret_cast<sockaddr *>(&addr), len) != 0)
            break;
        ++queued;
    }
    std::printf("ready, %d queued\n", queued);
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}

// Plants and locks every name the user's lock could have in `dir`; with
// mode "folder", only makes the user's lock folder there, open to anyone.
int squatFiles(const QString &mode, const QString &dir, const char *uid)
{
    if (mode == QLatin1String("own"))
        ::mkdir(QFile::encodeName(dir).constData(), 0700);
    std::vector<int> held;
    const QString sub = dir + QStringLiteral("/lumivane-") + QLatin1String(uid);
    ::mkdir(QFile::encodeName(sub).constData(), 0777);
    ::chmod(QFile::encodeName(sub).constData(), 0777);
    const QStringList files{dir + QStringLiteral("/lumivane.lock"), sub + QStringLiteral("/lumivane.lock")};
    for (const QString &file : mode == QLatin1String("folder") ? QStringList() : files) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            held.push_back(fd);
    }
    std::printf("ready%s\n", held.empty() ? "" : ", holds");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}

// A show that takes the lock, starts another program and ends at once.
int holdAndSpawn()
{
    if (platform::anotherInstanceRunning())
        return 3;
    pid_t pid = 0;
    char sleepName[] = "sleep";
    char seconds[] = "60";
    char *args[] = {sleepName, seconds, nullptr};
    if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, args, environ) != 0)
        return 4;
    std::printf("%d\n", int(pid));
    return 0;
}

}  // namespace

void tst_platform::endSignalsReachTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_platform::endSignalsReachTheEventLoop()
{
    QFETCH(int, signalNumber);
    QObject context;
    std::vector<int> seen;
    QVERIFY(platform::onEndSignals(&context, [&seen](int s) { seen.push_back(s); }));
    QCOMPARE(::raise(signalNumber), 0);
    // Not in the handler: the process lives on, and the request waits for
    // the event loop.
    QVERIFY(seen.empty());
    QTRY_COMPARE(seen.size(), size_t(1));
    QCOMPARE(seen.front(), signalNumber);
    // Each request comes once.
    QTest::qWait(50);
    QCOMPARE(seen.size(), size_t(1));
}

void tst_platform::messageBoxOpensOverItsOwner_data()
{
    QTest::addColumn<bool>("show");         // a show window registered
    QTest::addColumn<bool>("showVisible");  // false: still starting up
    QTest::addColumn<int>("dialogs");       // modal dialogs open, one over the other
    QTest::addColumn<QString>("owner");     // "", "show", or the top dialog's name
    QTest::newRow("nothing to open over") << false << false << 0 << QString();
    QTest::newRow("the show") << true << true << 0 << "show";
    QTest::newRow("the show while it starts") << true << false << 0 << "show";
    QTest::newRow("a dialog over the show") << true << true << 1 << "dialog1";
    QTest::newRow("a dialog over a dialog") << true << true << 2 << "dialog2";
    QTest::newRow("a dialog at the first start") << false << false << 1 << "dialog1";
}

void tst_platform::messageBoxOpensOverItsOwner()
{
    QFETCH(bool, show);
    QFETCH(bool, showVisible);
    QFETCH(int, dialogs);
    QFETCH(QString, owner);
    QWidget showWindow;
    showWindow.setObjectName(QStringLiteral("show"));
    if (show)
        platform::setShowWindow(&showWindow);
    const auto unregister = qScopeGuard([] { platform::setShowWindow(nullptr); });
    if (showVisible) {
        showWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&showWindow));
    }
    std::vector<std::unique_ptr<QDialog>> open;
    // Each dialog belongs to the one under it: the top one goes first.
    const auto closeAll = qScopeGuard([&open] {
        while (!open.empty())
            open.pop_back();
    });
    for (int i = 1; i <= dialogs; ++i) {
        open.push_back(std::make_unique<QDialog>(open.empty() ? (showVisible ? &showWindow : nullptr)
                                                              : open.back().get()));
        open.back()->setObjectName(QStringLiteral("dialog%1").arg(i));
        open.back()->setModal(true);
        open.back()->show();
        QVERIFY(QTest::qWaitForWindowExposed(open.back().get()));
    }
    QCOMPARE(platform::messageOwner() ? platform::messageOwner()->objectName() : QString(), owner);
    // The box itself has it as its parent, so Qt centres it over that
    // window on that window's screen.
    QPointer<QWidget> parent;
    bool opened = false;
    testsupport::onModal(platform::kAppTitle, [&](QWidget *box) {
        opened = true;
        parent = box->parentWidget();
        box->close();
    });
    platform::MsgBox(QStringLiteral("message"));
    QVERIFY(opened);
    QCOMPARE(parent ? parent->objectName() : QString(), owner);
}

// The about box's links go to xdg-open, whose complaints (a desktop without
// a browser gives a screenful) must not reach the terminal of the show. The
// stand-in opener writes to both streams, then notes its argument.
void tst_platform::linksOpenQuietly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("bin"))));
    const QString log = dir.filePath(QStringLiteral("opened"));
    const QString opener = dir.filePath(QStringLiteral("bin/xdg-open"));
    {
        QFile f(opener);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n"
                "echo \"xdg-open: no method available for opening '$1'\"\n"
                "echo 'xdg-open: noise on the error stream' >&2\n"
                "printf '%s\\n' \"$1\" >>'" + QFile::encodeName(log) + "'\n");
    }
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("bin"))) + ':' + oldPath);
    auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });

    // The program's own output streams, caught in a file meanwhile.
    const QByteArray caught = QFile::encodeName(dir.filePath(QStringLiteral("terminal")));
    std::fflush(nullptr);
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    const int fd = ::open(caught.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY(savedOut >= 0 && savedErr >= 0 && fd >= 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
    auto restoreStreams = qScopeGuard([&] {
        std::fflush(nullptr);
        ::dup2(savedOut, 1);
        ::dup2(savedErr, 2);
        ::close(savedOut);
        ::close(savedErr);
    });

    platform::openAddress(QUrl(QStringLiteral("https://quorvin.example.org/")));
    // Not a scheme of the about box: nothing is started for it.
    platform::openAddress(QUrl(QStringLiteral("file:///etc/passwd")));
    platform::openAddress(QUrl(QStringLiteral("mailto:lumivane@example.org")));
    // Each note comes after that opener's output, so two notes mean that
    // both have written all they will.
    QStringList opened;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QFile f(log);
            opened = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                                 : QStringList();
            return opened.size() >= 2;
        }(),
        60000);
    restoreStreams.dismiss();
    std::fflush(nullptr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);

    opened.sort();
    QCOMPARE(opened, (QStringList{"https://quorvin.example.org/", "mailto:lumivane@example.org"}));
    QFile terminal(QFile::decodeName(caught));
    QVERIFY(terminal.open(QIODevice::ReadOnly));
    QCOMPARE(terminal.readAll(), QByteArray());
}

int main(int argc, char **argv)
{
    // The probe: asks for the lock named by the parent and answers by its
    // exit code.
    if (argc == 2 && qstrcmp(argv[1], "probeLock") == 0) {
        platform::setInstanceLockName(qgetenv("LUMIVANE_LOCK_PROBE"));
        return platform::anotherInstanceRunning() ? 1 : 0;
    }
    if (argc == 5 && qstrcmp(argv[1], "squatSocket") == 0)
        return squatSocket(argv[2], std::atoi(argv[3]), std::atoi(argv[4]) != 0);
    if (argc == 5 && qstrcmp(argv[1], "squatFiles") == 0)
        return squatFiles(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), argv[4]);
    if (argc == 2 && qstrcmp(argv[1], "holdAndSpawn") == 0)
        return holdAndSpawn();
    QApplication app(argc, argv);
    tst_platform t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_platform.moc"
