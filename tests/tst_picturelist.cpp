/*
 * Checks pictures::PictureList, which takes paths one at a time through append or a folder at a
 * time through appendFolder (a folder prefix, a buffer of NUL-terminated names and the offsets of
 * the names to keep), and is then edited by insert, remove and replaceByLast while read back by
 * path, operator[], indexOf and size. Each list test reads the list back through the paths helper
 * and compares it with a QStringList, so what is checked is what path reports, not how entries are
 * held. Two further tests check that sortNames and lessNativeName agree on order, and that a
 * million entries stay under 40 bytes each by memoryBytes.
 */
#include "pictures/Lister.h"
#include "pictures/PictureList.h"

#include <QTest>
#include <algorithm>
#include <string>

using pictures::PictureList;

namespace {

// Reads indices 0 to size() - 1 through path(), so one comparison covers every entry's full
// spelling in list order.
QStringList paths(const PictureList &list)
{
    QStringList out;
    for (int i = 0; i < list.size(); ++i)
        out << list.path(i);
    return out;
}

}  // namespace

// The picture list: paths kept folder by folder and name by name, and
// changed anywhere while the show runs.
class tst_picturelist : public QObject {
    Q_OBJECT
private slots:
    void keepsEachPathAsGiven_data();
    void keepsEachPathAsGiven();
    void folderBatchesKeepTheirOrder();
    void changesAnywhere();
    void findsAPathByItsSpelling();
    void nativeNamesSortAsTheirStrings_data();
    void nativeNamesSortAsTheirStrings();
    void aMillionPicturesStaySmall();
};

void tst_picturelist::keepsEachPathAsGiven_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::newRow("one folder") << QStringList{"/home/a/p1.jpg", "/home/a/p2.JPG"};
    QTest::newRow("folders in turn and back") << QStringList{"/a/x.jpg", "/b/y.bmp", "/a/z.gif"};
    QTest::newRow("after the root, once and twice")
        << QStringList{"/a.jpg", "//b.jpg", "/c/d.jpg"};
    QTest::newRow("names beyond ASCII, blanks and commas")
        << QStringList{QStringLiteral("/m\u00e9dia/\u5199\u771f 1.jpg"), "/p/a, b.jpg", "/p/\u00c9t\u00e9.gif"};
    QTest::newRow("a name without a folder") << QStringList{"loose.jpg"};
}

void tst_picturelist::keepsEachPathAsGiven()
{
    QFETCH(QStringList, given);
    PictureList list;
    for (const QString &p : given)
        list.append(p);
    QCOMPARE(paths(list), given);
    // operator[] must give the same string as path(0).
    QCOMPARE(list[0], given.first());
    // Past either end there is no picture.
    QCOMPARE(list.path(-1), QString());
    // path(size()) is one past the end, as path(-1) is before the start; both give a null QString.
    QCOMPARE(list.path(list.size()), QString());
    list.clear();
    QVERIFY(list.isEmpty());
    // After clear() the former first index is out of range too.
    QCOMPARE(list.path(0), QString());
}

void tst_picturelist::folderBatchesKeepTheirOrder()
{
    // As a walk hands them over: a folder's names, in the order given.
    const std::string names = std::string("b.jpg\0a.jpg\0skipped.txt\0c.gif\0", 30);
    PictureList list;
    list.append(QStringLiteral("/first/one.jpg"));
    // The buffer is built with an explicit length of 30 because its embedded NULs would end a
    // C-string copy after b.jpg. Its names start at 0 (b.jpg), 6 (a.jpg), 12 (skipped.txt) and 24
    // (c.gif); offsets {6, 0, 24} keep a.jpg, b.jpg and c.gif in that order and leave skipped.txt
    // out.
    list.appendFolder("/pics/", names, {6, 0, 24});
    // An empty offsets list adds nothing, though the buffer holds names.
    list.appendFolder("//", names, {});
    // Offset 0 under the prefix "//" gives "//b.jpg": the prefix and the name are joined as given.
    list.appendFolder("//", names, {0});
    QCOMPARE(paths(list), QStringList({"/first/one.jpg", "/pics/a.jpg", "/pics/b.jpg", "/pics/c.gif", "//b.jpg"}));
}

void tst_picturelist::changesAnywhere()
{
    PictureList list;
    for (const char *p : {"/f/0.jpg", "/f/1.jpg", "/f/2.jpg", "/f/3.jpg"})
        list.append(QString::fromLatin1(p));
    // Trace: [0, 1, 2, 3] becomes [new-first, 0, 1, 2, 3]; index 3 then puts 1b before 2, index
    // size() appends last, and index 99, past the end, is ignored.
    list.insert(0, QStringLiteral("/g/new-first.jpg"));
    list.insert(3, QStringLiteral("/f/1b.jpg"));
    list.insert(list.size(), QStringLiteral("/h/last.jpg"));
    list.insert(99, QStringLiteral("/never.jpg"));
    QCOMPARE(paths(list), QStringList({"/g/new-first.jpg", "/f/0.jpg", "/f/1.jpg", "/f/1b.jpg", "/f/2.jpg",
                                       "/f/3.jpg", "/h/last.jpg"}));
    // remove(1) drops /f/0.jpg and remove(size() - 1) drops /h/last.jpg; indices -1 and size() are
    // out of range and change nothing.
    list.remove(1);
    list.remove(list.size() - 1);
    list.remove(-1);
    list.remove(list.size());
    QCOMPARE(paths(list), QStringList({"/g/new-first.jpg", "/f/1.jpg", "/f/1b.jpg", "/f/2.jpg", "/f/3.jpg"}));
    // replaceByLast(1) overwrites index 1 (/f/1.jpg) with the last entry (/f/3.jpg) and drops the
    // last slot, so the moved entry does not keep its place.
    list.replaceByLast(1);
    QCOMPARE(paths(list), QStringList({"/g/new-first.jpg", "/f/3.jpg", "/f/1b.jpg", "/f/2.jpg"}));
    // On the last index itself it only removes that entry.
    list.replaceByLast(list.size() - 1);
    QCOMPARE(paths(list), QStringList({"/g/new-first.jpg", "/f/3.jpg", "/f/1b.jpg"}));
}

