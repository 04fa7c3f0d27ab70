#include "TestSupport.h"
#include "pictures/Lister.h"
#include "pictures/PictureSearch.h"
#include "settings/Module1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Module1;
using testsupport::inChild;
using testsupport::picList;

namespace {

void touch(const QString &path)
{
    testsupport::writeFile(path, QByteArray());
}

}  // namespace

// Building the picture list from a folder or a folder tree.
class tst_picturesearch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void listsPicturesByName_data();
    void listsPicturesByName();
    void searchOrderIsDepthFirstDescending();
    void listFolderAddsOneSeparator();
    void pathsAfterTheRoot();
    void searchFindsPicturesOnlyInSubfolders();
    void linkLoopsAreSearchedOnce();
    void searchCrossesIntoEachMountedFileSystem();
    void searchOfTheRootStoresOneSeparator();
    void missingFolderAddsNothing();
    void fullListStopsAtTheLimit_data();
    void fullListStopsAtTheLimit();
    void unreadableFolderIsPassedOver();

private:
    QString path(const QString &rel) const { return m_dir.filePath(rel); }
    QTemporaryDir m_dir;
};

void tst_picturesearch::init()
{
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
    resetState();
}

void tst_picturesearch::listsPicturesByName_data()
{
    QTest::addColumn<bool>("typesUnknown");
    QTest::newRow("entry types from the file system") << false;
    QTest::newRow("no entry types, as some file systems give") << true;
}

void tst_picturesearch::listsPicturesByName()
{
    QFETCH(bool, typesUnknown);
    for (const char *name : {"b.JPG", "a.jpg", "C.Gif", "d.bMp", "e.jpeg", "k.JPEG", "f.png", "g.jpg.txt",
                             ".hidden.jpg", "jpg", "jpeg", "h.jpe", "i.jpegs", "j.xjpeg", ".jpeg", "x.gif"})
        touch(path(QString::fromLatin1(name)));
    QDir().mkpath(path(QStringLiteral("folder.jpg")));
    QDir().mkpath(path(QStringLiteral(".hiddenfolder")));
    QDir().mkpath(path(QStringLiteral("Zeta")));
    QDir().mkpath(path(QStringLiteral("alpha")));
    QVERIFY(QFile::link(path(QStringLiteral("a.jpg")), path(QStringLiteral("link.jpg"))));
    QVERIFY(QFile::link(path(QStringLiteral("nowhere.jpg")), path(QStringLiteral("broken.jpg"))));
    // Links whose names are not pictures' are not listed, whatever they lead to.
    QVERIFY(QFile::link(path(QStringLiteral("g.jpg.txt")), path(QStringLiteral("notes-link.txt"))));
    QVERIFY(QFile::link(path(QStringLiteral("a.jpg")), path(QStringLiteral("picture-link.txt"))));
    // A name that is not valid in the locale's encoding cannot be opened
    // through the program's strings; it is left out rather than mangled.
    const QByteArray bad = QFile::encodeName(path(QString())) + "/bad\xff.jpg";
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);

    pictures::setEntryTypesUnknownForTesting(typesUnknown);
    const pictures::Listing l = pictures::listDirectory(m_dir.path());
    pictures::setEntryTypesUnknownForTesting(false);
    QVERIFY(l.ok);
    QCOMPARE(l.pictures, QStringList({"a.jpg", "b.JPG", "C.Gif", "d.bMp", "e.jpeg", "k.JPEG", "link.jpg", "x.gif"}));
    QCOMPARE(l.folders, QStringList({"alpha", "folder.jpg", "Zeta"}));
}

void tst_picturesearch::searchOrderIsDepthFirstDescending()
{
    // X holds A and B and two pictures; each subfolder one picture, and B a
    // subfolder of its own.
    touch(path("X/x1.jpg"));
    touch(path("X/x2.jpg"));
    touch(path("X/A/a1.jpg"));
    touch(path("X/B/b1.jpg"));
    touch(path("X/B/b2.bmp"));
    touch(path("X/B/Deep/d1.gif"));
    touch(path("X/empty/readme.txt"));
    const QString X = path("X");
    QVERIFY(!pictures::SearchFolder(X));
    QCOMPARE(picList(), QStringList({X + "/B/Deep/d1.gif", X + "/B/b1.jpg", X + "/B/b2.bmp", X + "/A/a1.jpg",
                                     X + "/x1.jpg", X + "/x2.jpg"}));
}

