#include "CraftedPictures.h"
#include "TestSupport.h"
#include "pictures/DirectoryLists.h"
#include "pictures/PictureSearch.h"
#include "pictures/frmDirectory.h"
#include "platform/Cursor.h"
#include "platform/EndSignals.h"
#include "platform/InstanceLock.h"
#include "platform/KeyCodes.h"
#include "platform/Screen.h"
#include "platform/Session.h"
#include "platform/Trash.h"
#include "settings/Module1.h"
#include "settings/frmSetup.h"
#include "show/ImageView.h"
#include "show/PictureDecoder.h"
#include "show/frmLumivane.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

using namespace Module1;
using namespace platform;

namespace {

// Pictures of distinct sizes and colours, so that what is on the screen
// tells which picture it is.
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

}  // namespace

// The show window on the offscreen screen: start-up, switching, commands.
class tst_show : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startupShowsTheEntryAfterTheSavedOne_data();
    void startupShowsTheEntryAfterTheSavedOne();
    void intervalFromSeconds_data();
    void intervalFromSeconds();
    void firstRunWalksThroughChooserAndSetup();
    void firstRunExitWritesAndEnds();
    void missingFolderOpensSetupAtTheRoot();
    void emptyFolderShowsBlack();
    void switchPlacesHidesPointerAndPreloads();
    void picturesAreDecodedAtDeviceSize();
    void spaceAndClicksAdvance();
    void pauseToggles();
    void showGoesOnAfterEachCommand_data();
    void showGoesOnAfterEachCommand();
    void otherButtonsHaltTheShow();
    void anyOtherKeyShowsThePointer();
    void escapeSavesAndEnds();
    void endsFromOutsideSaveAsEscape_data();
    void endsFromOutsideSaveAsEscape();
    void helpKeyOpensHelpAndResumes();
    void setupCommandMovesOnByAFreshPicture();
    void exitFromSetupEndsTheShow();
    void lShowsTheFirstEntryAndTracksIt();
    void randomOrderStaysInTheList();
    void aPictureThatCannotBeLoadedIsLeftOut_data();
    void aPictureThatCannotBeLoadedIsLeftOut();
    void whenNoPictureCanBeLoadedTheShowEndsSaved_data();
    void whenNoPictureCanBeLoadedTheShowEndsSaved();
    void badSavedIndexStartsTheListAgain();
    void aFolderToStartFromIsTakenWithItsDrive_data();
    void aFolderToStartFromIsTakenWithItsDrive();
    void aNamedPictureIsShownWhateverItsName_data();
    void aNamedPictureIsShownWhateverItsName();
    void aFolderWithoutPicturesIsRefusedOnTheScreen();
    void aFolderToStartFromFollowsTheSubfolderChoice_data();
    void aFolderToStartFromFollowsTheSubfolderChoice();
    void aFolderToStartFromWithoutPicturesEndsTheProgram_data();
    void aFolderToStartFromWithoutPicturesEndsTheProgram();
    void keyRepeatsDoNotPileUp();
    void heldSpaceMakesNoBacklog_data();
    void heldSpaceMakesNoBacklog();
    void repeatsStampedDuringASwitchAreDropped();
    void switchWaitsForTheDecodeWithTheOldPictureUp();
    void escapeDuringADecodeEndsAtOnce_data();
    void escapeDuringADecodeEndsAtOnce();
    void deletionDuringADecodeShowsTheChosenPicture();
    void aPictureNoLongerWantedIsNeverShown_data();
    void aPictureNoLongerWantedIsNeverShown();
    void eachCommandActsOnTheScreen_data();
    void eachCommandActsOnTheScreen();

private:
    void writeSettings(int nextPic, int random, int seconds, const QString &folder, int zoom = 0,
                       int subFolders = 0);
    // Start-up; fails the test, and gives no window, when start-up does not
    // end as expected. With `settle`, it returns once the next picture is
    // decoded too, as start-up used to.
    std::unique_ptr<frmLumivane> start(bool expectShown = true, bool settle = true);
    QByteArray readIni() const;
    int shownColorIndex(frmLumivane &w) const;
    static void sendKey(frmLumivane &w, Qt::Key key, bool autoRepeat = false, quint64 stamp = 0);
    static void switchPic(frmLumivane &w);

    QTemporaryDir m_dir;
    QString m_prog;
    QString m_pics;
    QString m_slow;  // red, a large progressive JPEG that decodes for a while, blue
    std::unique_ptr<testsupport::MessageRecorder> m_messages;
    std::unique_ptr<testsupport::ModalGuard> m_guard;
};

void tst_show::initTestCase()
{
    frmLumivane::splashMs = 0;
    setInstanceLockName("lumivane-tst-show-" + QByteArray::number(QCoreApplication::applicationPid()));
    m_prog = m_dir.filePath("prog");
    m_pics = m_dir.filePath("pics");
    for (const Pic &p : kPics)
        testsupport::writePicture(m_pics + "/" + p.name, p.size, p.color);
    m_slow = m_dir.filePath("decoding");
    testsupport::writePicture(m_slow + "/1.jpg", QSize(640, 480), Qt::red);
    testsupport::writeFile(m_slow + "/2.jpg", crafted::jpeg(QSize(6000, 4000), true, 95));
    testsupport::writePicture(m_slow + "/3.jpg", QSize(640, 480), Qt::blue);
    // The same with a large BMP, which is always decoded to its end.
    const QString bmp = m_dir.filePath("decoding-bmp");
    testsupport::writePicture(bmp + "/1.jpg", QSize(640, 480), Qt::red);
    testsupport::writeFile(bmp + "/2.bmp", crafted::bmp(6000, 4000, 24, 0, {}));
    QFile big(bmp + "/2.bmp");
    QVERIFY(big.resize(54 + 18000LL * 4000));  // rows of black, as a hole in the file
    testsupport::writePicture(bmp + "/3.jpg", QSize(640, 480), Qt::blue);
}

void tst_show::init()
{
    QDir(m_prog).removeRecursively();
    QDir().mkpath(m_prog);
    setProgramFolderForTesting(m_prog);
    resetState();
    resetCursorCounter();
    m_messages = std::make_unique<testsupport::MessageRecorder>();
    m_guard = std::make_unique<testsupport::ModalGuard>();
}

void tst_show::cleanup()
{
    testsupport::settleQuit();
    frmDirectory::unload();
    m_messages.reset();
    m_guard.reset();
    releaseInstanceLock();
}

void tst_show::writeSettings(int nextPic, int random, int seconds, const QString &folder, int zoom, int subFolders)
{
    testsupport::writeFile(m_prog + "/Lumivane.ini", QStringLiteral("%1\r\n%2\r\n%6\r\n%3\r\n%4\r\n\"%5\"\r\n\"\"\r\n4\r\n")
                                                         .arg(nextPic)
                                                         .arg(random)
                                                         .arg(zoom)
                                                         .arg(seconds)
                                                         .arg(folder)
                                                         .arg(subFolders)
                                                         .toUtf8());
}

std::unique_ptr<frmLumivane> tst_show::start(bool expectShown, bool settle)
{
    auto w = std::make_unique<frmLumivane>();
    const bool shown = w->Form_Load();
    // These folders are small: their whole list is waited for, so that a
    // test of the list does not race the walk that goes on after start-up.
    pictures::currentSearch().waitForEnd();
    if (shown != expectShown) {
        QTest::qFail(shown ? "start-up went on to the show" : "start-up ended the program", __FILE__, __LINE__);
        return nullptr;
    }
    if (shown) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) {
            QTest::qFail("the show window did not come up", __FILE__, __LINE__);
            return nullptr;
        }
        if (settle && !testsupport::preloadSettled(*w)) {
            QTest::qFail("the next picture was not decoded in time", __FILE__, __LINE__);
            return nullptr;
        }
    }
    return w;
}

