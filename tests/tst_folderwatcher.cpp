#include "platform/FolderWatcher.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::FolderChange;
using platform::FolderWatcher;

namespace {

std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

const char *kindName(FolderChange::Kind kind)
{
    switch (kind) {
    case FolderChange::FileAdded: return "FileAdded";
    case FolderChange::FileRemoved: return "FileRemoved";
    case FolderChange::FolderAdded: return "FolderAdded";
    case FolderChange::FolderRemoved: return "FolderRemoved";
    case FolderChange::FolderGone: return "FolderGone";
    case FolderChange::Overflow: return "Overflow";
    }
    return "?";
}

// "Kind folder|name" for each change, the folder as the test names it.
QStringList described(const std::vector<FolderChange> &changes, const std::string &root,
                      const char *rootName = "root")
{
    QStringList out;
    for (const FolderChange &c : changes) {
        std::string folder = c.folder;
        if (folder.compare(0, root.size(), root) == 0)
            folder = rootName + folder.substr(root.size());
        out << QStringLiteral("%1 %2|%3")
                   .arg(QLatin1String(kindName(c.kind)), QString::fromStdString(folder),
                        QString::fromStdString(c.name));
    }
    return out;
}

// Writes a file and closes it, as a copy does.
bool writeBytes(const std::string &path, const char *bytes = "picture")
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const ssize_t n = ::write(fd, bytes, std::strlen(bytes));
    return ::close(fd) == 0 && n == ssize_t(std::strlen(bytes));
}

// The changes the kernel holds now, read at once.
std::vector<FolderChange> changesNow(FolderWatcher &w)
{
    w.readEventsForTesting();
    return w.takeChanges();
}

// The watches the kernel holds for this process, over all its inotify
// descriptors (each is a line of the descriptor's fdinfo).
int kernelWatches()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        char target[64] = {};
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        if (::readlink(link.constData(), target, sizeof target - 1) < 0
            || std::strcmp(target, "anon_inode:inotify") != 0)
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (info.open(QIODevice::ReadOnly))
            count += int(info.readAll().count("inotify wd:"));
    }
    return count;
}

}  // namespace

class tst_folderwatcher : public QObject {
    Q_OBJECT
private slots:
    void changesInTheFolder_data();
    void changesInTheFolder();
    void fileWaitsForItsClose();
    void watchedFolderGoes_data();
    void watchedFolderGoes();
    void renamedFolderWatchedAgainKeepsItsWatch();
    void unmountedFolderIsGone();
    void changedIsSignalledOnItsThread();
    void watchFromOtherThreads();
    void clearStopsReports();
    void unwatchTreeEndsASubtree();
    void watchLimitIsToldApart();
    void kernelOverflowIsReported();
    void waitingChangesAreBounded();
    void remoteFileSystemTypes_data();
    void remoteFileSystemTypes();
    void localFoldersAreSeen();
};

