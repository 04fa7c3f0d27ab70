/*
 * Tests nextIndex, which picks the next picture from a counter and a list size in folder order, or
 * from a number r in [0, 1) at random, and firstUsableIndex, which steps past entries a callback
 * marks as left out. Folder-order rows cover wrap-around, the -1 start, a counter beyond a shrunk
 * list and values past 16 bits. Random rows pin how r maps to an index and check that the spread
 * is even. Left-out rows check wrap-around, the result when every entry is left out, and that each
 * entry is asked once at most.
 */
#include "platform/ErrorTable.h"
#include "show/NextIndex.h"

#include <QTest>
#include <cmath>
#include <vector>

// Which picture comes next, in folder order and at random.
class tst_nextindex : public QObject {
    Q_OBJECT
private slots:
    void folderOrder_data();
    void folderOrder();
    void randomStaysInList_data();
    void randomStaysInList();
    void randomIsUniform_data();
    void randomIsUniform();
    void leftOutEntriesArePassedOver_data();
    void leftOutEntriesArePassedOver();
};

void tst_nextindex::folderOrder_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("error");
    QTest::newRow("middle") << 3 << 5 << 4 << 0;
    // The counter is the current index: 4 of 5 is the last, so the next wraps to 0.
    QTest::newRow("last wraps") << 4 << 5 << 0 << 0;
    QTest::newRow("-1 starts the list") << -1 << 5 << 0 << 0;
    // A counter of 9 with 5 pictures gives 0, not an index outside the list.
    QTest::newRow("beyond a shrunk list") << 9 << 5 << 0 << 0;
    QTest::newRow("one picture") << 0 << 1 << 0 << 0;
    QTest::newRow("empty list") << 0 << 0 << 0 << 0;
    // -5 gives -4: a counter below -1 is just incremented, not wrapped.
    QTest::newRow("below -1 stays negative") << -5 << 5 << -4 << 0;
    // 32767 + 1 must come out as 32768, so the index is not held to a signed 16-bit range.
    QTest::newRow("past 16 bits") << 32767 << 40000 << 32768 << 0;
    QTest::newRow("a library's last wraps") << 999999 << 1000000 << 0 << 0;
    // Adding one to 2147483647 would overflow int, yet the result must be 0.
    QTest::newRow("the largest place a file can hold wraps") << 2147483647 << 40000 << 0 << 0;
}

void tst_nextindex::folderOrder()
{
    QFETCH(int, counter);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(int, error);
    // random is false, so r is fixed at 0.5 for every row.
    const NextIndexResult r = nextIndex(counter, count, false, 0.5);
    QCOMPARE(int(r.index), index);
    QCOMPARE(r.error, error);
}

void tst_nextindex::randomStaysInList_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("r");
    QTest::addColumn<int>("index");
    QTest::newRow("r 0") << 3 << 0.0 << 0;
    QTest::newRow("r just below 1") << 3 << 0.9999999999 << 2;
    QTest::newRow("r one third") << 3 << 0.34 << 1;
    // Where rounding to the nearest index would give the next one up.
    QTest::newRow("r 0.3 is still the first") << 3 << 0.3 << 0;
    QTest::newRow("r 0.6 is still the second") << 3 << 0.6 << 1;
    // Values a hair below 1/3 and 2/3 must still give 0 and 1 while exactly 2/3 gives 2, so r ×
    // count is cut down to the integer below it, as in 0.3 × 3 = 0.9 giving 0.
    QTest::newRow("r just below one third") << 3 << std::nextafter(1.0 / 3, 0.0) << 0;
    QTest::newRow("r just below two thirds") << 3 << std::nextafter(2.0 / 3, 0.0) << 1;
    QTest::newRow("r two thirds") << 3 << 2.0 / 3 << 2;
    QTest::newRow("r 0.95 of 10") << 10 << 0.95 << 9;
    QTest::newRow("one picture") << 1 << 0.99 << 0;
    // An empty list at random gives 0 with no error, as folder order does.
    QTest::newRow("empty list") << 0 << 0.7 << 0;
    QTest::newRow("32,767") << 32767 << 0.99999999999 << 32766;
    QTest::newRow("a million") << 1000000 << 0.9999999999 << 999999;
    QTest::newRow("a million, the middle") << 1000000 << 0.5 << 500000;
}