QByteArray tst_show::readIni() const
{
    QFile f(m_prog + "/Lumivane.ini");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Which of kPics is on the screen, by the colour at the picture's centre.
int tst_show::shownColorIndex(frmLumivane &w) const
{
    const QImage &img = w.Image1->picture();
    if (img.isNull())
        return -1;
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    for (int i = 0; i < int(std::size(kPics)); ++i) {
        const QColor k = kPics[i].color;
        if (qAbs(c.red() - k.red()) < 10 && qAbs(c.green() - k.green()) < 10 && qAbs(c.blue() - k.blue()) < 10)
            return i;
    }
    return -2;
}

void tst_show::sendKey(frmLumivane &w, Qt::Key key, bool autoRepeat, quint64 stamp)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    press.setTimestamp(stamp);
    QApplication::sendEvent(&w, &press);
    testsupport::preloadSettled(w);
}

void tst_show::switchPic(frmLumivane &w)
{
    w.SwitchPic();
    testsupport::preloadSettled(w);
}

void tst_show::startupShowsTheEntryAfterTheSavedOne_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("next");
    QTest::newRow("saved -1 starts the list") << -1 << 0 << 1;
    QTest::newRow("saved 0 shows entry 1") << 0 << 1 << 2;
    QTest::newRow("saved 2 shows entry 3") << 2 << 3 << 0;
    QTest::newRow("saved last wraps to 0") << 3 << 0 << 1;
    QTest::newRow("saved beyond the list") << 9 << 0 << 1;
}

void tst_show::startupShowsTheEntryAfterTheSavedOne()
{
    QFETCH(int, saved);
    QFETCH(int, shown);
    QFETCH(int, next);
    writeSettings(saved, 0, 5, m_pics);
    auto w = start();
    QVERIFY(w);
    QCOMPARE(PicCount(), 4);
    QCOMPARE(int(ShownPic), shown);
    QCOMPARE(int(NextPic), next);
    QCOMPARE(shownColorIndex(*w), shown);
    QCOMPARE(RunCount, 5);
    QVERIFY(w->Timer1->isActive());
    QVERIFY(m_messages->messages.empty());
}

void tst_show::intervalFromSeconds_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("named");  // a folder named on the command line, over the saved one
    QTest::newRow("0 is as fast as possible") << 0 << 1 << false;
    QTest::newRow("negative too") << -3 << 1 << false;
    QTest::newRow("5") << 5 << 5000 << false;
    QTest::newRow("40") << 40 << 40000 << false;
    QTest::newRow("999") << 999 << 999000 << false;
    // Only the folder is the command line's; the seconds stay the user's.
    QTest::newRow("40, a folder named") << 40 << 40000 << true;
    QTest::newRow("0, a folder named") << 0 << 1 << true;
}

void tst_show::intervalFromSeconds()
{
    QFETCH(int, seconds);
    QFETCH(int, interval);
    QFETCH(bool, named);
    // At 0 seconds the show never rests between pictures: not waited for.
    std::unique_ptr<frmLumivane> w;
    if (named) {
        writeSettings(0, 0, seconds, m_slow);
        w = std::make_unique<frmLumivane>();
        w->startFrom(m_pics, QString());
        QVERIFY(w->Form_Load());
        QCOMPARE(PicFolder, m_pics);
    } else {
        writeSettings(0, 0, seconds, m_pics);
        w = start(true, false);
    }
    QVERIFY(w);
    QCOMPARE(w->Timer1->interval(), interval);
}

void tst_show::firstRunWalksThroughChooserAndSetup()
{
    // No settings file: the folder chooser, then the setup dialog.
    QStringList order;
    int secondsShown = -1;
    testsupport::onModal(QStringLiteral("Lumivane Directory"), [&](QWidget *dlg) {
        order << "chooser";
        auto *d = static_cast<frmDirectory *>(dlg);
        d->Dir1->setPath(m_pics);
        testsupport::onModal(QStringLiteral("Lumivane Setup"), [&](QWidget *setup) {
            order << "setup";
            auto *s = static_cast<frmSetup *>(setup);
            secondsShown = s->txtTime->text().toInt();
            s->chkZoom->setChecked(true);
            s->cmdOK->click();
        });
        d->cmdOK->click();
    });
    auto w = start();
    QVERIFY(w);
    QCOMPARE(order, QStringList({"chooser", "setup"}));
    QCOMPARE(secondsShown, 5);
    QCOMPARE(RunCount, 1);
    QCOMPARE(PicCount(), 4);
    QCOMPARE(int(ZoomPics), 1);
    // NextPic is 0 when the first picture is chosen: the list's second entry.
    QCOMPARE(int(ShownPic), 1);
    QCOMPARE(shownColorIndex(*w), 1);
    QCOMPARE(w->Timer1->interval(), 5000);
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(readIni(), QByteArray("<missing>"));  // written only by a saving command
    QVERIFY(m_messages->messages.empty());
}

void tst_show::firstRunExitWritesAndEnds()
{
    testsupport::onModal(QStringLiteral("Lumivane Directory"), [&](QWidget *dlg) {
        testsupport::onModal(QStringLiteral("Lumivane Setup"),
                             [&](QWidget *setup) { static_cast<frmSetup *>(setup)->cmdExit->click(); });
        dlg->close();  // the close box: no folder chosen
    });
    auto w = start(false);
    QVERIFY(w);
    QVERIFY(w->isEnding());
    QCOMPARE(readIni(), QByteArray("0\r\n0\r\n0\r\n0\r\n5\r\n\"\"\r\n\"\"\r\n1\r\n"));
    // The next run reads that file; with no folder chosen yet it asks for
    // one in the setup dialog.
    resetState();
    releaseInstanceLock();
    testsupport::settleQuit();
    testsupport::onModal(QStringLiteral("Lumivane Setup"),
                         [&](QWidget *setup) { static_cast<frmSetup *>(setup)->cmdOK->click(); });
    auto again = start();
    QVERIFY(again);
    QCOMPARE(RunCount, 2);
    QVERIFY(!again->isEnding());
}

void tst_show::missingFolderOpensSetupAtTheRoot()
{
    writeSettings(2, 0, 5, m_dir.filePath("gone"));
    QString folderShown;
    testsupport::onModal(QStringLiteral("Lumivane Setup"), [&](QWidget *setup) {
        auto *s = static_cast<frmSetup *>(setup);
        folderShown = s->txtFolder->text();
        // The user picks another folder with "...", then closes with OK.
        testsupport::onModal(QStringLiteral("Lumivane Directory"), [&](QWidget *dlg) {
            auto *d = static_cast<frmDirectory *>(dlg);
            d->Dir1->setPath(m_pics);
            d->cmdOK->click();
        });
        s->cmdFolder->click();
        s->cmdOK->click();
    });
    auto w = start();
    QVERIFY(w);
    QCOMPARE(folderShown, QStringLiteral("/"));
    QCOMPARE(PicFolder, m_pics);
    QCOMPARE(PicCount(), 4);  // each picture once
    QCOMPARE(int(ShownPic), 1);  // NextPic was reset to 0 before the first pick
    QVERIFY(!w->isEnding());
}

void tst_show::emptyFolderShowsBlack()
{
    QDir().mkpath(m_dir.filePath("empty"));
    writeSettings(0, 0, 5, m_dir.filePath("empty"));
    auto w = start();
    QVERIFY(w);
    QCOMPARE(PicCount(), 0);
    QVERIFY(w->Image1->picture().isNull());
    QVERIFY(m_messages->messages.empty());
    QVERIFY(w->Timer1->isActive());
    // A timer tick on the empty list stays black and quiet too.
    switchPic(*w);
    QVERIFY(m_messages->messages.empty());
    QVERIFY(!w->isEnding());
}

