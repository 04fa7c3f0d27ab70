/*
 * Tests the free functions that keep a folder's picture list in walk order as pictures join and
 * leave, and the ShowPlace that marks the shown and the next picture. Small helpers build a
 * PictureList from plain paths, read it back as strings and turn a Qt path into the native byte
 * string the functions take. Table-driven cases apply one add or remove, or merge a fresh walk,
 * and then compare both the list and the place with the expected ones. Other tests walk a real
 * temporary tree, time a large merge and measure memory over many changes.
 */
#include "pictures/ListMerge.h"
#include "pictures/PictureWalk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using pictures::PictureList;
using pictures::ShowPlace;

namespace {

// Appends in the order given, with no sorting, so a test can build a list that is out of walk
// order as well as one in it.
PictureList listOf(const QStringList &paths)
{
    PictureList list;
    for (const QString &p : paths)
        list.append(p);
    return list;
}

// Reads the list back through path(i), so comparisons follow the list's own index order.
QStringList paths(const PictureList &list)
{
    QStringList out;
    for (int i = 0; i < list.size(); ++i)
        out << list.path(i);
    return out;
}

// Encodes with QFile::encodeName, the local filesystem encoding, because the list functions take
// std::string paths.
std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// "s" and "n" for the picture on the screen or the one ahead gone.
ShowPlace placeOf(int shown, int next, const QString &gone)
{
    // An empty gone string sets neither flag; "sn" sets both, as the everything-gone row expects.
    return ShowPlace{shown, next, gone.contains('s'), gone.contains('n')};
}

QByteArray describe(const ShowPlace &p)
{
    // Builds a message such as "1(gone) / 0" so QVERIFY2 can show both places when the ==
    // comparison of ShowPlace fails.
    return QByteArray::number(p.shown) + (p.shownGone ? "(gone)" : "") + " / " + QByteArray::number(p.next)
         + (p.nextGone ? "(gone)" : "");
}

}  // namespace

// How the list of a living folder takes its changes while the show runs,
// and how the show's place follows its pictures.
class tst_listmerge : public QObject {
    Q_OBJECT
private slots:
    void theWalksOrder_data();
    void theWalksOrder();
    void aWalkedListIsInThatOrder();
    void changesMoveTheListAndThePlace_data();
    void changesMoveTheListAndThePlace();
    void aFreshWalkKeepsThePlace_data();
    void aFreshWalkKeepsThePlace();
    void manyJoiningAtOnceTakeTheFreshList();
    void aNamedPictureStaysThoughNoWalkFindsIt();
    void anEntryOutOfOrderIsFoundAllTheSame();
    void pathsAreSpelledAsTheWalkSpellsThem_data();
    void pathsAreSpelledAsTheWalkSpellsThem();
    void daysOfComingAndGoingKeepTheListSmall();
};

void tst_listmerge::theWalksOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("aFirst");
    // Each row asks whether a comes before b in the walk: names within a folder without regard to
    // case, subfolders before the folder's own pictures, and subfolders taken from the last name
    // to the first, so /r/b/ precedes /r/a/.
    QTest::newRow("a folder's pictures by name") << "/r/a.jpg" << "/r/b.jpg" << true;
    QTest::newRow("and without regard to case") << "/r/a.jpg" << "/r/B.jpg" << true;
    QTest::newRow("the later name after") << "/r/b.jpg" << "/r/a.jpg" << false;
    QTest::newRow("subfolders from the last by name") << "/r/b/x.jpg" << "/r/a/x.jpg" << true;
    QTest::newRow("a subfolder before the folder's own") << "/r/a/x.jpg" << "/r/z.jpg" << true;
    QTest::newRow("own pictures after every subfolder") << "/r/a.jpg" << "/r/z/a.jpg" << false;
    QTest::newRow("a folder named as a picture") << "/r/s.jpg/a.jpg" << "/r/s.jpg" << true;
    QTest::newRow("deeper trees whole, in turn") << "/r/b/c/d/x.jpg" << "/r/a/x.jpg" << true;
    // The order is strict: a path is never before itself.
    QTest::newRow("the same path") << "/r/a/x.jpg" << "/r/a/x.jpg" << false;
}

