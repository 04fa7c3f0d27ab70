#include "TestSupport.h"
#include "pictures/PictureSearch.h"
#include "pictures/frmDirectory.h"
#include "platform/Cursor.h"
#include "platform/InstanceLock.h"
#include "platform/Screen.h"
#include "settings/Module1.h"
#include "show/ImageView.h"
#include "show/PictureDecoder.h"
#include "show/frmLumivane.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Module1;
using namespace platform;

namespace {

// Pictures of distinct sizes and colours, in list order.
struct Pic {
    const char *name;
    QSize size;
    QColor color;
};
const Pic kPics[] = {
    {"a.jpg", {640, 480}, Qt::red},
    {"b.bmp", {2000, 1000}, Qt::green},
    {"c.jpg", {1000, 2000}, Qt::blue},
    {"d.bmp", {100, 50}, Qt::yellow},
};

// The screen that the offscreen platform has (offscreen-1024x768.json).
const QRect kScreen(0, 0, 1024, 768);

// Holds every decode's answer for as long as it lives.
struct HeldDecodes {
    HeldDecodes() { PictureDecoder::holdAnswersForTesting(true); }
    ~HeldDecodes() { release(); }
    void release() { PictureDecoder::holdAnswersForTesting(false); }
};

}  // namespace

// The show on a screen that changes under it: the window covers the new
// size, the picture on the screen is placed for it (and decoded again when
// it would be blurred), and the one decoded ahead is decoded for it, with
// the show's rule for a switch that waits for its decode kept. The offscreen
// platform cannot change a screen's size, so platform/Screen reports the
// size a test gives it.
class tst_showscreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void theShowFollowsItsScreensSignals();
    void bothPicturesAreFittedToTheNewSize_data();
    void bothPicturesAreFittedToTheNewSize();
    void aSwitchAskedForMeanwhileWaitsForTheNewDecode();
    void aDecodeForTheOldSizeIsNeverShown();
    void theSameScreenAgainChangesNothing();

private:
    void writeSettings(int nextPic, int zoom);
    std::unique_ptr<frmLumivane> start();
    static void sendSpace(frmLumivane &w);

    QTemporaryDir m_dir;
    QString m_prog;
    QString m_pics;
    std::unique_ptr<testsupport::MessageRecorder> m_messages;
    std::unique_ptr<testsupport::ModalGuard> m_guard;
};

void tst_showscreen::initTestCase()
{
    frmLumivane::splashMs = 0;
    setInstanceLockName("lumivane-tst-showscreen-" + QByteArray::number(QCoreApplication::applicationPid()));
    m_prog = m_dir.filePath("prog");
    m_pics = m_dir.filePath("pics");
    for (const Pic &p : kPics)
        testsupport::writePicture(m_pics + "/" + p.name, p.size, p.color);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), kScreen);
}

void tst_showscreen::init()
{
    QDir(m_prog).removeRecursively();
    QDir().mkpath(m_prog);
    setProgramFolderForTesting(m_prog);
    resetState();
    resetCursorCounter();
    m_messages = std::make_unique<testsupport::MessageRecorder>();
    m_guard = std::make_unique<testsupport::ModalGuard>();
}

void tst_showscreen::cleanup()
{
    PictureDecoder::holdAnswersForTesting(false);
    setScreenGeometryForTesting(QRect());
    testsupport::settleQuit();
    frmDirectory::unload();
    // Whatever a test did, no message came up.
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    m_messages.reset();
    m_guard.reset();
    releaseInstanceLock();
}

void tst_showscreen::writeSettings(int nextPic, int zoom)
{
    testsupport::writeFile(m_prog + "/Lumivane.ini",
                           QStringLiteral("%1\r\n0\r\n0\r\n%2\r\n30\r\n\"%3\"\r\n\"\"\r\n4\r\n")
                               .arg(nextPic)
                               .arg(zoom)
                               .arg(m_pics)
                               .toUtf8());
}