// Also run on a screen of two device pixels a logical one (tst_show_hidpi).
void tst_show::picturesAreDecodedAtDeviceSize()
{
    writeSettings(0, 0, 5, m_pics);
    auto w = start();
    QVERIFY(w);
    QVERIFY(PicList[ShownPic].endsWith("/b.bmp"));  // 2000 x 1000: shrunk on any screen
    const double dpr = w->devicePixelRatioF();
    const QImage &shown = w->Image1->picture();
    // Decoded at the device's size and painted one pixel for one, not
    // decoded at the logical size and scaled up on the screen.
    QCOMPARE(shown.size(), (QSizeF(w->Image1->size()) * dpr).toSize());
    QCOMPARE(shown.devicePixelRatio(), dpr);
    // The next one too.
    QVERIFY(PicList[NextPic].endsWith("/c.jpg"));
    sendKey(*w, Qt::Key_Space);
    QVERIFY(testsupport::preloadSettled(*w));
    QCOMPARE(w->Image1->picture().size(), (QSizeF(w->Image1->size()) * dpr).toSize());
}

void tst_show::switchPlacesHidesPointerAndPreloads()
{
    writeSettings(-1, 0, 5, m_pics);
    auto w = start();
    QVERIFY(w);
    // Entry 0: 640 x 480, natural size, centred.
    QCOMPARE(w->Image1->geometry(), QRect(192, 144, 640, 480));
    QVERIFY(cursorCounter() < 0);
    // The next one is already decoded, at the size it will be shown.
    QCOMPARE(w->Picture1.natural, QSize(2000, 1000));
    QCOMPARE(w->Picture1.image.size(), QSize(1024, 512));
    switchPic(*w);
    QCOMPARE(w->Image1->geometry(), QRect(0, 128, 1024, 512));
    QCOMPARE(int(ShownPic), 1);
    QCOMPARE(shownColorIndex(*w), 1);
    switchPic(*w);
    QCOMPARE(w->Image1->geometry(), QRect(320, 0, 384, 768));
    // What is painted on the window is the picture, on black.
    const QImage shot = w->grab().toImage();
    QCOMPARE(shot.pixelColor(512, 384).blue() > 200, true);
    QCOMPARE(shot.pixelColor(100, 384), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(900, 384), QColor(Qt::black));
}

void tst_show::spaceAndClicksAdvance()
{
    writeSettings(-1, 0, 30, m_pics);
    auto w = start();
    QVERIFY(w);
    QCOMPARE(int(ShownPic), 0);
    sendKey(*w, Qt::Key_Space);
    QCOMPARE(int(ShownPic), 1);
    QVERIFY(w->Timer1->isActive());
    QVERIFY(cursorCounter() < 0);  // the key showed it, the switch hid it
    QTest::mouseClick(w->Image1, Qt::LeftButton);
    testsupport::preloadSettled(*w);
    QCOMPARE(int(ShownPic), 2);
    QTest::mouseClick(w.get(), Qt::LeftButton, {}, QPoint(5, 5));  // the black margin
    testsupport::preloadSettled(*w);
    QCOMPARE(int(ShownPic), 3);
    QVERIFY(w->Timer1->isActive());
}

void tst_show::pauseToggles()
{
    writeSettings(-1, 0, 1, m_pics);
    auto w = start();
    QVERIFY(w);
    sendKey(*w, Qt::Key_P);
    QVERIFY(w->Paused);
    QVERIFY(!w->Timer1->isActive());
    QVERIFY(cursorCounter() >= 0);  // visible while paused
    QTest::qWait(1300);
    QCOMPARE(int(ShownPic), 0);     // nothing moved while paused
    sendKey(*w, Qt::Key_Pause);
    QVERIFY(!w->Paused);
    QVERIFY(w->Timer1->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(int(ShownPic), 1, 3000);

    // P, then Space: at once the next picture, running again, no longer paused.
    sendKey(*w, Qt::Key_P);
    sendKey(*w, Qt::Key_Space);
    QCOMPARE(int(ShownPic), 2);
    QVERIFY(!w->Paused);
    QVERIFY(w->Timer1->isActive());
}

void tst_show::showGoesOnAfterEachCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("shown");  // ShownPic right after the command
    QTest::newRow("left click on the picture") << "click picture" << 1;
    QTest::newRow("left click on the margin") << "click margin" << 1;
    QTest::newRow("Space") << "space" << 1;
    QTest::newRow("P twice") << "pause twice" << 0;
    QTest::newRow("help closed") << "help" << 0;
    QTest::newRow("setup closed with OK") << "setup ok" << 2;
    QTest::newRow("setup from the picture, cancelled") << "setup cancel" << 2;
    QTest::newRow("deletion declined") << "delete declined" << 0;
    QTest::newRow("a key without an action") << "other key" << 0;
}

void tst_show::showGoesOnAfterEachCommand()
{
    QFETCH(QString, command);
    QFETCH(int, shown);
    writeSettings(-1, 0, 1, m_pics);
    auto w = start();
    QVERIFY(w);
    QCOMPARE(int(ShownPic), 0);
    if (command == "click picture") {
        QTest::mouseClick(w->Image1, Qt::LeftButton);
    } else if (command == "click margin") {
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, QPoint(5, 5));
    } else if (command == "space") {
        sendKey(*w, Qt::Key_Space);
    } else if (command == "pause twice") {
        sendKey(*w, Qt::Key_P);
        QVERIFY(!w->Timer1->isActive());
        sendKey(*w, Qt::Key_P);
    } else if (command == "help") {
        testsupport::onModal(QStringLiteral("Lumivane Help"), [](QWidget *help) { help->close(); });
        sendKey(*w, Qt::Key_H);
    } else if (command == "setup ok") {
        testsupport::onModal(QStringLiteral("Lumivane Setup"),
                             [](QWidget *setup) { static_cast<frmSetup *>(setup)->cmdOK->click(); });
        sendKey(*w, Qt::Key_S);
    } else if (command == "setup cancel") {
        testsupport::onModal(QStringLiteral("Lumivane Setup"),
                             [](QWidget *setup) { static_cast<frmSetup *>(setup)->cmdCancel->click(); });
        QTest::mouseClick(w->Image1, Qt::RightButton);
    } else if (command == "delete declined") {
        int asked = 0;
        setConfirmHook([&](const QString &) {
            ++asked;
            return false;
        });
        sendKey(*w, Qt::Key_D);
        setConfirmHook({});
        QCOMPARE(asked, 1);
        QVERIFY(QFile::exists(m_pics + "/a.jpg"));
    } else {
        sendKey(*w, Qt::Key_X);
    }
    // A switch made by a click may still wait for its picture's decode.
    QVERIFY(testsupport::preloadSettled(*w));
    QElapsedTimer since;
    since.start();
    QVERIFY(!w->isEnding());
    QVERIFY(w->Timer1->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(int(ShownPic), shown, 500);
    QCOMPARE(shownColorIndex(*w), shown);
    // The show goes on by itself, a full interval later.
    QTRY_COMPARE_WITH_TIMEOUT(int(ShownPic), (shown + 1) % 4, 3000);
    QVERIFY2(since.elapsed() >= 900, qPrintable(QString::number(since.elapsed())));
    QCOMPARE(shownColorIndex(*w), (shown + 1) % 4);
    QVERIFY(m_messages->messages.empty());
}

void tst_show::otherButtonsHaltTheShow()
{
    writeSettings(-1, 0, 5, m_pics);
    auto w = start();
    QVERIFY(w);
    QTest::mouseClick(w->Image1, Qt::MiddleButton);
    testsupport::preloadSettled(*w);
    QVERIFY(!w->Timer1->isActive());
    QVERIFY(!w->Paused);
    QCOMPARE(int(ShownPic), 0);
    // P pauses (the timer stays off), P again resumes.
    sendKey(*w, Qt::Key_P);
    QVERIFY(w->Paused);
    QVERIFY(!w->Timer1->isActive());
    sendKey(*w, Qt::Key_P);
    QVERIFY(!w->Paused);
    QVERIFY(w->Timer1->isActive());
}

void tst_show::anyOtherKeyShowsThePointer()
{
    writeSettings(-1, 0, 5, m_pics);
    auto w = start();
    QVERIFY(w);
    for (int i = 0; i < 3; ++i)
        switchPic(*w);
    QVERIFY(cursorCounter() < 0);
    sendKey(*w, Qt::Key_X);
    QCOMPARE(cursorCounter(), 0);   // shown by as many calls as it takes
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(int(ShownPic), 3);     // no switch
    switchPic(*w);
    QCOMPARE(cursorCounter(), -1);  // one switch hides it again
}