void tst_listmerge::theWalksOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, aFirst);
    QCOMPARE(pictures::walkOrderLess(native(a), native(b)), aFirst);
    // The reverse is checked only for distinct paths, since a strict order gives false both ways
    // for equal ones.
    if (a != b)
        QCOMPARE(pictures::walkOrderLess(native(b), native(a)), !aFirst);
}

void tst_listmerge::aWalkedListIsInThatOrder()
{
    // A real walk over a tree with awkward names: a picture that joins
    // later finds the very place a new walk gives it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Mixed case, a space, a non-ASCII folder, a digit folder and sub.jpg beside the folder sub
    // put the order to the test against names a real walk returns.
    const QStringList files{"b.jpg", "A.jpg", "sub/x.gif", "sub/deep/y.bmp", "Sub2/z.jpg", "sub.jpg",
                            "sub/a b.jpeg", "é/q.jpg", "9/n.jpg"};
    for (const QString &f : files) {
        // mkpath makes the parent folders first; opening for writing then leaves an empty file,
        // and the walk is expected to find every one of them.
        QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(f)).path()));
        QFile out(dir.filePath(f));
        QVERIFY(out.open(QIODevice::WriteOnly));
    }
    PictureList list;
    pictures::PictureWalk walk(dir.path(), true);
    // Takes what the walk has found until finished() reports the end, so the list gathers each
    // batch in the walk's own order.
    while (!walk.finished()) {
        walk.waitForFound();
        walk.takeFound(list);
    }
    QCOMPARE(list.size(), files.size());
    for (int i = 0; i < list.size(); ++i) {
        const std::string p = list.nativePath(i);
        // On a freshly walked list both lookups must return i, which ties the walk's output to the
        // order the lookups rely on.
        QCOMPARE(pictures::walkPlace(list, p), i);
        QCOMPARE(pictures::findPicture(list, p), i);
        // Taken out and added again, it comes back to the same place.
        PictureList copy = listOf(paths(list));
        // A default place suffices: only the list is checked here.
        ShowPlace place;
        QVERIFY(pictures::removePicture(copy, p, place));
        QVERIFY(pictures::addPicture(copy, p, place));
        QCOMPARE(paths(copy), paths(list));
    }
}