std::unique_ptr<frmLumivane> tst_showscreen::start()
{
    auto w = std::make_unique<frmLumivane>();
    if (!w->Form_Load()) {
        QTest::qFail("start-up ended the program", __FILE__, __LINE__);
        return nullptr;
    }
    pictures::currentSearch().waitForEnd();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()) || !testsupport::preloadSettled(*w)) {
        QTest::qFail("the show did not come up with its next picture decoded", __FILE__, __LINE__);
        return nullptr;
    }
    if (w->geometry() != kScreen) {
        QTest::qFail("the show does not cover the screen", __FILE__, __LINE__);
        return nullptr;
    }
    return w;
}

void tst_showscreen::sendSpace(frmLumivane &w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
}

// A change comes as several signals; the show takes it up once they are
// over, from the event loop, and not in the middle of them.
void tst_showscreen::theShowFollowsItsScreensSignals()
{
    writeSettings(0, 0);  // b on the screen, c decoded ahead
    auto w = start();
    QVERIFY(w);
    const QRect larger(0, 0, 1600, 1200);
    setScreenGeometryForTesting(larger);
    QScreen *screen = QGuiApplication::primaryScreen();
    for (int i = 0; i < 3; ++i)
        emit screen->geometryChanged(larger);
    QCOMPARE(w->geometry(), kScreen);
    QVERIFY(!w->preloadPending());
    QTRY_COMPARE(w->geometry(), larger);
    QCOMPARE(w->Image1->geometry(), QRect(0, 200, 1600, 800));
    QVERIFY(testsupport::preloadSettled(*w));
    QCOMPARE(w->Picture1.image.size(), QSize(600, 1200));
    QTRY_COMPARE(w->Image1->picture().size(), QSize(1600, 800));
}

void tst_showscreen::bothPicturesAreFittedToTheNewSize_data()
{
    QTest::addColumn<int>("saved");  // the place saved: the entry before the first shown
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QRect>("area");         // the screen after the change
    QTest::addColumn<QRect>("shownPlace");   // the picture on the screen, in the window
    QTest::addColumn<QSize>("shownImage");   // and the image it paints
    QTest::addColumn<QSize>("nextImage");    // the picture decoded ahead

    // b (2000 x 1000) shown at 1024 x 512, c (1000 x 2000) ahead at 384 x 768.
    QTest::newRow("larger: both decoded again, sharp")
        << 0 << 0 << QRect(0, 0, 1600, 1200) << QRect(0, 200, 1600, 800) << QSize(1600, 800) << QSize(600, 1200);
    QTest::newRow("smaller: the one on the screen is shrunk as it is painted")
        << 0 << 0 << QRect(0, 0, 800, 600) << QRect(0, 100, 800, 400) << QSize(1024, 512) << QSize(300, 600);
    // a (640 x 480) shown 1:1, b ahead at 1024 x 512.
    QTest::newRow("a picture shown 1:1 stays so")
        << -1 << 0 << QRect(0, 0, 800, 600) << QRect(80, 60, 640, 480) << QSize(640, 480) << QSize(800, 400);
    QTest::newRow("zoom: enlarged to the larger screen")
        << -1 << 1 << QRect(0, 0, 1600, 1200) << QRect(0, 0, 1600, 1200) << QSize(1600, 1200) << QSize(1600, 800);
    QTest::newRow("the same size elsewhere on the desktop")
        << -1 << 0 << QRect(1024, 0, 1024, 768) << QRect(192, 144, 640, 480) << QSize(640, 480) << QSize(1024, 512);
}

void tst_showscreen::bothPicturesAreFittedToTheNewSize()
{
    QFETCH(int, saved);
    QFETCH(int, zoom);
    QFETCH(QRect, area);
    QFETCH(QRect, shownPlace);
    QFETCH(QSize, shownImage);
    QFETCH(QSize, nextImage);
    writeSettings(saved, zoom);
    auto w = start();
    QVERIFY(w);
    const int shown = ShownPic;
    const int next = NextPic;
    const QSize nextNatural = w->Picture1.natural;
    const bool running = w->Timer1->isActive();

    setScreenGeometryForTesting(area);
    w->refitToScreen();
    QCOMPARE(w->geometry(), area);
    // Placed for the new screen at once, the new decodes following.
    QCOMPARE(w->Image1->geometry(), shownPlace);
    QVERIFY(testsupport::preloadSettled(*w));
    QTRY_COMPARE(w->Image1->picture().size(), shownImage);
    QCOMPARE(w->Picture1.image.size(), nextImage);
    QCOMPARE(w->Picture1.natural, nextNatural);
    // The same pictures: the one on the screen and the one to come, and
    // the show goes on as it did.
    QCOMPARE(int(ShownPic), shown);
    QCOMPARE(int(NextPic), next);
    QCOMPARE(w->Timer1->isActive(), running);
    QVERIFY(w->decoderIdle());
    // The next switch puts the picture decoded ahead up at its place.
    sendSpace(*w);
    QVERIFY(testsupport::preloadSettled(*w));
    QCOMPARE(int(ShownPic), next);
    QCOMPARE(w->Image1->geometry().size(), nextImage);
    QCOMPARE(w->Image1->picture().size(), nextImage);
}