void tst_show::escapeSavesAndEnds()
{
    writeSettings(0, 0, 7, m_pics, 1);
    auto w = start();
    QVERIFY(w);
    QCOMPARE(int(ShownPic), 1);
    sendKey(*w, Qt::Key_Escape);
    QVERIFY(w->isEnding());
    QVERIFY(!w->Timer1->isActive());
    QVERIFY(!w->isVisible());
    // The place is the picture on the screen: a new start goes on with the
    // one after it.
    QCOMPARE(readIni(), ("1\r\n0\r\n0\r\n1\r\n7\r\n\"" + m_pics.toUtf8() + "\"\r\n\"\"\r\n5\r\n"));
}

void tst_show::endsFromOutsideSaveAsEscape_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("the window manager closes the window") << "close";
    QTest::newRow("SIGTERM (logout)") << "SIGTERM";
    QTest::newRow("SIGHUP") << "SIGHUP";
    QTest::newRow("SIGINT") << "SIGINT";
    QTest::newRow("SIGTERM while the setup dialog is open") << "SIGTERM in setup";
}

void tst_show::endsFromOutsideSaveAsEscape()
{
    QFETCH(QString, how);
    writeSettings(0, 0, 7, m_pics, 1);
    auto w = start();
    QVERIFY(w);
    QCOMPARE(int(ShownPic), 1);
    // As the program's main() sets it up.
    QVERIFY(platform::onEndSignals(w.get(), [&w](int) { w->saveAndEnd(); }));
    if (how == QLatin1String("escape"))
        sendKey(*w, Qt::Key_Escape);
    else if (how == QLatin1String("close"))
        w->close();
    else if (how == QLatin1String("SIGTERM in setup")) {
        // The dialog's own loop takes the request; the dialog goes with the show.
        testsupport::onModal(QStringLiteral("Lumivane Setup"), [](QWidget *) { ::raise(SIGTERM); });
        sendKey(*w, Qt::Key_S);
        QVERIFY(!QApplication::activeModalWidget());
    } else
        ::raise(how == QLatin1String("SIGTERM") ? SIGTERM : how == QLatin1String("SIGHUP") ? SIGHUP : SIGINT);
    QTRY_VERIFY(w->isEnding());
    QVERIFY(!w->Timer1->isActive());
    QVERIFY(!w->isVisible());
    // The place (the picture on the screen), the settings and the run
    // count, as Escape writes them.
    QCOMPARE(readIni(), ("1\r\n0\r\n0\r\n1\r\n7\r\n\"" + m_pics.toUtf8() + "\"\r\n\"\"\r\n5\r\n"));
}

void tst_show::helpKeyOpensHelpAndResumes()
{
    writeSettings(-1, 0, 5, m_pics);
    auto w = start();
    QVERIFY(w);
    sendKey(*w, Qt::Key_P);
    QString title;
    bool timerOffMeanwhile = false;
    QTimer::singleShot(50, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        title = modal->windowTitle();
        timerOffMeanwhile = !w->Timer1->isActive();
        modal->close();
    });
    sendKey(*w, Qt::Key_F1);
    QCOMPARE(title, QStringLiteral("Lumivane Help"));
    QVERIFY(timerOffMeanwhile);
    // Running again, still marked paused until the next switch.
    QVERIFY(w->Timer1->isActive());
    QVERIFY(w->Paused);
    QCOMPARE(int(ShownPic), 0);
}

void tst_show::setupCommandMovesOnByAFreshPicture()
{
    writeSettings(-1, 0, 5, m_pics);
    auto w = start();
    QVERIFY(w);
    QCOMPARE(int(ShownPic), 0);
    int opened = 0;
    auto okWhenUp = [&] {
        testsupport::onModal(QStringLiteral("Lumivane Setup"), [&](QWidget *setup) {
            ++opened;
            QVERIFY(!w->Timer1->isActive());
            static_cast<frmSetup *>(setup)->cmdOK->click();
        });
    };
    okWhenUp();
    sendKey(*w, Qt::Key_S);
    QCOMPARE(opened, 1);
    // The preloaded entry 1 is passed over for a freshly chosen one.
    QCOMPARE(int(ShownPic), 2);
    QCOMPARE(int(NextPic), 3);
    QVERIFY(w->Timer1->isActive());
    okWhenUp();
    QTest::mouseClick(w->Image1, Qt::RightButton);
    testsupport::preloadSettled(*w);
    QCOMPARE(opened, 2);
    QCOMPARE(int(ShownPic), 0);
    QCOMPARE(cursorCounter(), -1);
    // On the margin too.
    okWhenUp();
    QTest::mouseClick(w.get(), Qt::RightButton, {}, QPoint(3, 3));
    testsupport::preloadSettled(*w);
    QCOMPARE(opened, 3);
    QCOMPARE(int(ShownPic), 2);
}

void tst_show::exitFromSetupEndsTheShow()
{
    writeSettings(-1, 0, 5, m_pics);
    auto w = start();
    QVERIFY(w);
    testsupport::onModal(QStringLiteral("Lumivane Setup"), [&](QWidget *setup) {
        auto *s = static_cast<frmSetup *>(setup);
        s->chkRandom->setChecked(true);  // not applied: Exit saves what is in effect
        s->cmdExit->click();
    });
    sendKey(*w, Qt::Key_S);
    QVERIFY(w->isEnding());
    QVERIFY(!w->isVisible());
    QCOMPARE(readIni(), ("1\r\n0\r\n0\r\n0\r\n5\r\n\"" + m_pics.toUtf8() + "\"\r\n\"\"\r\n5\r\n"));
}

void tst_show::lShowsTheFirstEntryAndTracksIt()
{
    writeSettings(1, 0, 5, m_pics);
    auto w = start();
    QVERIFY(w);
    QCOMPARE(int(ShownPic), 2);
    sendKey(*w, Qt::Key_L);
    QCOMPARE(int(ShownPic), 0);
    QCOMPARE(shownColorIndex(*w), 0);
    QCOMPARE(int(NextPic), 1);
    QVERIFY(w->Timer1->isActive());
}

void tst_show::randomOrderStaysInTheList()
{
    writeSettings(0, 1, 5, m_pics);
    auto w = start();
    QVERIFY(w);
    QSet<int> seen;
    for (int i = 0; i < 60; ++i) {
        switchPic(*w);
        QVERIFY(ShownPic >= 0 && ShownPic < 4);
        QVERIFY(NextPic >= 0 && NextPic < 4);
        // ShownPic always names the picture on the screen.
        QCOMPARE(shownColorIndex(*w), int(ShownPic));
        seen.insert(ShownPic);
    }
    QCOMPARE(seen.size(), 4);
}

void tst_show::aPictureThatCannotBeLoadedIsLeftOut_data()
{
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("message");
    const char *moments[] = {"preloaded after a switch", "a timer switch waits for it", "at start-up"};
    for (const char *moment : moments) {
        // A file gone before start-up is not in the list at all; one gone
        // during the show leaves it without a word.
        if (QByteArray(moment) != "at start-up")
            QTest::addRow("deleted, %s", moment) << "delete" << moment << QString();
        QTest::addRow("not a picture, %s", moment) << "garble" << moment << "The following error occurred:  481:Invalid picture";
        QTest::addRow("over the budget, %s", moment) << "huge" << moment << "The following error occurred:  7:Out of memory";
    }
}