void tst_listmerge::changesMoveTheListAndThePlace_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("next");
    QTest::addColumn<QString>("gone");
    QTest::addColumn<QString>("change");  // "+path", "-path" or "-folder/"
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("shownAfter");
    QTest::addColumn<int>("nextAfter");
    QTest::addColumn<QString>("goneAfter");

    // For the first row, b joins at index 1, at or before shown 1, so shown moves from 1 to 2 and
    // next from 2 to 3.
    const QStringList acd{"/f/a.jpg", "/f/c.jpg", "/f/d.jpg"};
    const QStringList abcd{"/f/a.jpg", "/f/b.jpg", "/f/c.jpg", "/f/d.jpg"};
    QTest::newRow("joins before the picture on the screen")
        << acd << 1 << 2 << "" << "+/f/b.jpg" << abcd << 2 << 3 << "";
    // Here b lands after shown 0, so shown stays and only next moves from 1 to 2.
    QTest::newRow("joins between the shown and the next")
        << acd << 0 << 1 << "" << "+/f/b.jpg" << abcd << 0 << 2 << "";
    QTest::newRow("joins after both") << QStringList{"/f/a.jpg", "/f/b.jpg"} << 0 << 1 << ""
                                      << "+/f/c.jpg" << QStringList{"/f/a.jpg", "/f/b.jpg", "/f/c.jpg"} << 0 << 1
                                      << "";
    QTest::newRow("joins at the very beginning") << acd << 0 << 1 << "" << "+/f/0.jpg"
                                                 << QStringList{"/f/0.jpg", "/f/a.jpg", "/f/c.jpg", "/f/d.jpg"} << 1
                                                 << 2 << "";
    // A duplicate add leaves list and place alone, and addPicture returns false because before
    // equals after.
    QTest::newRow("a picture the list holds joins once") << abcd << 1 << 2 << "" << "+/f/b.jpg" << abcd << 1 << 2
                                                         << "";
    // A next of -1 stays -1 while shown shifts from 0 to 1, so "start from the beginning" is not
    // turned into an index.
    QTest::newRow("\"from the beginning\" stays so") << acd << 0 << -1 << "" << "+/f/0.jpg"
                                                     << QStringList{"/f/0.jpg", "/f/a.jpg", "/f/c.jpg", "/f/d.jpg"}
                                                     << 1 << -1 << "";
    QTest::newRow("leaves before the picture on the screen")
        << abcd << 2 << 3 << "" << "-/f/b.jpg" << acd << 1 << 2 << "";
    // When the shown picture leaves, shown falls back to the one before it, 1 to 0, with its gone
    // flag set, so the spot stays between a and c.
    QTest::newRow("the picture on the screen leaves")
        << abcd << 1 << 2 << "" << "-/f/b.jpg" << acd << 0 << 1 << "s";
    // With nothing before it, shown becomes -1 with the gone flag, and next moves from 1 to 0.
    QTest::newRow("the first picture, on the screen, leaves")
        << abcd << 0 << 1 << "" << "-/f/a.jpg" << QStringList{"/f/b.jpg", "/f/c.jpg", "/f/d.jpg"} << -1 << 0 << "s";
    // Next moves from 1 to 0, the picture before the gap, with nextGone set, so the picture after
    // the gap, c, comes next.
    QTest::newRow("the picture ahead leaves: the one after it comes")
        << abcd << 0 << 1 << "" << "-/f/b.jpg" << acd << 0 << 0 << "n";
    QTest::newRow("leaves after both") << abcd << 0 << 1 << "" << "-/f/d.jpg"
                                       << QStringList{"/f/a.jpg", "/f/b.jpg", "/f/c.jpg"} << 0 << 1 << "";
    QTest::newRow("a picture the list does not hold") << acd << 1 << 2 << "" << "-/f/b.jpg" << acd << 1 << 2 << "";
    // A gone shown at 0 sits after a; when a leaves too, shown falls to -1, keeps its flag, and
    // next goes 1 to 0.
    QTest::newRow("another leaves after the shown one left")
        << acd << 0 << 1 << "s" << "-/f/a.jpg" << QStringList{"/f/c.jpg", "/f/d.jpg"} << -1 << 0 << "s";
    // b lands at 1, after shown 0, so shown keeps 0 and its gone flag while next moves from 1 to
    // 2.
    QTest::newRow("joins at the spot a picture left")
        << acd << 0 << 1 << "s" << "+/f/b.jpg" << abcd << 0 << 2 << "s";

    // Listed in walk order: s2 before s since subfolders run from the last name, t before c.jpg
    // inside s, and x.jpg last.
    const QStringList tree{"/r/s2/a.jpg", "/r/s/t/b.jpg", "/r/s/c.jpg", "/r/x.jpg"};
    // Removing /r/s/ takes b and c, two pictures; shown 1 was among them, so it falls to a at 0
    // with the gone flag, and next 3 becomes 1.
    QTest::newRow("a folder leaves with its subfolders")
        << tree << 1 << 3 << "" << "-/r/s/" << QStringList{"/r/s2/a.jpg", "/r/x.jpg"} << 0 << 1 << "s";
    // s2 holds only a, the next picture at 0, so next becomes -1 with nextGone while shown 3
    // shifts to 2.
    QTest::newRow("a folder leaves from before the place")
        << tree << 3 << 0 << "" << "-/r/s2/" << QStringList{"/r/s/t/b.jpg", "/r/s/c.jpg", "/r/x.jpg"} << 2 << -1
        << "n";
    QTest::newRow("a folder the list does not hold") << tree << 1 << 2 << "" << "-/r/q/" << tree << 1 << 2 << "";
    // u sorts after t, and subfolders run from the last name, so n.jpg lands at index 1 and pushes
    // shown 2 to 3 and next 3 to 4.
    QTest::newRow("a new subfolder's picture, at its place")
        << tree << 2 << 3 << "" << "+/r/s/u/n.jpg"
        << QStringList{"/r/s2/a.jpg", "/r/s/u/n.jpg", "/r/s/t/b.jpg", "/r/s/c.jpg", "/r/x.jpg"} << 3 << 4 << "";
}