// A switch asked for while the picture ahead is decoded again waits for
// that decode, with the picture on the screen left up, and then shows it at
// the new size.
void tst_showscreen::aSwitchAskedForMeanwhileWaitsForTheNewDecode()
{
    writeSettings(0, 0);  // b on the screen, c decoded ahead
    auto w = start();
    QVERIFY(w);
    HeldDecodes held;
    setScreenGeometryForTesting(QRect(0, 0, 1600, 1200));
    w->refitToScreen();
    QVERIFY(w->preloadPending());
    // Until then the picture on the screen is its old image, stretched.
    QCOMPARE(w->Image1->geometry(), QRect(0, 200, 1600, 800));
    QCOMPARE(w->Image1->picture().size(), QSize(1024, 512));
    sendSpace(*w);
    QCOMPARE(int(ShownPic), 1);
    QVERIFY(w->waiting() != showcommands::Waiting::Nothing);
    QCOMPARE(w->Image1->picture().size(), QSize(1024, 512));
    held.release();
    QVERIFY(testsupport::preloadSettled(*w));
    QCOMPARE(int(ShownPic), 2);
    QCOMPARE(w->Image1->geometry(), QRect(500, 0, 600, 1200));
    QCOMPARE(w->Image1->picture().size(), QSize(600, 1200));
    QCOMPARE(int(NextPic), 3);
}

// The screen changes while the picture ahead is still being decoded for
// the old size: that answer is dropped, and the picture is decoded for the
// new one. The re-decode of the picture that was on the screen never lands
// on the one that followed it.
void tst_showscreen::aDecodeForTheOldSizeIsNeverShown()
{
    writeSettings(0, 0);  // b on the screen, c decoded ahead
    auto w = start();
    QVERIFY(w);
    HeldDecodes held;
    sendSpace(*w);  // c up, d (100 x 50) being decoded for 1024 x 768
    QCOMPARE(int(ShownPic), 2);
    QVERIFY(w->preloadPending());
    setScreenGeometryForTesting(QRect(0, 0, 1600, 1200));
    w->refitToScreen();  // c is decoded again, sharper, and so is d
    sendSpace(*w);       // waits for d
    held.release();
    QVERIFY(testsupport::preloadSettled(*w));
    QCOMPARE(int(ShownPic), 3);
    QCOMPARE(w->Image1->geometry(), QRect(750, 575, 100, 50));
    QTest::qWait(300);
    QCOMPARE(w->Image1->picture().size(), QSize(100, 50));
    QCOMPARE(w->Image1->picture().pixelColor(50, 25).rgb(), QColor(Qt::yellow).rgb());
}

// A signal that changes nothing for the show (another monitor's) leaves
// the pictures as they are: nothing is decoded again.
void tst_showscreen::theSameScreenAgainChangesNothing()
{
    writeSettings(0, 0);
    auto w = start();
    QVERIFY(w);
    const QImage buffered = w->Picture1.image;
    HeldDecodes held;
    w->refitToScreen();
    QVERIFY(!w->preloadPending());
    QVERIFY(w->decoderIdle());
    QCOMPARE(w->geometry(), kScreen);
    QCOMPARE(w->Picture1.image.cacheKey(), buffered.cacheKey());
}

QTEST_MAIN(tst_showscreen)
#include "tst_showscreen.moc"