// What happens to an entry of the watched folder, and the changes it gives.
// Before the watch starts, the folder holds old.jpg and the subfolder
// "album"; beside it, outside it, lie out.jpg and the folder "outside".
void tst_folderwatcher::changesInTheFolder_data()
{
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("file written and closed") << QByteArray("write new.jpg") << QStringList{"FileAdded root|new.jpg"};
    QTest::newRow("old file written again") << QByteArray("write old.jpg") << QStringList{"FileAdded root|old.jpg"};
    QTest::newRow("name that is no UTF-8") << QByteArray("write \xff\xfe.jpg") << QStringList{"FileAdded root|\xff\xfe.jpg"};
    QTest::newRow("file moved in") << QByteArray("move-in out.jpg") << QStringList{"FileAdded root|out.jpg"};
    QTest::newRow("file renamed in the folder")
        << QByteArray("rename old.jpg") << QStringList{"FileRemoved root|old.jpg", "FileAdded root|renamed"};
    QTest::newRow("file deleted") << QByteArray("delete old.jpg") << QStringList{"FileRemoved root|old.jpg"};
    QTest::newRow("file moved out") << QByteArray("move-out old.jpg") << QStringList{"FileRemoved root|old.jpg"};
    QTest::newRow("folder made") << QByteArray("mkdir new") << QStringList{"FolderAdded root|new"};
    QTest::newRow("folder moved in") << QByteArray("move-in outside") << QStringList{"FolderAdded root|outside"};
    QTest::newRow("folder removed") << QByteArray("rmdir album") << QStringList{"FolderRemoved root|album"};
    QTest::newRow("folder moved out") << QByteArray("move-out album") << QStringList{"FolderRemoved root|album"};
    QTest::newRow("link to a picture made") << QByteArray("link out.jpg") << QStringList{"FileAdded root|link"};
    QTest::newRow("link to a folder made") << QByteArray("link outside") << QStringList{"FolderAdded root|link"};
    // What changes no picture is not reported.
    QTest::newRow("file read") << QByteArray("read old.jpg") << QStringList{};
    QTest::newRow("file's mode changed") << QByteArray("chmod old.jpg") << QStringList{};
    QTest::newRow("file open for writing, reported once closed")
        << QByteArray("open old.jpg") << QStringList{"FileAdded root|old.jpg"};
    QTest::newRow("folder's mode changed") << QByteArray("chmod album") << QStringList{};
    // Subfolders are watched each on their own.
    QTest::newRow("file written in a subfolder") << QByteArray("write album/new.jpg") << QStringList{};
}

