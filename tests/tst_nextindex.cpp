#include "platform/ErrorTable.h"
#include "show/NextIndex.h"

#include <QTest>

// Which picture comes next, in folder order and at random.
class tst_nextindex : public QObject {
    Q_OBJECT
private slots:
    void folderOrder_data();
    void folderOrder();
    void randomStaysInList_data();
    void randomStaysInList();
};

void tst_nextindex::folderOrder_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("error");
    QTest::newRow("middle") << 3 << 5 << 4 << 0;
    QTest::newRow("last wraps") << 4 << 5 << 0 << 0;
    QTest::newRow("-1 starts the list") << -1 << 5 << 0 << 0;
    QTest::newRow("beyond a shrunk list") << 9 << 5 << 0 << 0;
    QTest::newRow("one picture") << 0 << 1 << 0 << 0;
    QTest::newRow("empty list") << 0 << 0 << 0 << 0;
    QTest::newRow("below -1 stays negative") << -5 << 5 << -4 << 0;
    QTest::newRow("16-bit overflow") << 32767 << 32767 << 0 << int(platform::ErrOverflow);
    QTest::newRow("full list wraps") << 32766 << 32767 << 0 << 0;
}

void tst_nextindex::folderOrder()
{
    QFETCH(int, counter);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(int, error);
    const NextIndexResult r = nextIndex(int16_t(counter), int16_t(count), false, 0.5);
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
    QTest::newRow("one picture") << 1 << 0.99 << 0;
    QTest::newRow("empty list") << 0 << 0.7 << 0;
    QTest::newRow("largest list") << 32767 << 0.99999999999 << 32766;
}

void tst_nextindex::randomStaysInList()
{
    QFETCH(int, count);
    QFETCH(double, r);
    QFETCH(int, index);
    // The counter plays no part at random.
    for (int counter : {-1, 0, 7}) {
        const NextIndexResult res = nextIndex(int16_t(counter), int16_t(count), true, r);
        QCOMPARE(int(res.index), index);
        QCOMPARE(res.error, 0);
    }
}

QTEST_APPLESS_MAIN(tst_nextindex)
#include "tst_nextindex.moc"
