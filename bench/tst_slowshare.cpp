// The bench's picture trees and its slow share: the trees have the shape and
// the files asked for, and the share serves its source unchanged, read-only,
// with or without entry types, makes every call wait, lets calls wait side
// by side, and is gone when its owner is. The folder watcher takes the
// share for a network folder.

#include "SlowShare.h"
#include "platform/FolderWatcher.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QMap>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace slowshare;

namespace {

bool isPictureName(const QString &name)
{
    const QString ext = QFileInfo(name).suffix().toLower();
    return ext == QLatin1String("jpg") || ext == QLatin1String("bmp") || ext == QLatin1String("gif");
}

// Every entry under `root` with the type readdir reports for it, by path
// relative to the root.
void listTypes(const QByteArray &root, const QByteArray &rel, QMap<QString, int> &out)
{
    const QByteArray path = rel.isEmpty() ? root : root + '/' + rel;
    DIR *d = ::opendir(path.constData());
    QVERIFY2(d, path.constData());
    while (dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        const QByteArray child = rel.isEmpty() ? QByteArray(e->d_name) : rel + '/' + e->d_name;
        out.insert(QFile::decodeName(child), e->d_type);
        struct stat st {};
        if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            listTypes(root, child, out);
    }
    ::closedir(d);
}

double msToStat(const QByteArray &path, int times)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < times; ++i) {
        struct stat st {};
        if (::stat(path.constData(), &st) != 0)
            return -1;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

class TestSlowShare : public QObject {
    Q_OBJECT

    QString m_noFuse;

private slots:
    void initTestCase()
    {
        m_noFuse = fuseUnavailable();
        if (!m_noFuse.isEmpty())
            qWarning("the share cases are skipped: %s", qPrintable(m_noFuse));
    }

    void treeHasTheShapeAsked_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("dayFolders");
        QTest::addColumn<int>("years");
        QTest::newRow("fewer pictures than folders") << 5 << 8 << 1;
        QTest::newRow("uneven spread, one month a year") << 1001 << 37 << 4;
        QTest::newRow("four days a month over nine years") << 2000 << 400 << 9;
        QTest::newRow("no pictures at all") << 0 << 3 << 1;
    }

    void treeHasTheShapeAsked()
    {
        QFETCH(int, pictures);
        QFETCH(int, dayFolders);
        QFETCH(int, years);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const PictureTree tree = makePictureTree(tmp.path() + QStringLiteral("/tree"), pictures, dayFolders);
        QVERIFY2(tree.error.isEmpty(), qPrintable(tree.error));
        QCOMPARE(tree.pictures, long(pictures));
        QCOMPARE(tree.dayFolders, dayFolders);
        QCOMPARE(tree.otherFiles, 3L * dayFolders);

        // Year, month and day folders, and files only in the days.
        QMap<QString, int> perDay;
        QSet<QString> names;
        QSet<QString> years_;
        long seenPictures = 0, seenOthers = 0;
        int folders = 0;
        QDirIterator it(tree.root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QStringList parts = QDir(tree.root).relativeFilePath(it.filePath()).split(QLatin1Char('/'));
            if (it.fileInfo().isDir()) {
                ++folders;
                QVERIFY2(parts.size() <= 3, qPrintable(it.filePath()));
                bool number = false;
                parts.last().toInt(&number);
                QVERIFY2(number, qPrintable(it.filePath()));
                if (parts.size() == 1)
                    years_.insert(parts[0]);
                if (parts.size() == 3)
                    perDay.insert(parts.join(QLatin1Char('/')), 0);
                continue;
            }
            QCOMPARE(parts.size(), 4);
            QVERIFY2(!names.contains(it.filePath()), qPrintable(it.filePath()));
            names.insert(it.filePath());
            const QString day = parts.mid(0, 3).join(QLatin1Char('/'));
            if (isPictureName(it.fileName())) {
                ++seenPictures;
                ++perDay[day];
                // A real picture of the type its name says.
                QImageReader reader(it.filePath());
                const QByteArray want = it.fileName().endsWith(QLatin1String("bmp")) ? "bmp"
                    : it.fileName().endsWith(QLatin1String("gif"))                  ? "gif"
                                                                                     : "jpeg";
                QCOMPARE(reader.format(), want);
                QVERIFY2(!reader.read().isNull(), qPrintable(it.filePath()));
            } else {
                ++seenOthers;
            }
        }
        QCOMPARE(seenPictures, long(pictures));
        QCOMPARE(seenOthers, 3L * dayFolders);
        QCOMPARE(perDay.size(), dayFolders);
        QCOMPARE(folders, tree.folders);
        QCOMPARE(years_.size(), years);
        // Evenly spread: no day holds two pictures more than another.
        const auto [low, high] = std::minmax_element(perDay.cbegin(), perDay.cend());
        QVERIFY2(*high - *low <= 1, qPrintable(QStringLiteral("%1 to %2 pictures a day").arg(*low).arg(*high)));
        // Nothing of the originals inside the tree, and all of it goes again.
        QVERIFY(!tree.originals.startsWith(tree.root + QLatin1Char('/')));
        QVERIFY(removePictureTree(tree));
        QVERIFY(!QFileInfo::exists(tree.root));
        QVERIFY(!QFileInfo::exists(tree.originals));
    }

    // A file system allows only so many links to one file (ext4: 65,000), so
    // a large tree spreads its links over several originals.
    void linksAreSpreadOverOriginals()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const int perOriginal = 9;
        const PictureTree tree = makePictureTree(tmp.path() + QStringLiteral("/tree"), 300, 5, perOriginal);
        QVERIFY2(tree.error.isEmpty(), qPrintable(tree.error));
        QSet<ino_t> inodes;
        QDirIterator it(tree.root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(it.next()).constData(), &st), 0);
            QVERIFY2(st.st_nlink <= nlink_t(perOriginal + 1), qPrintable(it.filePath()));
            QVERIFY(st.st_nlink > 1);  // linked, not copied
            inodes.insert(st.st_ino);
            ++files;
        }
        QCOMPARE(files, 300 + 15);
        // As few originals as the limit allows: 300 pictures of 4 kinds and
        // 5 of each other kind need no more than 300 / 9 + 4 + 3 of them.
        QVERIFY2(inodes.size() <= 300 / perOriginal + 4 + 3, qPrintable(QString::number(inodes.size())));
    }

    void shareServesItsSourceReadOnly_data()
    {
        QTest::addColumn<bool>("entryTypes");
        QTest::newRow("with entry types") << true;
        QTest::newRow("without entry types") << false;
    }

    void shareServesItsSourceReadOnly()
    {
        QFETCH(bool, entryTypes);
        if (!m_noFuse.isEmpty())
            QSKIP(qPrintable(m_noFuse));
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const PictureTree tree = makePictureTree(tmp.path() + QStringLiteral("/tree"), 90, 4);
        QVERIFY2(tree.error.isEmpty(), qPrintable(tree.error));
        const QByteArray text = "what the share has to pass through unchanged\n";
        {
            QFile f(tree.root + QStringLiteral("/read me, ü.txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        const QString mount = tmp.path() + QStringLiteral("/the share");
        {
            SlowShare share(tree.root, mount, 0, entryTypes);
            QVERIFY2(share.isMounted(), qPrintable(share.error()));
            QVERIFY(isMountPoint(mount));
            QVERIFY(!isMountPoint(tree.root));

            QMap<QString, int> source, served;
            listTypes(QFile::encodeName(tree.root), {}, source);
            listTypes(QFile::encodeName(mount), {}, served);
            QCOMPARE(served.keys(), source.keys());
            for (auto it = served.cbegin(); it != served.cend(); ++it) {
                const int want = entryTypes ? source.value(it.key()) : int(DT_UNKNOWN);
                QVERIFY2(it.value() == want,
                         qPrintable(QStringLiteral("%1: type %2, expected %3").arg(it.key()).arg(it.value()).arg(want)));
            }
            QVERIFY(source.value(QStringLiteral("2025")) == DT_DIR);

            QFile served1(mount + QStringLiteral("/read me, ü.txt"));
            QVERIFY(served1.open(QIODevice::ReadOnly));
            QCOMPARE(served1.readAll(), text);
            QCOMPARE(QImageReader(mount + QStringLiteral("/2025/01/01/IMG_0000000.jpg")).read().size(), QSize(16, 12));

            // Read-only: nothing is written, made or removed through it.
            const QByteArray served2 = QFile::encodeName(mount + QStringLiteral("/read me, ü.txt"));
            errno = 0;
            QCOMPARE(::open(served2.constData(), O_WRONLY | O_CLOEXEC), -1);
            QCOMPARE(errno, EROFS);
            QCOMPARE(::open(QFile::encodeName(mount + QStringLiteral("/new.jpg")).constData(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0644),
                     -1);
            QCOMPARE(::unlink(served2.constData()), -1);
            QVERIFY(QFile::exists(tree.root + QStringLiteral("/read me, ü.txt")));
        }
        // Gone with its owner, mount point and all.
        QVERIFY(!isMountPoint(mount));
        QVERIFY(!QFileInfo::exists(mount));
        QVERIFY(removePictureTree(tree));
    }

    // The show's folder watcher takes the share for what it stands for: a
    // network folder, whose other clients' changes it cannot see. A share
    // unmounted under it takes the watched folder with it.
    void folderWatcherSeesAShare()
    {
        if (!m_noFuse.isEmpty())
            QSKIP(qPrintable(m_noFuse));
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const PictureTree tree = makePictureTree(tmp.path() + QStringLiteral("/tree"), 3, 1);
        QVERIFY2(tree.error.isEmpty(), qPrintable(tree.error));
        const QString mount = tmp.path() + QStringLiteral("/share");
        SlowShare share(tree.root, mount, 0, true);
        QVERIFY2(share.isMounted(), qPrintable(share.error()));
        const std::string served = QFile::encodeName(mount + QStringLiteral("/2025")).toStdString();
        QVERIFY(platform::FolderWatcher::changesUnseen(served));
        QVERIFY(!platform::FolderWatcher::changesUnseen(QFile::encodeName(tree.root).toStdString()));

        platform::FolderWatcher watcher;
        QSignalSpy spy(&watcher, &platform::FolderWatcher::changed);
        QVERIFY(watcher.watch(served));
        QVERIFY(share.unmount());
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
        const std::vector<platform::FolderChange> changes = watcher.takeChanges();
        QCOMPARE(changes.size(), size_t(1));
        QCOMPARE(changes[0].kind, platform::FolderChange::FolderGone);
        QCOMPARE(changes[0].folder, served);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.watchedCount(), 0, 20000);
        QVERIFY(removePictureTree(tree));
    }

    // No name is cached: each stat of the same file is a new lookup that pays
    // the delay again, and a listing pays it for every call it makes.
    void everyCallWaits()
    {
        if (!m_noFuse.isEmpty())
            QSKIP(qPrintable(m_noFuse));
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const PictureTree tree = makePictureTree(tmp.path() + QStringLiteral("/tree"), 3, 1);
        QVERIFY2(tree.error.isEmpty(), qPrintable(tree.error));
        const int delayMs = 60;
        SlowShare share(tree.root, tmp.path() + QStringLiteral("/share"), delayMs * 1000, true);
        QVERIFY2(share.isMounted(), qPrintable(share.error()));
        const QByteArray picture = QFile::encodeName(share.mountPoint() + QStringLiteral("/2025/01/01/IMG_0000001.jpg"));
        msToStat(picture, 1);
        const int times = 6;
        const double statMs = msToStat(picture, times);
        QVERIFY(statMs > 0);
        // Each stat looks up four names, each a call of its own.
        QVERIFY2(statMs >= times * 4 * delayMs, qPrintable(QStringLiteral("%1 stats in %2 ms").arg(times).arg(statMs)));

        QElapsedTimer t;
        t.start();
        QDir day(share.mountPoint() + QStringLiteral("/2025/01/01"));
        QCOMPARE(day.entryList(QDir::Files).size(), 3 + 3);
        // Three lookups on the way, opendir, and readdir twice: once for the
        // names and once more to learn that there are no more.
        QVERIFY2(t.elapsed() >= 6 * delayMs, qPrintable(QString::number(t.elapsed())));
    }

    // A listing comes in pages of many names, as from a share: a folder of
    // 400 names costs a handful of calls, not one call a name.
    void listingsComeInPages()
    {
        if (!m_noFuse.isEmpty())
            QSKIP(qPrintable(m_noFuse));
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const PictureTree tree = makePictureTree(tmp.path() + QStringLiteral("/tree"), 400, 1);
        QVERIFY2(tree.error.isEmpty(), qPrintable(tree.error));
        const int delayMs = 20;
        SlowShare share(tree.root, tmp.path() + QStringLiteral("/share"), delayMs * 1000, true);
        QVERIFY2(share.isMounted(), qPrintable(share.error()));
        const QByteArray day = QFile::encodeName(share.mountPoint() + QStringLiteral("/2025/01/01"));
        QElapsedTimer t;
        t.start();
        DIR *d = ::opendir(day.constData());
        QVERIFY(d);
        int names = 0;
        while (::readdir(d))
            ++names;
        ::closedir(d);
        const qint64 ms = t.elapsed();
        QCOMPARE(names, 400 + 3 + 2);
        // About ten calls; one a name would be 400 of them.
        QVERIFY2(ms < 100 * delayMs, qPrintable(QStringLiteral("%1 names listed in %2 ms").arg(names).arg(ms)));
    }

    // Calls in flight at once wait out their delays side by side, as on a
    // server that serves several requests at a time.
    void concurrentCallsOverlap()
    {
        if (!m_noFuse.isEmpty())
            QSKIP(qPrintable(m_noFuse));
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const PictureTree tree = makePictureTree(tmp.path() + QStringLiteral("/tree"), 4, 1);
        QVERIFY2(tree.error.isEmpty(), qPrintable(tree.error));
        const int delayMs = 400;
        SlowShare share(tree.root, tmp.path() + QStringLiteral("/share"), delayMs * 1000, false);
        QVERIFY2(share.isMounted(), qPrintable(share.error()));
        // The path to the folder is looked up once and then used from an
        // open handle, so that each thread's stat is one lookup of its own.
        const int dirFd = ::open(QFile::encodeName(share.mountPoint() + QStringLiteral("/2025/01/01")).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(dirFd >= 0);
        const int threads = 4;
        std::vector<int> results(threads, -1);
        QElapsedTimer t;
        t.start();
        {
            std::vector<std::thread> pool;
            for (int i = 0; i < threads; ++i)
                pool.emplace_back([&, i] {
                    char name[32];
                    std::snprintf(name, sizeof name, "IMG_%07d.jpg", i == 3 ? 4 : i);
                    struct stat st {};
                    results[i] = ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW);
                });
            for (std::thread &th : pool)
                th.join();
        }
        const qint64 ms = t.elapsed();
        ::close(dirFd);
        QCOMPARE(results[0], 0);
        QCOMPARE(results[1], 0);
        QCOMPARE(results[2], 0);
        QCOMPARE(results[3], -1);  // no such picture: a negative lookup, slow too
        // One after the other they would take at least 4 delays.
        QVERIFY2(ms >= delayMs && ms < threads * delayMs - delayMs / 2,
                 qPrintable(QStringLiteral("%1 concurrent stats took %2 ms").arg(threads).arg(ms)));
    }

    void findCountsWhatTheTreeHolds()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const PictureTree tree = makePictureTree(tmp.path() + QStringLiteral("/tree"), 250, 6);
        QVERIFY2(tree.error.isEmpty(), qPrintable(tree.error));
        const FindResult all = timeFind(tree.root, true);
        QVERIFY2(all.error.isEmpty(), qPrintable(all.error));
        QCOMPARE(all.files, 250L + 18);
        QVERIFY(all.ms > 0);
        const FindResult quiet = timeFind(tree.root);
        QVERIFY2(quiet.error.isEmpty(), qPrintable(quiet.error));
        QCOMPARE(quiet.files, -1L);  // not counted: the names went to /dev/null
        const FindResult first = timeFindFirstPicture(tree.root);
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        QVERIFY2(isPictureName(first.first) && QFileInfo(first.first).isFile(), qPrintable(first.first));
        QVERIFY(first.first.startsWith(tree.root + QLatin1Char('/')));
        QVERIFY(!timeFind(tmp.path() + QStringLiteral("/no such tree")).error.isEmpty());

        if (!m_noFuse.isEmpty())
            QSKIP(qPrintable(m_noFuse));
        SlowShare share(tree.root, tmp.path() + QStringLiteral("/share"), 200, false);
        QVERIFY2(share.isMounted(), qPrintable(share.error()));
        const FindResult served = timeFind(share.mountPoint(), true);
        QVERIFY2(served.error.isEmpty(), qPrintable(served.error));
        QCOMPARE(served.files, all.files);
    }

    void shareThatCannotMountSaysWhy()
    {
        if (!m_noFuse.isEmpty())
            QSKIP(qPrintable(m_noFuse));
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString mount = tmp.path() + QStringLiteral("/share");
        {
            SlowShare share(tmp.path() + QStringLiteral("/no such folder"), mount, 0, true);
            QVERIFY(!share.isMounted());
            QVERIFY2(share.error().contains(QLatin1String("no such folder")), qPrintable(share.error()));
        }
        QVERIFY(!isMountPoint(mount));
        QVERIFY(!QFileInfo::exists(mount));
        // A second share over a mounted one is refused, and the first stays.
        SlowShare first(tmp.path(), mount, 0, true);
        QVERIFY2(first.isMounted(), qPrintable(first.error()));
        SlowShare second(tmp.path(), mount, 0, true);
        QVERIFY(!second.isMounted());
        QVERIFY2(second.error().contains(QLatin1String("already")), qPrintable(second.error()));
        QVERIFY(isMountPoint(mount));
        QVERIFY(first.unmount());
        QVERIFY(!isMountPoint(mount));
    }
};

QTEST_GUILESS_MAIN(TestSlowShare)
#include "tst_slowshare.moc"