void tst_listmerge::changesMoveTheListAndThePlace()
{
    QFETCH(QStringList, before);
    QFETCH(int, shown);
    QFETCH(int, next);
    QFETCH(QString, gone);
    QFETCH(QString, change);
    QFETCH(QStringList, after);
    QFETCH(int, shownAfter);
    QFETCH(int, nextAfter);
    QFETCH(QString, goneAfter);

    PictureList list = listOf(before);
    ShowPlace place = placeOf(shown, next, gone);
    // Drops the leading sign; for a folder the trailing slash is cut at the call, so removeFolder
    // gets the folder path alone.
    const std::string path = native(change.mid(1));
    // addPicture and removePicture report whether the list changed, so the expected value is
    // before != after; removeFolder reports how many pictures it removed.
    if (change.startsWith('+'))
        QCOMPARE(pictures::addPicture(list, path, place), before != after);
    else if (change.endsWith('/'))
        QCOMPARE(pictures::removeFolder(list, path.substr(0, path.size() - 1), place), before.size() - after.size());
    else
        QCOMPARE(pictures::removePicture(list, path, place), before != after);
    QCOMPARE(paths(list), after);
    const ShowPlace expected = placeOf(shownAfter, nextAfter, goneAfter);
    QVERIFY2(place == expected, describe(place) + " instead of " + describe(expected));
}

void tst_listmerge::aFreshWalkKeepsThePlace_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("next");
    QTest::addColumn<QString>("gone");
    QTest::addColumn<QStringList>("fresh");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("shownAfter");
    QTest::addColumn<int>("nextAfter");
    QTest::addColumn<QString>("goneAfter");

    const QStringList abcd{"/f/a.jpg", "/f/b.jpg", "/f/c.jpg", "/f/d.jpg"};
    QTest::newRow("nothing changed") << abcd << 1 << 2 << "" << abcd << abcd << 1 << 2 << "";
    // Two pictures ahead of the place shift shown 1 to 3 and next 2 to 4.
    QTest::newRow("pictures joined before") << abcd << 1 << 2 << ""
                                            << QStringList{"/f/0.jpg", "/f/1.jpg", "/f/a.jpg", "/f/b.jpg",
                                                           "/f/c.jpg", "/f/d.jpg"}
                                            << QStringList{"/f/0.jpg", "/f/1.jpg", "/f/a.jpg", "/f/b.jpg",
                                                           "/f/c.jpg", "/f/d.jpg"}
                                            << 3 << 4 << "";
    QTest::newRow("the picture on the screen is gone")
        << abcd << 1 << 2 << "" << QStringList{"/f/a.jpg", "/f/c.jpg", "/f/d.jpg"}
        << QStringList{"/f/a.jpg", "/f/c.jpg", "/f/d.jpg"} << 0 << 1 << "s";
    // c, the next picture, is gone, so next points at b, 2 to 1, with nextGone.
    QTest::newRow("the picture ahead is gone")
        << abcd << 1 << 2 << "" << QStringList{"/f/a.jpg", "/f/b.jpg", "/f/d.jpg"}
        << QStringList{"/f/a.jpg", "/f/b.jpg", "/f/d.jpg"} << 1 << 1 << "n";
    // The gone spot after a stays after a when 0.jpg joins ahead, so shown goes 0 to 1 with the
    // flag still set.
    QTest::newRow("a gone picture's spot stays after the one before it")
        << QStringList{"/f/a.jpg", "/f/c.jpg"} << 0 << 1 << "s" << QStringList{"/f/0.jpg", "/f/a.jpg", "/f/c.jpg"}
        << QStringList{"/f/0.jpg", "/f/a.jpg", "/f/c.jpg"} << 1 << 2 << "s";
    // d before c is the order a deletion leaves; with the same pictures in the fresh walk that
    // order is kept, not re-sorted.
    QTest::newRow("a deletion's order is kept")
        << QStringList{"/f/a.jpg", "/f/d.jpg", "/f/c.jpg"} << 1 << 2 << "" << QStringList{"/f/a.jpg", "/f/c.jpg", "/f/d.jpg"}
        << QStringList{"/f/a.jpg", "/f/d.jpg", "/f/c.jpg"} << 1 << 2 << "";
    // bb joins before c, so shown c moves 2 to 3; d, the next, is gone, so next points at c, 3,
    // with nextGone.
    QTest::newRow("one joins and one leaves")
        << abcd << 2 << 3 << "" << QStringList{"/f/a.jpg", "/f/b.jpg", "/f/bb.jpg", "/f/c.jpg"}
        << QStringList{"/f/a.jpg", "/f/b.jpg", "/f/bb.jpg", "/f/c.jpg"} << 3 << 3 << "n";
    // With the list empty, both indexes become -1 and both flags are set.
    QTest::newRow("everything gone") << abcd << 2 << 3 << "" << QStringList{} << QStringList{} << -1 << -1 << "sn";
}