void tst_show::aPictureThatCannotBeLoadedIsLeftOut()
{
    QFETCH(QString, spoil);
    QFETCH(QString, moment);
    QFETCH(QString, message);
    // Red, green, a bad one, yellow: entry 2 cannot be loaded.
    const QString folder = m_dir.filePath("fragile");
    QDir(folder).removeRecursively();
    testsupport::writePicture(folder + "/1.jpg", QSize(50, 50), kPics[0].color);
    testsupport::writePicture(folder + "/2.jpg", QSize(50, 50), kPics[1].color);
    testsupport::writePicture(folder + "/3.jpg", QSize(50, 50), kPics[2].color);
    testsupport::writePicture(folder + "/4.jpg", QSize(50, 50), kPics[3].color);
    const QString bad = folder + "/3.jpg";
    const auto spoilIt = [&] {
        if (spoil == "delete")
            QVERIFY(QFile::remove(bad));
        else if (spoil == "garble")
            testsupport::writeFile(bad, "definitely not a picture");
        else
            testsupport::writeFile(bad, crafted::withJpegFrameSize(crafted::jpeg({64, 48}, true), 64000, 64000));
    };
    const bool atStartup = moment == "at start-up";
    // At start-up the saved place makes entry 2 the first picture.
    writeSettings(atStartup ? 1 : -1, 0, 30, folder);
    const QByteArray settingsBefore = readIni();
    QByteArray badBefore;
    if (atStartup) {
        spoilIt();
        QFile f(bad);
        badBefore = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    auto w = start();
    QVERIFY(w);
    if (!atStartup) {
        QCOMPARE(shownColorIndex(*w), 0);
        spoilIt();
        QFile f(bad);
        badBefore = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        if (moment == "a timer switch waits for it") {
            PictureDecoder::holdAnswersForTesting(true);
            w->SwitchPic();  // green; entry 2 is read, held
            w->SwitchPic();  // the next tick waits for it
            QVERIFY(w->preloadPending());
            PictureDecoder::holdAnswersForTesting(false);
        } else {
            w->SwitchPic();  // green, and entry 2 is read for the buffer
        }
        QVERIFY(testsupport::preloadSettled(*w));
    }
    if (spoil == "delete") {
        // Gone from the folder: not told of, gone from the list, and the
        // show goes on with the others.
        QTRY_COMPARE(PicCount(), 3);
        QCOMPARE(PicList.indexOf(bad), -1);
        QVERIFY(!w->isEnding());
        QList<int> seen;
        for (int i = 0; i < 6; ++i) {
            switchPic(*w);
            seen << shownColorIndex(*w);
        }
        QVERIFY2(!seen.contains(2), qPrintable(QString::number(seen.count(2))));
        QCOMPARE(seen.size(), 6);
        QVERIFY2(m_messages->messages.empty(), qPrintable(m_messages->texts().join('\n')));
        QCOMPARE(readIni(), settingsBefore);
        return;
    }
    // Told once; the show goes on with the picture after it, the timer
    // running a full interval.
    QCOMPARE(m_messages->texts(), QStringList{message});
    // Over the show, on its monitor: not under the pointer on another one.
    QCOMPARE(m_messages->messages.front().owner, w.get());
    QVERIFY(!w->isEnding());
    QVERIFY(w->Timer1->isActive());
    const int after = moment == "preloaded after a switch" ? 1 : 3;
    QCOMPARE(shownColorIndex(*w), after);
    QCOMPARE(int(ShownPic), after);
    QCOMPARE(int(NextPic), after == 1 ? 3 : 0);
    // Twice round the list: the entry is left out, and not told of again.
    QList<int> seen;
    for (int i = 0; i < 8; ++i) {
        switchPic(*w);
        seen << shownColorIndex(*w);
        QVERIFY(PicList[ShownPic].endsWith(QStringLiteral("/%1.jpg").arg(seen.last() + 1)));
    }
    QVERIFY2(!seen.contains(2), qPrintable(QString::number(seen.count(2))));
    QCOMPARE(seen.size(), 8);
    QCOMPARE(int(m_messages->messages.size()), 1);
    // The list, the file and the settings file are as they were.
    QCOMPARE(PicCount(), 4);
    QVERIFY(PicList[2].endsWith("/3.jpg"));
    QFile f(bad);
    QCOMPARE(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>"), badBefore);
    QCOMPARE(readIni(), settingsBefore);
}

void tst_show::whenNoPictureCanBeLoadedTheShowEndsSaved_data()
{
    QTest::addColumn<bool>("atStartup");
    QTest::newRow("the folder's pictures go during the show") << false;
    QTest::newRow("none of them loads at start-up") << true;
}

void tst_show::whenNoPictureCanBeLoadedTheShowEndsSaved()
{
    QFETCH(bool, atStartup);
    const QString folder = m_dir.filePath("vanishing");
    QDir(folder).removeRecursively();
    for (const char *name : {"1.jpg", "2.jpg", "3.jpg"})
        testsupport::writePicture(folder + "/" + name, QSize(50, 50));
    writeSettings(-1, 0, 30, folder);
    const auto removeAll = [&] {
        for (const char *name : {"1.jpg", "2.jpg", "3.jpg"})
            testsupport::writeFile(folder + "/" + name, "gone bad");
    };
    std::unique_ptr<frmLumivane> w;
    if (atStartup) {
        removeAll();
        w = start(false);
        QVERIFY(w);
    } else {
        w = start();
        QVERIFY(w);
        removeAll();
        switchPic(*w);  // entry 1 was decoded before; 2, 0 and 1 fail in turn
    }
    QVERIFY(w->isEnding());
    // Each entry is told of once, then the program ends as Escape ends it.
    const QString invalid = "The following error occurred:  481:Invalid picture";
    QCOMPARE(m_messages->texts(), QStringList({invalid, invalid, invalid}));
    QVERIFY(!w->Timer1->isActive());
    // Saved: the run count, and the place of the last entry tried.
    const QByteArray place = QByteArray::number(NextPic);
    QCOMPARE(readIni(), place + "\r\n0\r\n0\r\n0\r\n30\r\n\"" + folder.toUtf8() + "\"\r\n\"\"\r\n5\r\n");
    QVERIFY(NextPic >= 0 && NextPic < 3);
}

void tst_show::aFolderToStartFromIsTakenWithItsDrive_data()
{
    QTest::addColumn<QString>("picture");  // the one to start at, or none
    QTest::addColumn<int>("first");        // the colour shown first
    QTest::newRow("a folder") << QString() << 0;
    QTest::newRow("a picture in it") << QStringLiteral("c.jpg") << 2;
}

// A folder named on the command line is taken as the folder chooser takes
// one: with the drive it lies on, which the next chooser opens and the
// settings keep. The test's folder lies on a drive of its own, so that a
// drive left as it was would show.
void tst_show::aFolderToStartFromIsTakenWithItsDrive()
{
    QFETCH(QString, picture);
    QFETCH(int, first);
    static QString root;
    root = m_dir.path();
    const QString drive = root + QStringLiteral(" [Photos]");
    const auto realVolumes = DriveList::volumeSource;
    DriveList::volumeSource = [] {
        return QList<DriveList::Volume>{{QStringLiteral("/"), QStringLiteral("/")},
                                        {root, root + QStringLiteral(" [Photos]")}};
    };
    const auto restore = qScopeGuard([&] { DriveList::volumeSource = realVolumes; });
    writeSettings(-1, 0, 30, m_slow);
    auto w = std::make_unique<frmLumivane>();
    w->startFrom(m_pics, picture.isEmpty() ? QString() : m_pics + QLatin1Char('/') + picture);
    QVERIFY(w->Form_Load());
    QCOMPARE(PicFolder, m_pics);
    QCOMPARE(PicDrive, drive);
    QCOMPARE(shownColorIndex(*w), first);
}

void tst_show::aNamedPictureIsShownWhateverItsName_data()
{
    QTest::addColumn<bool>("besideOthers");  // a.jpg lies beside it
    QTest::addColumn<QString>("named");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow(".jpeg, in the list by its name") << true << QStringLiteral("n.jpeg") << QStringList{"a.jpg", "n.jpeg"};
    // Those the list leaves out join it at its end.
    QTest::newRow(".jpe") << true << QStringLiteral("0.jpe") << QStringList{"a.jpg", "0.jpe"};
    QTest::newRow("no extension") << true << QStringLiteral("0-scan") << QStringList{"a.jpg", "0-scan"};
    QTest::newRow("hidden") << true << QStringLiteral(".0.jpg") << QStringList{"a.jpg", ".0.jpg"};
    QTest::newRow("alone in its folder") << false << QStringLiteral("x.JPE") << QStringList{"x.JPE"};
}

// A picture the user names (on the command line, or with "Open with") is
// shown first, whatever its name, as long as it is a picture.
void tst_show::aNamedPictureIsShownWhateverItsName()
{
    QFETCH(bool, besideOthers);
    QFETCH(QString, named);
    QFETCH(QStringList, listed);
    const QString folder = m_dir.filePath(QStringLiteral("named"));
    QDir(folder).removeRecursively();
    if (besideOthers)
        testsupport::writePicture(folder + QStringLiteral("/a.jpg"), QSize(64, 48), kPics[0].color);
    testsupport::writePicture(folder + QLatin1Char('/') + named, QSize(64, 48), kPics[2].color, "jpeg");
    writeSettings(-1, 0, 30, m_pics);
    auto w = std::make_unique<frmLumivane>();
    w->startFrom(folder, folder + QLatin1Char('/') + named);
    QVERIFY(w->Form_Load());
    QStringList got;
    for (int i = 0; i < PicCount(); ++i)
        got << QDir(folder).relativeFilePath(PicList[i]);
    QCOMPARE(got, listed);
    QCOMPARE(shownColorIndex(*w), 2);
    QCOMPARE(m_messages->texts(), QStringList());
}

// A folder without pictures is refused as the command line refuses what it
// cannot show: on standard error, and in a message box as well when that
// is no terminal (the show was started from the desktop, and nobody would
// read it), as under the test runner.
void tst_show::aFolderWithoutPicturesIsRefusedOnTheScreen()
{
    const QString empty = m_dir.filePath(QStringLiteral("no pictures"));
    testsupport::writeFile(empty + QStringLiteral("/notes.txt"), "not a picture\n");
    writeSettings(-1, 0, 30, m_pics);
    auto w = std::make_unique<frmLumivane>();
    w->startFrom(empty, QString());
    QVERIFY(!w->Form_Load());
    QCOMPARE(w->exitStatus(), 2);
    if (platform::standardErrorIsTerminal()) {
        QCOMPARE(m_messages->texts(), QStringList());
    } else {
        QCOMPARE(m_messages->texts(), QStringList{empty + QStringLiteral(": no JPEG, BMP or GIF pictures in this folder")});
        QCOMPARE(m_messages->messages.front().icon, MsgIcon::Exclamation);
    }
}

void tst_show::aFolderToStartFromFollowsTheSubfolderChoice_data()
{
    QTest::addColumn<int>("subFolders");  // as saved
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("the folder alone") << 0 << QStringList{QStringLiteral("a.jpg")};
    QTest::newRow("subfolders included") << 1 << QStringList{QStringLiteral("inner/b.jpg"), QStringLiteral("a.jpg")};
}

// A folder named on the command line is searched as the saved choice of
// "Include subfolders" says, as one chosen in the folder chooser is.
void tst_show::aFolderToStartFromFollowsTheSubfolderChoice()
{
    QFETCH(int, subFolders);
    QFETCH(QStringList, listed);
    const QString nested = m_dir.filePath(QStringLiteral("nested"));
    testsupport::writePicture(nested + QStringLiteral("/a.jpg"), QSize(64, 48), Qt::red);
    testsupport::writePicture(nested + QStringLiteral("/inner/b.jpg"), QSize(64, 48), Qt::green);
    writeSettings(-1, 0, 30, m_pics, 0, subFolders);
    auto w = std::make_unique<frmLumivane>();
    w->startFrom(nested, QString());
    QVERIFY(w->Form_Load());
    // The show begins with the first picture found; the walk ends after.
    pictures::currentSearch().waitForEnd();
    QStringList got;
    for (int i = 0; i < PicCount(); ++i)
        got << QDir(nested).relativeFilePath(PicList[i]);
    QCOMPARE(got, listed);
}

void tst_show::aFolderToStartFromWithoutPicturesEndsTheProgram_data()
{
    QTest::addColumn<QStringList>("files");  // what the folder holds
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("files without a picture's name") << QStringList{"notes.txt", "photo.png"};
    // The saved choice leaves subfolders out.
    QTest::newRow("pictures in a subfolder only") << QStringList{"inner/a.jpg"};
}

// A folder named on the command line that gives no picture to show ends
// the program at once, with the status of a wrong command line, and
// without a window or a change to the settings.
void tst_show::aFolderToStartFromWithoutPicturesEndsTheProgram()
{
    QFETCH(QStringList, files);
    const QString folder = m_dir.filePath(QStringLiteral("no pictures/") + QTest::currentDataTag());
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : files)
        testsupport::writePicture(folder + QLatin1Char('/') + name, QSize(64, 48), Qt::red,
                                  name.endsWith(QLatin1String(".txt")) ? "bmp" : nullptr);
    writeSettings(2, 0, 30, m_pics, 0, 0);
    const QByteArray saved = readIni();
    auto w = std::make_unique<frmLumivane>();
    w->startFrom(folder, QString());
    QVERIFY(!w->Form_Load());
    QCOMPARE(w->exitStatus(), 2);
    QVERIFY(!w->isVisible());
    QCOMPARE(readIni(), saved);
}

void tst_show::badSavedIndexStartsTheListAgain()
{
    // Only a hand-edited file holds an index below -1: told once, then the
    // show starts from the list's first entry.
    writeSettings(-5, 0, 5, m_pics);
    auto w = start();
    QVERIFY(w);
    QCOMPARE(m_messages->texts(), QStringList{"The following error occurred:  9:Subscript out of range"});
    QCOMPARE(int(ShownPic), 0);
    QCOMPARE(shownColorIndex(*w), 0);
    QCOMPARE(int(NextPic), 1);
    QVERIFY(w->Timer1->isActive());
}

void tst_show::repeatsStampedDuringASwitchAreDropped()
{
    // The third picture is large and slow to read, so the switch that
    // preloads it (or waits for its preload) takes a while.
    const QString folder = m_dir.filePath("slow");
    if (!QFile::exists(folder + "/2.bmp")) {
        testsupport::writePicture(folder + "/0.jpg", QSize(64, 48), Qt::red);
        testsupport::writePicture(folder + "/1.jpg", QSize(64, 48), Qt::green);
        testsupport::writePicture(folder + "/2.bmp", QSize(2400, 1800), Qt::blue);
        testsupport::writePicture(folder + "/3.jpg", QSize(64, 48), Qt::yellow);
    }
    writeSettings(-1, 0, 30, folder);
    auto w = start();
    QVERIFY(w);
    // Fresh presses, each stamped when the one before it was done, until
    // one of them took long enough to stamp a repeat inside it.
    quint64 stamp = 100000;
    qint64 took = 0;
    int presses = 0;
    while (took < 40 && presses < 3) {
        stamp += quint64(took) + 1;
        const int before = ShownPic;
        QElapsedTimer t;
        t.start();
        sendKey(*w, Qt::Key_Space, false, stamp);
        took = t.elapsed();
        ++presses;
        QTRY_COMPARE(int(ShownPic), (before + 1) % 4);
    }
    if (took < 40)
        QSKIP("no switch took 40 ms here, too short to stamp a repeat inside it");
    const int shown = ShownPic;
    // Stamped half-way through that switch: the key was held meanwhile.
    sendKey(*w, Qt::Key_Space, true, stamp + quint64(took / 2));
    QTest::qWait(20);
    QCOMPARE(int(ShownPic), shown);
    // Stamped after it ended: the key still held down now.
    sendKey(*w, Qt::Key_Space, true, stamp + quint64(took) + 2);
    QTRY_COMPARE(int(ShownPic), (shown + 1) % 4);
}

void tst_show::keyRepeatsDoNotPileUp()
{
    writeSettings(-1, 0, 30, m_pics);
    auto w = start();
    QVERIFY(w);
    sendKey(*w, Qt::Key_Space, false, 100000);
    QCOMPARE(int(ShownPic), 1);
    // A repeat stamped before that switch ended was queued while it ran.
    sendKey(*w, Qt::Key_Space, true, 99990);
    QCOMPARE(int(ShownPic), 1);
    // A repeat stamped well after it is the key still held down.
    sendKey(*w, Qt::Key_Space, true, 100000 + 60000);
    QCOMPARE(int(ShownPic), 2);
    // A fresh press always counts.
    sendKey(*w, Qt::Key_Space, false, 50);
    QCOMPARE(int(ShownPic), 3);
}

// Sends a key press and returns how long the window took to handle it, in
// milliseconds, without waiting for any decode.
static qint64 pressNow(frmLumivane &w, Qt::Key key)
{
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    return t.elapsed();
}

void tst_show::switchWaitsForTheDecodeWithTheOldPictureUp()
{
    writeSettings(-1, 0, 30, m_slow);
    auto w = start(true, false);
    QCOMPARE(int(ShownPic), 0);
    QVERIFY2(w->preloadPending(), "the large picture was decoded before the test could press a key");
    // Space while the next picture decodes, Space again, then P: each is
    // answered at once (a decode takes hundreds of milliseconds).
    QVERIFY(pressNow(*w, Qt::Key_Space) < 100);
    QVERIFY(pressNow(*w, Qt::Key_Space) < 100);
    QVERIFY(pressNow(*w, Qt::Key_P) < 100);
    QVERIFY(w->preloadPending());
    QVERIFY(cursorCounter() >= 0);  // the first reaction to the keys came
    // The old picture stays on the screen, whole, until the new one is in.
    QCOMPARE(int(ShownPic), 0);
    QCOMPARE(shownColorIndex(*w), 0);
    const QImage shot = w->grab().toImage();
    QVERIFY(shot.pixelColor(512, 384).red() > 200);
    QVERIFY(testsupport::preloadSettled(*w));
    // Each press one step, the second after the first; then P, as it was
    // pressed, on the picture the second step put up.
    QCOMPARE(int(ShownPic), 2);
    QVERIFY(w->Image1->picture().pixelColor(320, 240).blue() > 200);
    QCOMPARE(int(NextPic), 0);
    QVERIFY(w->Paused);
    QVERIFY(!w->Timer1->isActive());
    QVERIFY(m_messages->messages.empty());
}

void tst_show::escapeDuringADecodeEndsAtOnce_data()
{
    QTest::addColumn<bool>("switchWaits");
    QTest::newRow("the next picture decodes") << false;
    // Space first: the switch waits for the picture, and Escape does not.
    QTest::newRow("a switch waits for it") << true;
}

void tst_show::escapeDuringADecodeEndsAtOnce()
{
    QFETCH(bool, switchWaits);
    writeSettings(-1, 0, 30, m_slow);
    auto w = start(true, false);
    QVERIFY2(w->preloadPending(), "the large picture was decoded before the test could press a key");
    if (switchWaits) {
        QVERIFY(pressNow(*w, Qt::Key_Space) < 100);
        QCOMPARE(int(ShownPic), 0);
    }
    QVERIFY(pressNow(*w, Qt::Key_Escape) < 100);
    QVERIFY(w->isEnding());
    QVERIFY(!w->isVisible());
    // Saved: the picture on the screen; the one after it was still being
    // decoded.
    QVERIFY(readIni().startsWith("0\r\n"));
    // The decode is abandoned, not finished.
    QElapsedTimer t;
    t.start();
    QVERIFY(QTest::qWaitFor([&] { return w->decoderIdle(); }, 5000));
    QVERIFY2(t.elapsed() < 100, qPrintable(QString::number(t.elapsed())));
    QVERIFY(m_messages->messages.empty());
}

void tst_show::deletionDuringADecodeShowsTheChosenPicture()
{
    // A copy of the slow folder, since a picture of it goes to the trash.
    const QString folder = m_dir.filePath("decoding-delete");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    for (const char *name : {"1.jpg", "2.jpg", "3.jpg"})
        QVERIFY(QFile::copy(m_slow + "/" + name, folder + "/" + name));
    writeSettings(-1, 0, 30, folder);
    auto w = start(true, false);
    QVERIFY2(w->preloadPending(), "the large picture was decoded before the test could press a key");
    setConfirmHook([](const QString &) { return true; });
    const qint64 took = pressNow(*w, Qt::Key_D);
    setConfirmHook({});
    QVERIFY2(took < 100, qPrintable(QString::number(took)));
    QVERIFY(!QFile::exists(folder + "/1.jpg"));
    QCOMPARE(PicCount(), 2);
    QVERIFY(testsupport::preloadSettled(*w));
    // The last entry took the deleted one's place; the picture that was
    // being decoded is the one shown, and ShownPic names it.
    QVERIFY(PicList[ShownPic].endsWith("/2.jpg"));
    QCOMPARE(w->Image1->picture().size(), QSize(1024, 682));
    QCOMPARE(int(NextPic), 0);
    QVERIFY(PicList[NextPic].endsWith("/3.jpg"));
    QVERIFY(w->Timer1->isActive());
    QVERIFY(m_messages->messages.empty());
}

void tst_show::aPictureNoLongerWantedIsNeverShown_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("large JPEG, stopped early") << "decoding";
    QTest::newRow("large BMP, decoded to its end") << "decoding-bmp";
}