void tst_folderwatcher::changesInTheFolder()
{
    QFETCH(QByteArray, action);
    QFETCH(QStringList, expected);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const std::string root = native(tmp.path() + QStringLiteral("/pictures, ü"));
    const std::string outside = native(tmp.path() + QStringLiteral("/out"));
    QVERIFY(::mkdir(root.c_str(), 0755) == 0 && ::mkdir(outside.c_str(), 0755) == 0);
    QVERIFY(writeBytes(root + "/old.jpg"));
    QVERIFY(::mkdir((root + "/album").c_str(), 0755) == 0);
    QVERIFY(writeBytes(outside + "/out.jpg"));
    QVERIFY(::mkdir((outside + "/outside").c_str(), 0755) == 0);

    FolderWatcher w;
    QVERIFY(w.available());
    QVERIFY(w.watch(root));
    QCOMPARE(w.watchedCount(), 1);

    const std::string verb = action.left(action.indexOf(' ')).toStdString();
    const std::string name = action.mid(action.indexOf(' ') + 1).toStdString();
    if (verb == "write") {
        QVERIFY(writeBytes(root + '/' + name));
    } else if (verb == "move-in") {
        QVERIFY(::rename((outside + '/' + name).c_str(), (root + '/' + name).c_str()) == 0);
    } else if (verb == "move-out") {
        QVERIFY(::rename((root + '/' + name).c_str(), (outside + '/' + name).c_str()) == 0);
    } else if (verb == "rename") {
        QVERIFY(::rename((root + '/' + name).c_str(), (root + "/renamed").c_str()) == 0);
    } else if (verb == "delete") {
        QVERIFY(::unlink((root + '/' + name).c_str()) == 0);
    } else if (verb == "mkdir") {
        QVERIFY(::mkdir((root + '/' + name).c_str(), 0755) == 0);
    } else if (verb == "rmdir") {
        QVERIFY(::rmdir((root + '/' + name).c_str()) == 0);
    } else if (verb == "link") {
        QVERIFY(::symlink((outside + '/' + name).c_str(), (root + "/link").c_str()) == 0);
    } else if (verb == "read") {
        QFile f(QFile::decodeName(QByteArray::fromStdString(root + '/' + name)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().isEmpty());
    } else if (verb == "chmod") {
        QVERIFY(::chmod((root + '/' + name).c_str(), 0700) == 0);
    } else if (verb == "open") {
        const int fd = ::open((root + '/' + name).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // Still open: a copy has begun. Nothing is reported yet.
        QVERIFY(changesNow(w).empty());
        // Closed after writing nothing, it still counts as written: the
        // file may have been filled through another descriptor.
        ::close(fd);
    } else {
        QFAIL(action.constData());
    }

    const std::vector<FolderChange> changes = changesNow(w);
    // A name that is no UTF-8 is not seen by QDir, which cannot remove it.
    if (action.contains('\xff'))
        ::unlink((root + '/' + name).c_str());
    QCOMPARE(described(changes, root), expected);
    for (const FolderChange &c : changes) {
        QCOMPARE(c.folder, root);  // exactly as given
        if (c.kind == FolderChange::FileAdded && verb == "write")
            QCOMPARE(c.name, name);  // the bytes, whatever their encoding
    }
    QCOMPARE(w.watchedCount(), 1);
}

// A picture is reported once it is complete: while it is being written, in
// as many pieces as a copy over a slow link takes, nothing.
void tst_folderwatcher::fileWaitsForItsClose()
{
    QTemporaryDir tmp;
    const std::string root = native(tmp.path());
    FolderWatcher w;
    QVERIFY(w.watch(root));

    const std::string path = root + "/copy.jpg";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    for (int piece = 0; piece < 3; ++piece) {
        QCOMPARE(::write(fd, "0123456789", 10), ssize_t(10));
        QVERIFY2(changesNow(w).empty(), "a half-written file was reported");
    }
    QCOMPARE(::close(fd), 0);
    QCOMPARE(described(changesNow(w), root), QStringList{"FileAdded root|copy.jpg"});
}

// The folder itself goes: one FolderGone for it, nothing after it even
// when it goes on changing before the events are read, and its watch ends (the
// watcher keeps nothing of it).
void tst_folderwatcher::watchedFolderGoes_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("removed") << QStringList{"empty", "rmdir"};
    QTest::newRow("moved away") << QStringList{"move away"};
    QTest::newRow("moved away, then removed") << QStringList{"move away", "empty away", "rmdir away"};
    // The old path leads to a folder, but not to the watched one.
    QTest::newRow("moved away, another made in its place") << QStringList{"move away", "mkdir"};
}

void tst_folderwatcher::watchedFolderGoes()
{
    QFETCH(QStringList, steps);
    QTemporaryDir tmp;
    const std::string root = native(tmp.path() + QStringLiteral("/pictures"));
    const std::string away = native(tmp.path() + QStringLiteral("/away"));
    QVERIFY(::mkdir(root.c_str(), 0755) == 0);
    QVERIFY(writeBytes(root + "/a.jpg"));

    FolderWatcher w;
    QVERIFY(w.watch(root));
    QStringList expected;
    for (const QString &step : steps) {
        if (step == QLatin1String("empty")) {
            QVERIFY(::unlink((root + "/a.jpg").c_str()) == 0);
            expected << QStringLiteral("FileRemoved root|a.jpg");
        } else if (step == QLatin1String("mkdir")) {
            QVERIFY(::mkdir(root.c_str(), 0755) == 0);
        } else if (step == QLatin1String("rmdir")) {
            QVERIFY(::rmdir(root.c_str()) == 0);
        } else if (step == QLatin1String("move away")) {
            QVERIFY(::rename(root.c_str(), away.c_str()) == 0);
        } else if (step == QLatin1String("empty away")) {
            QVERIFY(::unlink((away + "/a.jpg").c_str()) == 0);
        } else if (step == QLatin1String("rmdir away")) {
            QVERIFY(::rmdir(away.c_str()) == 0);
        }
    }
    expected << QStringLiteral("FolderGone root|");
    const std::vector<FolderChange> changes = changesNow(w);
    QCOMPARE(described(changes, root), expected);
    QCOMPARE(changes.back().folder, root);
    QCOMPARE(w.watchedCount(), 0);

    // What happens in the folder where it went is no longer followed.
    if (QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(away)))) {
        QVERIFY(writeBytes(away + "/b.jpg"));
        QCOMPARE(described(changesNow(w), root), QStringList{});
    }
}