void tst_picturesearch::listFolderAddsOneSeparator()
{
    touch(path("P/b.jpg"));
    touch(path("P/a.gif"));
    touch(path("P/sub/c.jpg"));
    PicFolder = path("P");
    PicCount = 0;
    QVERIFY(!pictures::ListFolder());
    QCOMPARE(picList(), QStringList({PicFolder + "/a.gif", PicFolder + "/b.jpg"}));
    // Appends behind what is there; the caller empties the list first.
    pictures::ListFolder();
    QCOMPARE(int(PicCount), 4);
}

void tst_picturesearch::pathsAfterTheRoot()
{
    // The root already ends in the separator: the search stores "/name",
    // while the plain folder listing always adds one more.
    QCOMPARE(pictures::childPath(QStringLiteral("/"), QStringLiteral("a.jpg")), QStringLiteral("/a.jpg"));
    QCOMPARE(pictures::childPath(QStringLiteral("/ab"), QStringLiteral("a.jpg")), QStringLiteral("/ab/a.jpg"));
    QVERIFY(pictures::isRootFolder(QStringLiteral("/")));
    QVERIFY(!pictures::isRootFolder(QStringLiteral("/ab")));
}

void tst_picturesearch::searchFindsPicturesOnlyInSubfolders()
{
    touch(path("T/one/p.jpg"));
    touch(path("T/two/q.jpg"));
    PicFolder = path("T");
    pictures::ListFolder();
    QCOMPARE(int(PicCount), 0);
    pictures::SearchFolder(PicFolder);
    QCOMPARE(picList(), QStringList({PicFolder + "/two/q.jpg", PicFolder + "/one/p.jpg"}));
}

void tst_picturesearch::linkLoopsAreSearchedOnce()
{
    touch(path("L/a.jpg"));
    touch(path("L/sub/b.jpg"));
    QVERIFY(QFile::link(path("L"), path("L/sub/up")));        // back to the top
    QVERIFY(QFile::link(path("L/sub"), path("L/again")));     // a second way in
    QVERIFY(!pictures::SearchFolder(path("L")));
    QStringList found = picList();
    // Each picture once, through whichever path reached it first.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.filter(QStringLiteral("b.jpg")).size(), 1);
    QCOMPARE(found.last(), path("L/a.jpg"));
}

void tst_picturesearch::searchCrossesIntoEachMountedFileSystem()
{
    // Two file systems mounted side by side: their roots may carry the same
    // inode number (tmpfs gives each root the same one), yet they are two
    // folders, and both are searched.
    const QString top = path("M");
    touch(top + "/own.jpg");
    QDir().mkpath(top + "/one");
    QDir().mkpath(top + "/two");
    const QStringList answer = inChild([top]() -> QStringList {
        if (::unshare(CLONE_NEWNS) != 0)
            return {"skip", QStringLiteral("no mount namespace of its own: %1").arg(qt_error_string(errno))};
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return {"skip", QStringLiteral("mounts cannot be made private: %1").arg(qt_error_string(errno))};
        struct stat roots[2] {};
        const char *names[2] = {"one", "two"};
        for (int i = 0; i < 2; ++i) {
            const QByteArray at = QFile::encodeName(top + "/" + names[i]);
            if (::mount("lumivane-test", at.constData(), "tmpfs", 0, "size=64k") != 0)
                return {"skip", QStringLiteral("tmpfs cannot be mounted: %1").arg(qt_error_string(errno))};
            touch(top + "/" + names[i] + "/in-" + names[i] + ".jpg");
            ::stat(at.constData(), &roots[i]);
        }
        PicCount = 0;
        pictures::SearchFolder(top);
        return QStringList{roots[0].st_ino == roots[1].st_ino ? "ok" : "ok, roots differ"} + picList();
    });
    if (answer.value(0) == "skip")
        QSKIP(qPrintable(answer.value(1)));
    QVERIFY2(answer.value(0).startsWith("ok"), qPrintable(answer.join(" / ")));
    QCOMPARE(answer.mid(1), QStringList({top + "/two/in-two.jpg", top + "/one/in-one.jpg", top + "/own.jpg"}));
    if (answer.value(0) != "ok")
        QSKIP("both were searched, but here the two roots have different inode numbers");
}

