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
    void largeTreesAreListedWhole_data();
    void largeTreesAreListedWhole();
    void foundPicturesAreAlwaysTheListsBeginning_data();
    void foundPicturesAreAlwaysTheListsBeginning();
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
    QCOMPARE(testsupport::searchWhole(X), QStringList({X + "/B/Deep/d1.gif", X + "/B/b1.jpg", X + "/B/b2.bmp", X + "/A/a1.jpg",
                                     X + "/x1.jpg", X + "/x2.jpg"}));
}

void tst_picturesearch::listFolderAddsOneSeparator()
{
    touch(path("P/b.jpg"));
    touch(path("P/a.gif"));
    touch(path("P/sub/c.jpg"));
    PicFolder = path("P");
    QCOMPARE(testsupport::listWhole(), QStringList({PicFolder + "/a.gif", PicFolder + "/b.jpg"}));
    // A new list replaces the one before.
    QCOMPARE(testsupport::listWhole().size(), 2);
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
    QCOMPARE(testsupport::listWhole(), QStringList());
    QCOMPARE(testsupport::searchWhole(PicFolder), QStringList({PicFolder + "/two/q.jpg", PicFolder + "/one/p.jpg"}));
}

void tst_picturesearch::linkLoopsAreSearchedOnce()
{
    touch(path("L/a.jpg"));
    touch(path("L/sub/b.jpg"));
    QVERIFY(QFile::link(path("L"), path("L/sub/up")));        // back to the top
    QVERIFY(QFile::link(path("L/sub"), path("L/again")));     // a second way in
    QStringList found = testsupport::searchWhole(path("L"));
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
        return QStringList{roots[0].st_ino == roots[1].st_ino ? "ok" : "ok, roots differ"}
             + testsupport::searchWhole(top);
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
        QStringList out = QStringList{"ok"} + testsupport::searchWhole(QStringLiteral("/"));
        PicFolder = QStringLiteral("/");
        return out + QStringList{"--"} + testsupport::listWhole();
    });
    if (answer.value(0) == "skip")
        QSKIP(qPrintable(answer.value(1)));
    QCOMPARE(answer, QStringList({"ok", "/sub/b.jpg", "/a.jpg", "--", "//a.jpg"}));
}

void tst_picturesearch::missingFolderAddsNothing()
{
    testsupport::MessageRecorder recorder;
    QCOMPARE(testsupport::searchWhole(path("nope")), QStringList());
    PicFolder = path("nope");
    QCOMPARE(testsupport::listWhole(), QStringList());
    QVERIFY(recorder.messages.empty());
}

void tst_picturesearch::largeTreesAreListedWhole_data()
{
    QTest::addColumn<bool>("search");
    QTest::newRow("search") << true;
    QTest::newRow("one folder") << false;
}

void tst_picturesearch::largeTreesAreListedWhole()
{
    QFETCH(bool, search);
    // 40,000 pictures: more than a 16-bit count could number, as an
    // ordinary photo library holds. None is left out and nothing is said.
    constexpr int kPictures = 40000;
    const QString big = path("big");
    for (int folder = 0; folder < 40; ++folder)
        QDir().mkpath(QStringLiteral("%1/f%2").arg(big).arg(folder, 2, 10, QLatin1Char('0')));
    for (int i = 0; i < kPictures; ++i) {
        const QString name = search ? QStringLiteral("%1/f%2/p%3.jpg").arg(big).arg(i / 1000, 2, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0'))
                                    : QStringLiteral("%1/p%2.jpg").arg(big).arg(i, 5, 10, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(name).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    testsupport::MessageRecorder recorder;
    PicFolder = big;
    const QStringList list = search ? testsupport::searchWhole(big) : testsupport::listWhole();
    QCOMPARE(list.size(), kPictures);
    QVERIFY(recorder.messages.empty());
    // The folders from the last in name order: the first folder's pictures
    // come last, and the very last is its last picture.
    QCOMPARE(list.last(), search ? big + "/f00/p00999.jpg" : big + "/p39999.jpg");
    QCOMPARE(list.first(), search ? big + "/f39/p39000.jpg" : big + "/p00000.jpg");
    QCOMPARE(list.at(39998), search ? big + "/f00/p00998.jpg" : big + "/p39998.jpg");
}

void tst_picturesearch::foundPicturesAreAlwaysTheListsBeginning_data()
{
    QTest::addColumn<bool>("typesUnknown");
    QTest::newRow("entry types from the file system") << false;
    QTest::newRow("no entry types: names looked up several at a time") << true;
}

void tst_picturesearch::foundPicturesAreAlwaysTheListsBeginning()
{
    QFETCH(bool, typesUnknown);
    // A tree of many small folders, some deep, with other files and empty
    // folders between them: what the show has been handed at any moment is
    // the beginning of the whole walk's list, never a picture out of turn.
    const QString top = path("tree");
    int made = 0;
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 6; ++b) {
            const QString folder = QStringLiteral("%1/Y%2/m%3").arg(top).arg(a).arg(b);
            for (int c = 0; c < 9; ++c, ++made)
                touch(QStringLiteral("%1/%2-%3.jpg").arg(folder).arg(QChar('a' + (c * 7) % 9)).arg(c));
            touch(folder + "/notes.txt");
            QDir().mkpath(folder + "/empty");
            if (b == 3) {
                touch(folder + "/deep/deeper/last.gif");
                ++made;
            }
        }
        touch(QStringLiteral("%1/Y%2/own.bmp").arg(top).arg(a));
        ++made;
    }
    pictures::setEntryTypesUnknownForTesting(typesUnknown);
    pictures::SearchFolder(top);
    std::vector<QStringList> seen;
    pictures::Search &walk = pictures::currentSearch();
    while (walk.running()) {
        walk.waitFor(walk.found() + 1);
        seen.push_back(picList());
    }
    pictures::setEntryTypesUnknownForTesting(false);
    const QStringList whole = picList();
    QCOMPARE(whole.size(), made);
    QCOMPARE(whole, testsupport::searchWhole(top));  // a walk gives the same list every time
    for (const QStringList &part : seen)
        QCOMPARE(part, whole.mid(0, part.size()));
    QCOMPARE(whole.first(), top + "/Y9/m5/a-0.jpg");  // "Y9" is last by name, "Y10" and "Y11" before it
    QCOMPARE(whole.last(), top + "/Y0/own.bmp");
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
    QCOMPARE(testsupport::searchWhole(base), QStringList({base + "/open/b.jpg", base + "/a.jpg"}));
    QVERIFY(recorder.messages.empty());
    ::chmod(QFile::encodeName(base + "/locked").constData(), 0755);
}

QTEST_GUILESS_MAIN(tst_picturesearch)
#include "tst_picturesearch.moc"