void tst_listmerge::aFreshWalkKeepsThePlace()
{
    QFETCH(QStringList, before);
    QFETCH(int, shown);
    QFETCH(int, next);
    QFETCH(QString, gone);
    QFETCH(QStringList, fresh);
    QFETCH(QStringList, after);
    QFETCH(int, shownAfter);
    QFETCH(int, nextAfter);
    QFETCH(QString, goneAfter);

    PictureList list = listOf(before);
    ShowPlace place = placeOf(shown, next, gone);
    // Changes list and place in place, taking the fresh walk as the pictures that now exist.
    pictures::mergeWalk(list, listOf(fresh), place);
    QCOMPARE(paths(list), after);
    const ShowPlace expected = placeOf(shownAfter, nextAfter, goneAfter);
    QVERIFY2(place == expected, describe(place) + " instead of " + describe(expected));
}

void tst_listmerge::manyJoiningAtOnceTakeTheFreshList()
{
    // A share back after a long absence: thousands join a large list at
    // once. The fresh list is taken whole, in the walk's order, and the
    // place follows its picture into it.
    QStringList before, fresh;
    // Every tenth of the 30000 pictures is missing from the old list: 27000 held, 3000 join.
    for (int i = 0; i < 30000; ++i) {
        const QString path = QStringLiteral("/f/%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        fresh << path;
        if (i % 10 != 0)
            before << path;
    }
    PictureList list = listOf(before);
    // Moves the last entry, 029999, into slot 0 in place of the first, so the old list is out of
    // order before the merge.
    list.replaceByLast(0);  // a deletion's order, which the fresh list does not keep
    // Shown is found by path because the moved entry shifts indexes; next is the picture at index
    // 5, remembered by path just below.
    ShowPlace place{list.indexOf(QStringLiteral("/f/015001.jpg")), 5, false, false};
    const QString next = list.path(5);
    QElapsedTimer t;
    t.start();
    pictures::mergeWalk(list, listOf(fresh), place);
    // The merge must finish within five seconds at this size; the elapsed milliseconds are printed
    // on failure.
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    // The tail is where 029999 belongs, so comparing the last ten shows the moved entry went back
    // to its walk place.
    QCOMPARE(paths(list).mid(29990), fresh.mid(29990));
    QCOMPARE(list.size(), fresh.size());
    // Both are checked by the picture they hold, since indexes shift as 3000 pictures join.
    QCOMPARE(list.path(place.shown), QStringLiteral("/f/015001.jpg"));
    QCOMPARE(list.path(place.next), next);
}

void tst_listmerge::aNamedPictureStaysThoughNoWalkFindsIt()
{
    // The user named a hidden picture to start at: the walk leaves it out,
    // the list keeps it; another picture gone leaves as always.
    PictureList list = listOf({"/f/a.jpg", "/f/b.jpg", "/f/.named.jpg"});
    // Shown 2 is the named picture and next 0 is a.
    ShowPlace place{2, 0, false, false};
    // The last argument names the picture the merge keeps though the fresh walk lacks it; b is
    // neither found nor named, so it leaves and shown moves from 2 to 1.
    pictures::mergeWalk(list, listOf({"/f/a.jpg"}), place, "/f/.named.jpg");
    QCOMPARE(paths(list), (QStringList{"/f/a.jpg", "/f/.named.jpg"}));
    // Neither flag is set: the shown picture still exists and next at a is untouched.
    QVERIFY(place == (ShowPlace{1, 0, false, false}));
}

void tst_listmerge::anEntryOutOfOrderIsFoundAllTheSame()
{
    // A deletion moves the last entry into its gap.
    PictureList list = listOf({"/f/a.jpg", "/f/b.jpg", "/f/c.jpg", "/f/d.jpg"});
    // The list is now a, d, c: d sits where b was, out of walk order.
    list.replaceByLast(1);
    // findPicture must still find d at 1, so the lookup cannot assume a sorted list.
    QCOMPARE(pictures::findPicture(list, "/f/d.jpg"), 1);
    ShowPlace place{0, 1, false, false};
    // Next was d at 1; removing it leaves a, c and sets nextGone.
    QVERIFY(pictures::removePicture(list, "/f/d.jpg", place));
    QCOMPARE(paths(list), (QStringList{"/f/a.jpg", "/f/c.jpg"}));
    QVERIFY(place.nextGone);
    // c is held, so a second add of it returns false.
    QVERIFY(!pictures::addPicture(list, "/f/c.jpg", place));
}

void tst_listmerge::pathsAreSpelledAsTheWalkSpellsThem_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QString>("path");
    // Rows hold the spelling folder + "/" + name, except the root walked with subfolders, which
    // gives a single slash.
    QTest::newRow("a folder") << "/p/q" << true << "/p/q/n.jpg";
    QTest::newRow("the root with its subfolders") << "/" << true << "/n.jpg";
    // The root walked alone keeps the double slash, and entryPath must give that same spelling.
    QTest::newRow("the root alone") << "/" << false << "//n.jpg";
    QTest::newRow("a folder alone") << "/p" << false << "/p/n.jpg";
}