void tst_nextindex::randomStaysInList()
{
    QFETCH(int, count);
    QFETCH(double, r);
    QFETCH(int, index);
    // The counter plays no part at random.
    for (int counter : {-1, 0, 7}) {
        const NextIndexResult res = nextIndex(counter, count, true, r);
        QCOMPARE(int(res.index), index);
        QCOMPARE(res.error, 0);
    }
}

void tst_nextindex::randomIsUniform_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("2") << 2;
    QTest::newRow("3") << 3;
    QTest::newRow("7") << 7;
    QTest::newRow("32,767") << 32767;
    QTest::newRow("100,000") << 100000;
}

void tst_nextindex::randomIsUniform()
{
    // r spread evenly over [0, 1): every index, the first and the last
    // included, takes exactly the same share of it.
    QFETCH(int, count);
    // count × 16 midpoints (k + 0.5) / steps split [0, 1) into equal cells; for count 2 that is 32
    // values from 1/64 to 63/64, 16 landing on each index.
    const int perIndex = 16;
    const int steps = count * perIndex;
    std::vector<int> hits(size_t(count), 0);
    for (int k = 0; k < steps; ++k) {
        const NextIndexResult res = nextIndex(0, count, true, (k + 0.5) / steps);
        // The range check comes before the hit is counted, so a stray index fails the test instead
        // of writing past hits.
        QVERIFY(res.index >= 0 && res.index < count);
        ++hits[size_t(res.index)];
    }
    for (int i = 0; i < count; ++i)
        QVERIFY2(hits[size_t(i)] == perIndex, qPrintable(QStringLiteral("index %1 came %2 times, not %3")
                                                              .arg(i)
                                                              .arg(hits[size_t(i)])
                                                              .arg(perIndex)));
}

void tst_nextindex::leftOutEntriesArePassedOver_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("leftOut");
    QTest::addColumn<int>("usable");
    QTest::newRow("none left out") << 2 << 5 << QList<int>{} << 2;
    QTest::newRow("the one after") << 2 << 5 << QList<int>{2} << 3;
    QTest::newRow("several in a row") << 2 << 5 << QList<int>{2, 3} << 4;
    // From 3, with 3 and 4 left out, the search wraps past the end to 0.
    QTest::newRow("round past the end") << 3 << 5 << QList<int>{3, 4} << 0;
    // Only 2 is usable, reached after 3, 4, 0 and 1.
    QTest::newRow("round to the one before") << 3 << 5 << QList<int>{0, 1, 3, 4} << 2;
    // -1 means no entry is usable.
    QTest::newRow("every entry") << 1 << 3 << QList<int>{0, 1, 2} << -1;
    QTest::newRow("one picture, left out") << 0 << 1 << QList<int>{0} << -1;
    // An empty list still treats slot 0 as an entry to ask about.
    QTest::newRow("empty list, slot 0 usable") << 0 << 0 << QList<int>{} << 0;
    QTest::newRow("empty list, slot 0 left out") << 0 << 0 << QList<int>{0} << -1;
    // An index at or past count is returned as it is, with no entries passed over.
    QTest::newRow("beyond the list, for the load to tell") << 7 << 5 << QList<int>{} << 7;
    QTest::newRow("just past the list, for the load to tell") << 5 << 5 << QList<int>{0} << 5;
}

void tst_nextindex::leftOutEntriesArePassedOver()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QList<int>, leftOut);
    QFETCH(int, usable);
    QList<int> asked;
    // The callback returns true for a left-out entry and records every index it is asked about.
    const int got = firstUsableIndex(index, count, [&](int i) {
        asked << i;
        return leftOut.contains(i);
    });
    QCOMPARE(int(got), usable);
    // Each entry is looked at once at most, and only entries of the list.
    for (int i : asked)
        QVERIFY(i >= 0 && i < qMax(count, 1));
    // A set of the asked indexes with as many members as the list proves that no index was asked
    // twice, so the search stops after one round.
    QCOMPARE(QSet<int>(asked.begin(), asked.end()).size(), asked.size());
}

QTEST_APPLESS_MAIN(tst_nextindex)
#include "tst_nextindex.moc"