// A folder renamed inside the tree is watched again by the walk of its new
// name: the kernel keeps the one watch, and its changes are reported under
// the new name, with no FolderGone for the old one. Its subfolders, which
// raise nothing when their parent is renamed, follow the same way.
void tst_folderwatcher::renamedFolderWatchedAgainKeepsItsWatch()
{
    QTemporaryDir tmp;
    const std::string root = native(tmp.path());
    QVERIFY(::mkdir((root + "/a").c_str(), 0755) == 0);
    QVERIFY(::mkdir((root + "/a/c").c_str(), 0755) == 0);

    FolderWatcher w;
    QVERIFY(w.watch(root));
    QVERIFY(w.watch(root + "/a"));
    QVERIFY(w.watch(root + "/a/c"));
    QVERIFY(::rename((root + "/a").c_str(), (root + "/b").c_str()) == 0);
    // The walk of the new name may come before the rename's own events are
    // read.
    QVERIFY(w.watch(root + "/b"));
    QVERIFY(w.watch(root + "/b/c"));
    QCOMPARE(w.watchedCount(), 3);
    QCOMPARE(described(changesNow(w), root),
             (QStringList{"FolderRemoved root|a", "FolderAdded root|b"}));

    QVERIFY(writeBytes(root + "/b/new.jpg"));
    QVERIFY(writeBytes(root + "/b/c/new.jpg"));
    QCOMPARE(described(changesNow(w), root),
             (QStringList{"FileAdded root/b|new.jpg", "FileAdded root/b/c|new.jpg"}));
    QCOMPARE(w.watchedCount(), 3);
}