void tst_show::aPictureNoLongerWantedIsNeverShown()
{
    QFETCH(QString, folder);
    writeSettings(-1, 0, 30, m_dir.filePath(folder));
    auto w = start(true, false);
    QVERIFY2(w->preloadPending(), "the large picture was decoded before the test could press a key");
    // L asks for entry 0 while entry 1 decodes: entry 1's answer is stale.
    QVERIFY(pressNow(*w, Qt::Key_L) < 100);
    int largeShown = 0, emptyShown = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000 && (w->preloadPending() || ShownPic != 0)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (w->Image1->picture().size() == QSize(1024, 682))
            ++largeShown;
        if (w->Image1->picture().isNull())
            ++emptyShown;
    }
    QCOMPARE(int(ShownPic), 0);
    QCOMPARE(shownColorIndex(*w), 0);
    QCOMPARE(int(NextPic), 1);
    QCOMPARE(largeShown, 0);
    QCOMPARE(emptyShown, 0);
}

namespace {

// Every picture the screen shows, by its colour, in order.
class ScreenRecorder : public QObject {
public:
    explicit ScreenRecorder(std::function<int()> shown) : m_shown(std::move(shown)) { m_last = m_shown(); }
    QList<int> seen;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            const int now = m_shown();
            if (now != m_last)
                seen << now;
            m_last = now;
        }
        return false;
    }

