/*
 * Checks where placePicturePixels puts a picture on a 1024 x 768 pixel screen, and how toPixelRect
 * rounds that result to whole pixels. Each data function gives a picture size, plus a zoom flag
 * for placement, and the expected rectangle. Both test functions build the same screen in twips.
 * Without zoom, a picture that fits keeps its size and is centred, while a larger one shrinks to
 * fit and keeps its ratio. With zoom, it grows until one side fills the screen.
 */
#include "show/Placement.h"

#include <QTest>

// Where a picture lands on a 1024 x 768 screen at 15 twips a pixel.
class tst_placement : public QObject {
    Q_OBJECT
private slots:
    void placesPicture_data();
    void placesPicture();
    void roundsToWholePixels_data();
    void roundsToWholePixels();
};

void tst_placement::placesPicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("small, natural size, centred") << QSize(640, 480) << false << QRectF(192, 144, 640, 480);
    QTest::newRow("small, zoom, same ratio fills") << QSize(640, 480) << true << QRectF(0, 0, 1024, 768);
    // 800 x 300 scales by 1024 / 800 = 1.28, the smaller of the two ratios (768 / 300 = 2.56).
    // That gives 1024 x 384, with (768 - 384) / 2 = 192 above it.
    QTest::newRow("small, zoom, wider fills width") << QSize(800, 300) << true << QRectF(0, 192, 1024, 384);
    QTest::newRow("small, zoom, taller fills height") << QSize(300, 600) << true << QRectF(320, 0, 384, 768);
    QTest::newRow("wide, shrunk to width") << QSize(2000, 1000) << false << QRectF(0, 128, 1024, 512);
    QTest::newRow("tall, shrunk to height") << QSize(1000, 2000) << false << QRectF(320, 0, 384, 768);
    // A scale of 1024 / 2048 = 0.5 gives a 50 pixel strip, whose top (768 - 50) / 2 = 359 is
    // whole.
    QTest::newRow("thin strip") << QSize(2048, 100) << false << QRectF(0, 359, 1024, 50);
    QTest::newRow("exactly the screen, not scaled") << QSize(1024, 768) << false << QRectF(0, 0, 1024, 768);
    QTest::newRow("as wide as the screen, lower") << QSize(1024, 500) << false << QRectF(0, 134, 1024, 500);
    // The scale is 1024 / 1025, so the height is about 767.25 and the top about 0.37, both
    // fractions.
    QTest::newRow("one pixel wider is scaled") << QSize(1025, 768) << false
                                               << QRectF(0, (768 - 768 * 1024.0 / 1025) / 2, 1024, 768 * 1024.0 / 1025);
    // A zero-size picture, even zoomed, yields a zero-size rectangle at the screen's centre.
    QTest::newRow("empty picture stays empty") << QSize(0, 0) << true << QRectF(512, 384, 0, 0);
}

void tst_placement::placesPicture()
{
    QFETCH(QSize, picture);
    QFETCH(bool, zoom);
    QFETCH(QRectF, expected);
    // 1024 * 15 by 768 * 15 twips at 15 twips per pixel is the 1024 x 768 screen of the expected
    // rectangles.
    const ScreenMetrics screen{1024 * 15.0, 768 * 15.0, 15, 15};
    const QRectF r = placePicturePixels(picture, screen, zoom);
    // Edges are compared within 1e-6, not exactly, because scaled sizes are fractions; on failure
    // the actual value is printed.
    QVERIFY2(qAbs(r.left() - expected.left()) < 1e-6, qPrintable(QString::number(r.left())));
    QVERIFY2(qAbs(r.top() - expected.top()) < 1e-6, qPrintable(QString::number(r.top())));
    QVERIFY2(qAbs(r.width() - expected.width()) < 1e-6, qPrintable(QString::number(r.width())));
    QVERIFY2(qAbs(r.height() - expected.height()) < 1e-6, qPrintable(QString::number(r.height())));
}

void tst_placement::roundsToWholePixels_data()
{
    // Each edge is rounded on its own, so the picture ends where its exact
    // right and bottom edges round to; rounding the width or height instead
    // would end it one pixel off in each of these.
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("expected");
    // 998 x 2000: left 320.384, width 383.232, right 703.616.
    QTest::newRow("right edge rounds up") << QSize(998, 2000) << QRect(QPoint(320, 0), QPoint(703, 767));
    // 1002 x 2000: left 319.616, width 384.768, right 704.384.
    QTest::newRow("right edge rounds down") << QSize(1002, 2000) << QRect(QPoint(320, 0), QPoint(703, 767));
    // 2000 x 991: top 130.304, height 507.392, bottom 637.696.
    QTest::newRow("bottom edge rounds up") << QSize(2000, 991) << QRect(QPoint(0, 130), QPoint(1023, 637));
    // 2000 x 1009: top 125.696, height 516.608, bottom 642.304.
    QTest::newRow("bottom edge rounds down") << QSize(2000, 1009) << QRect(QPoint(0, 126), QPoint(1023, 641));
}

void tst_placement::roundsToWholePixels()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, expected);
    const ScreenMetrics screen{1024 * 15.0, 768 * 15.0, 15, 15};
    // Without zoom, each row's picture is larger than the screen and so is shrunk.
    QCOMPARE(toPixelRect(placePicturePixels(picture, screen, false)), expected);
}

// No application object is created, so placement and rounding must work without one.
QTEST_APPLESS_MAIN(tst_placement)
#include "tst_placement.moc"