void tst_picturelist::findsAPathByItsSpelling()
{
    PictureList list;
    for (const char *p : {"/a/x.jpg", "/b/x.jpg", "//x.jpg", "/b/X.jpg"})
        list.append(QString::fromLatin1(p));
    // Matching is by exact spelling: case counts (x against X), "/x.jpg" does not match "//x.jpg",
    // and a miss gives -1.
    QCOMPARE(list.indexOf(QStringLiteral("/b/x.jpg")), 1);
    QCOMPARE(list.indexOf(QStringLiteral("/b/X.jpg")), 3);
    QCOMPARE(list.indexOf(QStringLiteral("//x.jpg")), 2);
    QCOMPARE(list.indexOf(QStringLiteral("/x.jpg")), -1);
    QCOMPARE(list.indexOf(QStringLiteral("/c/x.jpg")), -1);
}

void tst_picturelist::nativeNamesSortAsTheirStrings_data()
{
    QTest::addColumn<QStringList>("names");
    // Each row holds names in no order; only the agreement of the two sorts is checked, never a
    // fixed expected order.
    QTest::newRow("case folded, then exact") << QStringList{"b.jpg", "A.jpg", "a.jpg", "B.jpg", "a1.jpg", "a.JPG"};
    QTest::newRow("shorter first") << QStringList{"ab.jpg", "a.jpg", "abc", "ab"};
    QTest::newRow("beyond ASCII")
        << QStringList{QStringLiteral("\u00e9t\u00e9.jpg"), QStringLiteral("\u00c9t\u00e9.jpg"), "ete.jpg",
                       QStringLiteral("z\u00fcrich.jpg"), "zurich.jpg", "Zz.jpg", QStringLiteral("\u5199\u771f.jpg")};
    QTest::newRow("digits and punctuation") << QStringList{"10.jpg", "9.jpg", "_a.jpg", "-b.jpg", "~c.jpg"};
}

void tst_picturelist::nativeNamesSortAsTheirStrings()
{
    // The walk sorts the names as the file system holds them; the folder
    // chooser's lists sort them as strings: both orders are one.
    QFETCH(QStringList, names);
    // sortNames sorts the QStrings in place; names keeps the row's order for the native side.
    QStringList asStrings = names;
    pictures::sortNames(asStrings);
    std::vector<std::string> native;
    for (const QString &n : names)
        native.push_back(n.toUtf8().toStdString());
    std::sort(native.begin(), native.end(), pictures::lessNativeName);
    QStringList asNative;
    for (const std::string &n : native)
        asNative << QString::fromStdString(n);
    // Both orders, brought back to QString, must be the same list.
    QCOMPARE(asNative, asStrings);
}

void tst_picturelist::aMillionPicturesStaySmall()
{
    // A library of a million pictures in ten thousand folders, as a walk
    // hands it over: each folder and each name kept once.
    PictureList list;
    // 100 names, each followed by a NUL, with their start offsets: IMG_20241000.jpg is 16
    // characters plus the NUL, so offsets run 0, 17, 34 and so on.
    std::string names;
    std::vector<uint32_t> offsets;
    for (int i = 0; i < 100; ++i) {
        offsets.push_back(uint32_t(names.size()));
        names += "IMG_2024" + std::to_string(1000 + i) + ".jpg";
        names += '\0';
    }
    // 10000 folders of 100 names each give 1,000,000 entries; the year part is 2000 + f / 500, so
    // folder 9999 lands under 2019.
    for (int f = 0; f < 10000; ++f)
        list.appendFolder("/home/someone/Pictures/" + std::to_string(2000 + f / 500) + "/" + std::to_string(f) + "/",
                          names, offsets);
    QCOMPARE(list.size(), 1000000);
    // Index 999999 is folder 9999's last name, i = 99, so 1000 + 99 gives IMG_20241099.jpg.
    QCOMPARE(list.path(999999), QStringLiteral("/home/someone/Pictures/2019/9999/IMG_20241099.jpg"));
    // A QString per path would take over 130 bytes a picture; here it is
    // the name and a small record, under 40 bytes.
    QVERIFY2(list.memoryBytes() < 40u * 1000000u, qPrintable(QString::number(list.memoryBytes())));
}

// No application object is made; these tests need none.
QTEST_APPLESS_MAIN(tst_picturelist)
#include "tst_picturelist.moc"