void tst_listmerge::pathsAreSpelledAsTheWalkSpellsThem()
{
    QFETCH(QString, folder);
    QFETCH(bool, subfolders);
    QFETCH(QString, path);
    QCOMPARE(QString::fromStdString(pictures::entryPath(native(folder), "n.jpg", subfolders)), path);
}

void tst_listmerge::daysOfComingAndGoingKeepTheListSmall()
{
    // A frame that runs for weeks: a picture in and one out every few
    // seconds, in several folders. The list keeps each folder once and
    // gives back the names of the pictures that left.
    PictureList list;
    ShowPlace place{0, 1, false, false};
    // Thirty pictures in /r/base make a fixed base before memory is measured.
    for (int i = 0; i < 30; ++i)
        pictures::addPicture(list, "/r/base/" + std::to_string(1000 + i) + ".jpg", place);
    const size_t start = list.memoryBytes();
    // Each of the 300000 rounds adds and removes one unique long name, spread over seven folders;
    // both calls must succeed every time.
    for (int i = 0; i < 300000; ++i) {
        const std::string path = "/r/" + std::to_string(i % 7) + "/photo-" + std::to_string(i) + "-long-name.jpg";
        QVERIFY(pictures::addPicture(list, path, place));
        QVERIFY(pictures::removePicture(list, path, place));
    }
    // Only the 30 base pictures remain.
    QCOMPARE(list.size(), 30);
    // Memory may grow by less than 3 MiB (3 << 20 bytes) over the start, though 300000 distinct
    // names passed through, so names of pictures that left must be given back.
    QVERIFY2(list.memoryBytes() < start + (3u << 20), QByteArray::number(qulonglong(list.memoryBytes())));
}

QTEST_GUILESS_MAIN(tst_listmerge)
#include "tst_listmerge.moc"