// An unmounted file system takes the folder with it. Mounting needs a
// mount namespace of its own (and root), so this runs in a child process.
void tst_folderwatcher::unmountedFolderIsGone()
{
    QTemporaryDir tmp;
    const std::string mountPoint = native(tmp.path() + QStringLiteral("/disk"));
    QVERIFY(::mkdir(mountPoint.c_str(), 0755) == 0);
    const QStringList answer = testsupport::inChild([&]() -> QStringList {
        if (::unshare(CLONE_NEWNS) != 0
            || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("lumivane-test", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
            return {QStringLiteral("skip"), QStringLiteral("no mount namespace: %1").arg(errno)};
        ::mkdir((mountPoint + "/pictures").c_str(), 0755);
        FolderWatcher w;
        const bool watched = w.watch(mountPoint + "/pictures");
        const bool unmounted = ::umount2(mountPoint.c_str(), 0) == 0;
        QStringList out{QStringLiteral("ok"), QStringLiteral("watched %1 unmounted %2").arg(watched).arg(unmounted)};
        out << described(changesNow(w), mountPoint, "disk");
        out << QStringLiteral("count %1").arg(w.watchedCount());
        return out;
    });
    if (answer.value(0) == QLatin1String("skip"))
        QSKIP(qPrintable(answer.value(1)));
    QCOMPARE(answer, (QStringList{"ok", "watched 1 unmounted 1", "FolderGone disk/pictures|", "count 0"}));
}

// The real path: the kernel's events reach the event loop of the watcher's
// thread, which is told once until it takes them.
void tst_folderwatcher::changedIsSignalledOnItsThread()
{
    QTemporaryDir tmp;
    const std::string root = native(tmp.path());
    FolderWatcher w;
    QSignalSpy spy(&w, &FolderWatcher::changed);
    QThread *signalledOn = nullptr;
    connect(&w, &FolderWatcher::changed, this, [&] { signalledOn = QThread::currentThread(); });

    // Watched from a thread of the walk.
    bool watched = false;
    std::thread walk([&] { watched = w.watch(root); });
    walk.join();
    QVERIFY(watched);
    QVERIFY(writeBytes(root + "/1.jpg"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
    QCOMPARE(signalledOn, QThread::currentThread());
    QVERIFY(writeBytes(root + "/2.jpg"));
    w.readEventsForTesting();
    QCOMPARE(spy.count(), 1);  // not taken yet: no second signal
    QCOMPARE(described(w.takeChanges(), root), (QStringList{"FileAdded root|1.jpg", "FileAdded root|2.jpg"}));
    QVERIFY(w.takeChanges().empty());

    QVERIFY(writeBytes(root + "/3.jpg"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 20000);
    QCOMPARE(described(w.takeChanges(), root), QStringList{"FileAdded root|3.jpg"});
}

// The walk's threads watch each folder they read, all at once; every watch
// reports its own folder.
void tst_folderwatcher::watchFromOtherThreads()
{
    QTemporaryDir tmp;
    const std::string root = native(tmp.path());
    constexpr int kThreads = 4, kEach = 100;
    std::vector<std::string> folders;
    for (int i = 0; i < kThreads * kEach; ++i) {
        folders.push_back(root + "/folder " + std::to_string(i));
        QVERIFY(::mkdir(folders.back().c_str(), 0755) == 0);
    }

    FolderWatcher w;
    std::atomic<int> failed{0};
    std::vector<std::thread> walk;
    for (int t = 0; t < kThreads; ++t) {
        walk.emplace_back([&, t] {
            for (int i = t; i < kThreads * kEach; i += kThreads) {
                if (!w.watch(folders[size_t(i)]))
                    ++failed;
                // Each folder changes as soon as it is watched, while the
                // other threads go on watching.
                if (!writeBytes(folders[size_t(i)] + "/new.jpg"))
                    ++failed;
            }
        });
    }
    // Meanwhile the events are read, as the event loop would.
    for (int i = 0; i < 20; ++i)
        w.readEventsForTesting();
    for (std::thread &t : walk)
        t.join();
    QCOMPARE(failed.load(), 0);
    QCOMPARE(w.watchedCount(), kThreads * kEach);

    QStringList got = described(changesNow(w), root);
    got.sort();
    QStringList expected;
    for (const std::string &f : folders)
        expected << QStringLiteral("FileAdded root%1|new.jpg").arg(QString::fromStdString(f.substr(root.size())));
    expected.sort();
    QCOMPARE(got, expected);
}

void tst_folderwatcher::clearStopsReports()
{
    QTemporaryDir tmp;
    const std::string root = native(tmp.path());
    QVERIFY(::mkdir((root + "/sub").c_str(), 0755) == 0);
    FolderWatcher w;
    QSignalSpy spy(&w, &FolderWatcher::changed);
    QVERIFY(w.watch(root));
    QVERIFY(w.watch(root + "/sub"));
    // Announced, but not taken before the clear.
    QVERIFY(writeBytes(root + "/before.jpg"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
    w.setWatchLimitForTesting(2);
    QVERIFY(!w.watch(root + "/sub"));
    QVERIFY(w.limitReached());

    w.clear();
    QCOMPARE(w.watchedCount(), 0);
    QCOMPARE(kernelWatches(), 0);
    QVERIFY(!w.limitReached());
    QVERIFY(writeBytes(root + "/after.jpg"));
    QVERIFY(writeBytes(root + "/sub/after.jpg"));
    w.readEventsForTesting();
    QCOMPARE(spy.count(), 1);  // nothing to announce

    // Watching again after a clear works as at the start, and its changes
    // are announced again.
    QVERIFY(w.watch(root + "/sub"));
    QVERIFY(writeBytes(root + "/sub/again.jpg"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 20000);
    // Neither what came before the clear nor what came after it in folders
    // no longer watched.
    QCOMPARE(described(w.takeChanges(), root), QStringList{"FileAdded root/sub|again.jpg"});
}

void tst_folderwatcher::unwatchTreeEndsASubtree()
{
    QTemporaryDir tmp;
    const std::string root = native(tmp.path());
    for (const char *f : {"/a", "/a/x", "/a/x/y", "/ab", "/b"})
        QVERIFY(::mkdir((root + f).c_str(), 0755) == 0);
    FolderWatcher w;
    for (const char *f : {"", "/a", "/a/x", "/a/x/y", "/ab", "/b"})
        QVERIFY(w.watch(root + f));
    QCOMPARE(w.watchedCount(), 6);

    QCOMPARE(kernelWatches(), 6);
    w.unwatchTree(root + "/a");
    QCOMPARE(w.watchedCount(), 3);
    QCOMPARE(kernelWatches(), 3);  // the watches end, not only their reports
    for (const char *f : {"", "/a", "/a/x", "/a/x/y", "/ab", "/b"})
        QVERIFY(writeBytes(root + f + "/new.jpg"));
    QCOMPARE(described(changesNow(w), root),
             (QStringList{"FileAdded root|new.jpg", "FileAdded root/ab|new.jpg", "FileAdded root/b|new.jpg"}));
}

// The walk falls back to walking again when the user's watch limit is
// reached, but not for a folder that is merely gone.
void tst_folderwatcher::watchLimitIsToldApart()
{
    QTemporaryDir tmp;
    const std::string root = native(tmp.path());
    for (const char *f : {"/a", "/b", "/c"})
        QVERIFY(::mkdir((root + f).c_str(), 0755) == 0);
    QVERIFY(writeBytes(root + "/file.jpg"));

    FolderWatcher w;
    QVERIFY(!w.watch(root + "/missing"));
    QVERIFY(!w.watch(root + "/file.jpg"));  // no folder
    QVERIFY(!w.limitReached());
    QCOMPARE(w.watchedCount(), 0);

    w.setWatchLimitForTesting(2);
    QVERIFY(w.watch(root + "/a"));
    QVERIFY(w.watch(root + "/b"));
    QVERIFY(!w.limitReached());
    QVERIFY(!w.watch(root + "/c"));
    QVERIFY(w.limitReached());
    QCOMPARE(w.watchedCount(), 2);
}

// Changes beyond the kernel's queue are lost, and the watcher says so.
void tst_folderwatcher::kernelOverflowIsReported()
{
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    if (!limitFile.open(QIODevice::ReadOnly))
        QSKIP("the kernel's queue length cannot be read");
    const int queue = limitFile.readAll().trimmed().toInt();
    if (queue <= 0 || queue > 100000)
        QSKIP("the kernel's queue is too long to fill here");

    QTemporaryDir tmp;
    const std::string root = native(tmp.path());
    FolderWatcher w;
    QVERIFY(w.watch(root));
    // A rename is two events (and leaves nothing to clear away, which for
    // thousands of files takes long on some disks); nothing is read
    // meanwhile.
    QVERIFY(writeBytes(root + "/a"));
    QVERIFY(changesNow(w).size() == 1);
    for (int i = 0; i <= queue / 2; ++i) {
        const char *from = i % 2 ? "/b" : "/a", *to = i % 2 ? "/a" : "/b";
        QVERIFY(::rename((root + from).c_str(), (root + to).c_str()) == 0);
    }
    const std::vector<FolderChange> changes = changesNow(w);
    QCOMPARE(int(changes.size()), queue + 1);
    QCOMPARE(described({changes[0], changes[1], changes[2]}, root),
             (QStringList{"FileRemoved root|a", "FileAdded root|b", "FileRemoved root|b"}));
    QCOMPARE(changes.back().kind, FolderChange::Overflow);
    QCOMPARE(changes.back().folder, std::string());

    // Changes after it are reported again.
    QVERIFY(writeBytes(root + "/after.jpg"));
    QCOMPARE(described(changesNow(w), root), QStringList{"FileAdded root|after.jpg"});
}

// A watcher whose changes nobody takes keeps no more than its bound: the
// oldest give way to one Overflow, which tells the taker to walk again.
void tst_folderwatcher::waitingChangesAreBounded()
{
    QTemporaryDir tmp;
    const std::string root = native(tmp.path());
    FolderWatcher w;
    w.setMaxWaitingForTesting(5);
    QVERIFY(w.watch(root));
    for (int i = 0; i < 5; ++i)
        QVERIFY(writeBytes(root + '/' + std::to_string(i)));
    w.readEventsForTesting();
    for (int i = 5; i < 7; ++i)
        QVERIFY(writeBytes(root + '/' + std::to_string(i)));
    QCOMPARE(described(changesNow(w), root),
             (QStringList{"Overflow |", "FileAdded root|5", "FileAdded root|6"}));
    QVERIFY(writeBytes(root + "/7"));
    QCOMPARE(described(changesNow(w), root), QStringList{"FileAdded root|7"});
}

void tst_folderwatcher::remoteFileSystemTypes_data()
{
    QTest::addColumn<qlonglong>("type");
    QTest::addColumn<bool>("remote");
    QTest::newRow("NFS") << 0x6969LL << true;
    QTest::newRow("SMB") << 0x517BLL << true;
    QTest::newRow("CIFS") << 0xFF534D42LL << true;
    QTest::newRow("CIFS, f_type as a 32-bit word gives it") << qlonglong(int32_t(0xFF534D42u)) << true;
    QTest::newRow("SMB2") << 0xFE534D42LL << true;
    QTest::newRow("FUSE") << 0x65735546LL << true;
    QTest::newRow("9p") << 0x01021997LL << true;
    QTest::newRow("Ceph") << 0x00C36400LL << true;
    QTest::newRow("AFS") << 0x5346414FLL << true;
    QTest::newRow("OpenAFS") << 0x6B414653LL << true;
    QTest::newRow("Coda") << 0x73757245LL << true;
    QTest::newRow("OCFS2") << 0x7461636FLL << true;
    QTest::newRow("GFS2") << 0x01161970LL << true;
    QTest::newRow("Lustre") << 0x0BD00BD0LL << true;
    QTest::newRow("vboxsf") << 0x786F4256LL << true;
    QTest::newRow("ext4") << 0xEF53LL << false;
    QTest::newRow("tmpfs") << 0x01021994LL << false;
    QTest::newRow("btrfs") << 0x9123683ELL << false;
    QTest::newRow("xfs") << 0x58465342LL << false;
    QTest::newRow("overlay") << 0x794C7630LL << false;
    QTest::newRow("vfat") << 0x4D44LL << false;
    QTest::newRow("exfat") << 0x2011BAB0LL << false;
    QTest::newRow("NTFS (ntfs3)") << 0x7366746ELL << false;
    QTest::newRow("zero") << 0LL << false;
}

void tst_folderwatcher::remoteFileSystemTypes()
{
    QFETCH(qlonglong, type);
    QFETCH(bool, remote);
    QCOMPARE(platform::remoteFileSystemType(long(type)), remote);
}

void tst_folderwatcher::localFoldersAreSeen()
{
    QTemporaryDir tmp;
    QVERIFY(!FolderWatcher::changesUnseen(native(tmp.path())));
    if (QDir(QStringLiteral("/dev/shm")).exists())
        QVERIFY(!FolderWatcher::changesUnseen("/dev/shm"));  // tmpfs
    QVERIFY(!FolderWatcher::changesUnseen(native(tmp.path() + QStringLiteral("/missing"))));
}

QTEST_GUILESS_MAIN(tst_folderwatcher)
#include "tst_folderwatcher.moc"