private:
    std::function<int()> m_shown;
    int m_last = -1;
};

// Holds the next picture's decode for as long as it lives.
struct HeldDecodes {
    HeldDecodes() { hold(); }
    ~HeldDecodes() { release(); }
    void hold() { PictureDecoder::holdAnswersForTesting(true); }
    void release() { PictureDecoder::holdAnswersForTesting(false); }
};

}  // namespace

void tst_show::heldSpaceMakesNoBacklog_data()
{
    // How the window system hands over the key's repeats. "shown" lists
    // each picture the screen showed, in order.
    QTest::addColumn<QString>("delivered");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("repeats marked as such") << "marked" << QList<int>{1, 2};
    // X11 sends each repeat as a release and a press in one millisecond,
    // which Qt marks only when it finds both queued at once.
    QTest::newRow("release and press in one millisecond") << "pairs" << QList<int>{1, 2};
    // Let go and pressed again: every press is a step.
    QTest::newRow("taps") << "taps" << QList<int>{1, 2, 3, 0};
}

// Space held while the picture after the one it put up still decodes: the
// repeats that come meanwhile are dropped, and the next one after the
// decode is a step again.
void tst_show::heldSpaceMakesNoBacklog()
{
    QFETCH(QString, delivered);
    QFETCH(QList<int>, shown);
    writeSettings(-1, 0, 30, m_pics);
    auto w = start();
    QVERIFY(w);
    ScreenRecorder screen([&] { return shownColorIndex(*w); });
    w->Image1->installEventFilter(&screen);
    const auto key = [&](QEvent::Type type, quint64 stamp) {
        QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QString(), delivered == "marked" && stamp > 100000);
        e.setTimestamp(stamp);
        QApplication::sendEvent(w.get(), &e);
    };
    const auto repeat = [&](quint64 stamp) {
        key(QEvent::KeyRelease, stamp);
        key(QEvent::KeyPress, delivered == "taps" ? stamp + 120 : stamp);
    };
    HeldDecodes held;
    key(QEvent::KeyPress, 100000);
    QVERIFY(w->preloadPending());
    repeat(100500);
    repeat(100540);
    held.release();
    QVERIFY(testsupport::preloadSettled(*w));
    // Long after: the key still held, or tapped once more.
    repeat(100000 + 60000);
    QVERIFY(testsupport::preloadSettled(*w));
    w->Image1->removeEventFilter(&screen);
    QCOMPARE(screen.seen, shown);
    QCOMPARE(int(ShownPic), shown.last());
}