void tst_picturesearch::searchOfTheRootStoresOneSeparator()
{
    // The search of "/" writes "/name" and "/folder/name"; the plain listing
    // of "/" writes "//name" (it always adds a separator).
    const QString root = path("R");
    touch(root + "/a.jpg");
    touch(root + "/sub/b.jpg");
    const QStringList answer = inChild([root]() -> QStringList {
        if (::chroot(QFile::encodeName(root).constData()) != 0 || ::chdir("/") != 0)
            return {"skip", QStringLiteral("no chroot here: %1").arg(qt_error_string(errno))};
        PicCount = 0;
        pictures::SearchFolder(QStringLiteral("/"));
        QStringList out = QStringList{"ok"} + picList();
        PicCount = 0;
        PicFolder = QStringLiteral("/");
        pictures::ListFolder();
        return out + QStringList{"--"} + picList();
    });
    if (answer.value(0) == "skip")
        QSKIP(qPrintable(answer.value(1)));
    QCOMPARE(answer, QStringList({"ok", "/sub/b.jpg", "/a.jpg", "--", "//a.jpg"}));
}

void tst_picturesearch::missingFolderAddsNothing()
{
    testsupport::MessageRecorder recorder;
    QVERIFY(!pictures::SearchFolder(path("nope")));
    PicFolder = path("nope");
    QVERIFY(!pictures::ListFolder());
    QCOMPARE(int(PicCount), 0);
    QVERIFY(recorder.messages.empty());
}

void tst_picturesearch::fullListStopsAtTheLimit_data()
{
    QTest::addColumn<bool>("search");
    QTest::newRow("search") << true;
    QTest::newRow("one folder") << false;
}

void tst_picturesearch::fullListStopsAtTheLimit()
{
    QFETCH(bool, search);
    // 32,768 pictures: one more than a 16-bit count can hold.
    const QString big = path("big");
    QDir().mkpath(big + "/sub");
    for (int i = 0; i < kMaxPictures + 1; ++i) {
        const QString name = QStringLiteral("%1/p%2.jpg").arg(i < 100 && search ? big + "/sub" : big).arg(i, 5, 10, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(name).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    testsupport::MessageRecorder recorder;
    PicFolder = big;
    const bool abandoned = search ? pictures::SearchFolder(big) : pictures::ListFolder();
    QVERIFY(abandoned);
    QCOMPARE(int(PicCount), kMaxPictures);
    QCOMPARE(recorder.texts(), QStringList{pictures::kListFullMessage});
    QCOMPARE(pictures::kListFullMessage, QStringLiteral("You've filled the list box. Abandoning search..."));
    // The 32,767th picture is stored normally, nothing past the count is.
    QVERIFY(!PicList[kMaxPictures - 1].isEmpty());
    QVERIFY(PicList[kMaxPictures].isEmpty());
}

void tst_picturesearch::unreadableFolderIsPassedOver()
{
    LUMIVANE_RERUN_AS_NOBODY("unreadableFolderIsPassedOver");
    const QString base = testsupport::sharedTestDir(m_dir.path()) + "/tree";
    touch(base + "/a.jpg");
    touch(base + "/locked/hidden.jpg");
    touch(base + "/open/b.jpg");
    QVERIFY(::chmod(QFile::encodeName(base + "/locked").constData(), 0) == 0);
    testsupport::MessageRecorder recorder;
    QVERIFY(!pictures::SearchFolder(base));
    QCOMPARE(picList(), QStringList({base + "/open/b.jpg", base + "/a.jpg"}));
    QVERIFY(recorder.messages.empty());
    ::chmod(QFile::encodeName(base + "/locked").constData(), 0755);
}

QTEST_GUILESS_MAIN(tst_picturesearch)
#include "tst_picturesearch.moc"
