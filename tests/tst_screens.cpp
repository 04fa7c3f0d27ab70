/*
 * Tests the splash and help windows. The splash has a fixed size, no frame and a centred position,
 * and shows its artwork cropped from the top-left inside a one-pixel border. frmSplash::showFor
 * blocks for the time it is given while the splash stays visible. The help dialog's label table
 * has fixed texts, positions and fonts, no text may overflow its label, and Escape and Enter do
 * not close it. initTestCase runs first, so the resources are set up before any test reads
 * :/splash.jpg.
 */
#include "platform/Resources.h"
#include "screens/frmHelp.h"
#include "screens/frmSplash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>

// The splash and the help screen: fixed windows, fixed texts.
class tst_screens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { platform::initResources(); }
    void splashIsCroppedNotScaled();
    void splashStaysForItsTime();
    void helpTable_data();
    void helpTable();
    void helpLayoutFitsItsText();
    void helpIgnoresEscapeAndEnter();
};

void tst_screens::splashIsCroppedNotScaled()
{
    frmSplash s;
    QCOMPARE(s.size(), QSize(337, 241));
    QVERIFY(s.windowFlags() & Qt::FramelessWindowHint);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    // Centred on the 1024 x 768 screen.
    QCOMPARE(s.geometry().topLeft(), QPoint((1024 - 337) / 2, (768 - 241) / 2));
    const QImage art(QStringLiteral(":/splash.jpg"));
    // Inside the border the window shows 335 x 239 pixels, so the artwork loses 5 columns and 4
    // rows. Probe (334, 238) lands on shot pixel (335, 239), the last one inside the border;
    // scaling would shift it.
    QCOMPARE(art.size(), QSize(340, 243));
    const QImage shot = s.grab().toImage();
    QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::black));  // the border
    // Inside the border, the artwork pixel for pixel from its top-left corner.
    for (QPoint p : {QPoint(0, 0), QPoint(334, 238), QPoint(170, 120), QPoint(20, 200)}) {
        const QColor a = art.pixelColor(p);
        const QColor b = shot.pixelColor(p + QPoint(1, 1));
        // Only red and blue are compared, and a difference of up to 2 still passes.
        QVERIFY2(qAbs(a.red() - b.red()) < 3 && qAbs(a.blue() - b.blue()) < 3,
                 qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }
}

void tst_screens::splashStaysForItsTime()
{
    QElapsedTimer t;
    t.start();
    bool sawSplash = false;
    // The timer fires at 100 ms while showFor is still running, so sawSplash becomes true only if
    // showFor keeps the event loop turning with the splash visible.
    QTimer::singleShot(100, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            sawSplash |= qobject_cast<frmSplash *>(w) && w->isVisible();
    });
    frmSplash::showFor(600);
    QVERIFY(t.elapsed() >= 600);
    // The upper bound catches a showFor that waits far too long.
    QVERIFY(t.elapsed() < 2000);
    QVERIFY(sawSplash);
    // Once showFor returns, no splash may remain visible.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!(qobject_cast<frmSplash *>(w) && w->isVisible()));
}

void tst_screens::helpTable_data()
{
    QTest::addColumn<QString>("shortcutLabel");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("functionLabel");
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("top");
    // Rows are 24 px apart from 40 (40, 64 … 160); label names do not follow row order, so each
    // row names both labels.
    QTest::newRow("next") << "Label4" << "Space, Left Mouse" << "Label9" << "Next Picture" << 40;
    QTest::newRow("setup") << "Label2" << "S, Right Mouse" << "Label7" << "Setup" << 64;
    QTest::newRow("pause") << "Label3" << "P, Pause" << "Label8" << "Pause" << 88;
    QTest::newRow("delete") << "Label13" << "D, Delete" << "Label6" << "Delete Picture" << 112;
    QTest::newRow("help") << "Label1" << "H, F1" << "Label14" << "Help Screen" << 136;
    QTest::newRow("exit") << "Label5" << "Escape" << "Label10" << "Exit" << 160;
}

void tst_screens::helpTable()
{
    QFETCH(QString, shortcutLabel);
    QFETCH(QString, shortcut);
    QFETCH(QString, functionLabel);
    QFETCH(QString, function);
    QFETCH(int, top);
    frmHelp h;
    QCOMPARE(h.windowTitle(), QStringLiteral("Lumivane Help"));
    QCOMPARE(h.size(), QSize(281, 185));
    auto *s = h.findChild<QLabel *>(shortcutLabel);
    auto *f = h.findChild<QLabel *>(functionLabel);
    QVERIFY(s && f);
    QCOMPARE(s->text(), shortcut);
    QCOMPARE(f->text(), function);
    // The shortcut column spans x 8 to 105 and the function column starts at 120.
    QCOMPARE(s->geometry(), QRect(8, top, 97, 17));
    QCOMPARE(f->geometry(), QRect(120, top, 153, 17));
    QVERIFY(s->alignment() & Qt::AlignRight);
    QVERIFY(!s->font().bold());
    QVERIFY(h.findChild<QLabel *>("Label11")->font().bold());
    QCOMPARE(h.findChild<QLabel *>("Label11")->text(), QStringLiteral("Shortcut"));
    QCOMPARE(h.findChild<QLabel *>("Label12")->text(), QStringLiteral("Function"));
}

void tst_screens::helpLayoutFitsItsText()
{
    // With the fonts this machine substitutes, no text may be clipped.
    frmHelp h;
    for (QLabel *l : h.findChildren<QLabel *>()) {
        // Measures the whole text in the label's own font; a wider text than the label fails and
        // reports the substituted font family.
        const int needed = l->fontMetrics().horizontalAdvance(l->text());
        QVERIFY2(needed <= l->width(), qPrintable(QStringLiteral("%1 needs %2 px, has %3 (font %4)")
                                                      .arg(l->text())
                                                      .arg(needed)
                                                      .arg(l->width())
                                                      .arg(l->fontInfo().family())));
        // A line may be one pixel taller than its label.
        QVERIFY2(l->fontMetrics().height() <= l->height() + 1, qPrintable(l->text()));
    }
}

void tst_screens::helpIgnoresEscapeAndEnter()
{
    frmHelp h;
    h.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h));
    QTest::keyClick(&h, Qt::Key_Escape);
    QTest::keyClick(&h, Qt::Key_Return);
    QTest::keyClick(&h, Qt::Key_Enter);
    QVERIFY(h.isVisible());
    // Still visible with result 0: none of the three keys closed or answered the dialog.
    QCOMPARE(h.result(), 0);
    // Its close box is the way out.
    QVERIFY(h.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

QTEST_MAIN(tst_screens)
#include "tst_screens.moc"