void tst_show::eachCommandActsOnTheScreen_data()
{
    // Entry 1 (green) is on the screen and entry 2 (blue) is the next
    // picture, ready in the buffer or still decoding. "acted" is the picture
    // the command acted on (-1 where it acts on none): the one the deletion
    // asked about and trashed, the one under the setup or help screen, the
    // one the show paused on. "shown" lists each picture the screen showed
    // after the command, in order. The timer: running, paused, halted, ended.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("moment");
    QTest::addColumn<int>("acted");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QString>("timer");
    struct Row {
        const char *command;
        int acted[3];
        QList<int> shown[3];
        const char *timer[3];
    };
    const char *moments[3] = {"buffer ready", "timer switch waiting", "press switch waiting"};
    const Row rows[] = {
        // A press takes the timer's switch over; after a press it is one step more.
        {"space", {-1, -1, -1}, {{2}, {2}, {2, 3}}, {"running", "running", "running"}},
        {"left click", {-1, -1, -1}, {{2}, {2}, {2, 3}}, {"running", "running", "running"}},
        // Any other command drops the timer's waiting switch and acts on the
        // picture on the screen; after a press, it acts on that press's picture.
        {"P", {1, 1, 2}, {{}, {}, {2}}, {"paused", "paused", "paused"}},
        {"D", {1, 1, 2}, {{2}, {2}, {2, 3}}, {"running", "running", "running"}},
        {"S", {1, 1, 2}, {{3}, {3}, {2, 0}}, {"running", "running", "running"}},
        {"right click", {1, 1, 2}, {{3}, {3}, {2, 0}}, {"running", "running", "running"}},
        {"H", {1, 1, 2}, {{}, {}, {2}}, {"running", "running", "running"}},
        {"L", {-1, -1, -1}, {{0}, {0}, {2, 0}}, {"running", "running", "running"}},
        {"other key", {-1, -1, -1}, {{}, {}, {2}}, {"running", "running", "running"}},
        {"middle click", {-1, -1, -1}, {{}, {}, {2}}, {"halted", "halted", "halted"}},
        {"Escape", {-1, -1, -1}, {{}, {}, {}}, {"ended", "ended", "ended"}},
    };
    for (const Row &r : rows)
        for (int m = 0; m < 3; ++m)
            QTest::addRow("%s, %s", r.command, moments[m])
                << r.command << moments[m] << r.acted[m] << r.shown[m] << r.timer[m];
}

void tst_show::eachCommandActsOnTheScreen()
{
    QFETCH(QString, command);
    QFETCH(QString, moment);
    QFETCH(int, acted);
    QFETCH(QList<int>, shown);
    QFETCH(QString, timer);
    // A copy of the pictures, since one of them may go to the trash.
    const QString folder = m_dir.filePath("acting");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    for (const Pic &p : kPics)
        QVERIFY(QFile::copy(m_pics + "/" + p.name, folder + "/" + p.name));
    writeSettings(-1, 0, 30, folder);
    auto w = start();
    QVERIFY(w);
    HeldDecodes held;
    if (moment == "buffer ready") {
        held.release();
        switchPic(*w);
        QVERIFY(!w->preloadPending());
        held.hold();
    } else {
        w->SwitchPic();  // shows entry 1 at once; entry 2 decodes, held
        QVERIFY(w->preloadPending());
        if (moment == "timer switch waiting") {
            w->SwitchPic();  // the next tick waits for entry 2
            // The timer rests meanwhile: its interval counts from the picture.
            QVERIFY(!w->Timer1->isActive());
        } else {
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
            QApplication::sendEvent(w.get(), &space);  // the press waits for entry 2
        }
        QVERIFY(w->preloadPending());
    }
    QCOMPARE(shownColorIndex(*w), 1);
    while (ShowCursor(false) >= 0) {
    }
    ScreenRecorder screen([&] { return shownColorIndex(*w); });
    w->Image1->installEventFilter(&screen);

    int actedOn = -1;
    QStringList asked;
    setConfirmHook([&](const QString &question) {
        asked << question;
        return true;
    });
    const auto underDialog = [&](QWidget *dialog) {
        actedOn = shownColorIndex(*w);
        if (auto *setup = qobject_cast<frmSetup *>(dialog))
            setup->cmdOK->click();
        else
            dialog->close();
    };
    if (command == "S" || command == "right click")
        testsupport::onModal(QStringLiteral("Lumivane Setup"), underDialog);
    if (command == "H")
        testsupport::onModal(QStringLiteral("Lumivane Help"), underDialog);
    const QHash<QString, Qt::Key> keys = {{"space", Qt::Key_Space}, {"P", Qt::Key_P},     {"D", Qt::Key_D},
                                          {"S", Qt::Key_S},         {"H", Qt::Key_H},     {"L", Qt::Key_L},
                                          {"other key", Qt::Key_X}, {"Escape", Qt::Key_Escape}};
    if (keys.contains(command)) {
        QKeyEvent press(QEvent::KeyPress, keys[command], Qt::NoModifier);
        QApplication::sendEvent(w.get(), &press);
    } else if (command == "left click") {
        QTest::mouseClick(w->Image1, Qt::LeftButton);
    } else if (command == "right click") {
        QTest::mouseClick(w->Image1, Qt::RightButton);
    } else {
        QTest::mouseClick(w->Image1, Qt::MiddleButton);
    }
    // A key is seen at once, also when its work waits: the pointer shows.
    // A left or middle click never shows it.
    if (moment != "buffer ready" && command != "Escape" && command != "right click")
        QCOMPARE(cursorCounter() >= 0, keys.contains(command));
    held.release();
    QVERIFY(testsupport::preloadSettled(*w));
    setConfirmHook({});
    w->Image1->removeEventFilter(&screen);

    if (command == "D") {
        QCOMPARE(asked.size(), 1);
        const QString name = kPics[acted].name;
        QVERIFY2(asked.first().contains(name), qPrintable(asked.first()));
        QVERIFY(!QFile::exists(folder + "/" + name));
        actedOn = acted;
        QCOMPARE(PicCount(), 3);
    } else {
        QCOMPARE(PicCount(), 4);
        QVERIFY(asked.isEmpty());
    }
    if (command == "P" && w->Paused)
        actedOn = shownColorIndex(*w);
    QCOMPARE(actedOn, acted);
    QCOMPARE(screen.seen, shown);
    // ShownPic names what is on the screen.
    if (!w->isEnding())
        QVERIFY(PicList[ShownPic].endsWith(kPics[shownColorIndex(*w)].name));
    const QString state = w->isEnding()            ? "ended"
                          : w->Timer1->isActive()  ? (w->Paused ? "running, marked paused" : "running")
                          : w->Paused              ? "paused"
                                                   : "halted";
    QCOMPARE(state, timer);
    QVERIFY(m_messages->messages.empty());
}

QTEST_MAIN(tst_show)
#include "tst_show.moc"
