#include "TestSupport.h"
#include "pictures/LiveFolder.h"
#include "pictures/PictureSearch.h"
#include "pictures/frmDirectory.h"
#include "platform/Cursor.h"
#include "platform/DirectoryReader.h"
#include "platform/InstanceLock.h"
#include "settings/Module1.h"
#include "platform/Screen.h"
#include "settings/frmSetup.h"
#include "show/frmLumivane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace Module1;
using namespace platform;

namespace {

// Holds back the reading of one folder, as a slow share does, until the
// test lets it go: the walk cannot end before then.
class HeldFolder {
public:
    explicit HeldFolder(std::string suffix) : m_suffix(std::move(suffix))
    {
        setBeforeReadForTesting([this](const std::string &path) {
            if (path.size() < m_suffix.size() || path.compare(path.size() - m_suffix.size(), m_suffix.size(), m_suffix) != 0)
                return;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_open.wait_for(lock, std::chrono::seconds(120), [this] { return m_released; });
        });
    }
    ~HeldFolder()
    {
        release();
        pictures::currentSearch().stop();  // no folder is read after this
        setBeforeReadForTesting({});
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_open.notify_all();
    }

private:
    std::string m_suffix;
    std::mutex m_mutex;
    std::condition_variable m_open;
    bool m_released = false;
};

constexpr int kFolders = 30;
constexpr int kPerFolder = 2;

}  // namespace

// The show over a tree that is still being walked: it starts with what has
// been found, and every command works meanwhile.
class tst_showwalk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theShowRunsWhileTheWalkGoesOn();
    void folderOrderWaitsForTheWalkAtTheEndOfWhatIsFound();
    void randomOrderDrawsFromWhatIsFound();
    void aSavedPlaceNotYetReachedIsWaitedFor();
    void aPlaceDeepInALargeLibraryIsResumed();
    void setupCountsTheWalk();
    void aShareThatNoLongerAnswersNeverHoldsTheProgram();
    void aPictureCopiedInJoinsAtItsPlace();
    void aHalfCopiedPictureWaitsUntilItIsComplete();
    void aRemovedPictureLeavesQuietly_data();
    void aRemovedPictureLeavesQuietly();
    void aFileGoneBeforeItsLoadLeavesQuietly();
    void aFolderGoneUnseenEndsTheShowAtItsFirstLoad();
    void escapeKeepsThePlaceOfThePictureOnTheScreen_data();
    void escapeKeepsThePlaceOfThePictureOnTheScreen();
    void theFolderEmptiedOrGoneEndsTheShowOnce_data();
    void theFolderEmptiedOrGoneEndsTheShowOnce();
    void changesUnseenAreFoundByWalkingAgain();
    void aFileAWalkFindsGrowingWaitsUntilItStops();

private:
    // A living folder of its own for one test: pictures a, c and e, with
    // the show started on it in folder order, the first picture shown and
    // the folder followed.
    std::unique_ptr<frmLumivane> startLiving(const QString &folder, int nextPic = -1);
    static bool settledAndFollowing(frmLumivane &w);
    void writeSettings(int nextPic, int random, const QString &folder);
    std::unique_ptr<frmLumivane> start();
    static void key(frmLumivane &w, Qt::Key k);
    QString expectedPath(int index) const;

    QTemporaryDir m_dir;
    QString m_prog;
    QString m_lib;
    std::unique_ptr<testsupport::MessageRecorder> m_messages;
    std::unique_ptr<testsupport::ModalGuard> m_guard;
};

void tst_showwalk::initTestCase()
{
    frmLumivane::splashMs = 0;
    setInstanceLockName("lumivane-tst-showwalk-" + QByteArray::number(QCoreApplication::applicationPid()));
    m_prog = m_dir.filePath("prog");
    m_lib = m_dir.filePath("library");
    const QString one = m_dir.filePath("one.jpg");
    testsupport::writePicture(one, QSize(64, 48), Qt::red);
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = QStringLiteral("%1/f%2").arg(m_lib).arg(f, 2, 10, QLatin1Char('0'));
        QVERIFY(QDir().mkpath(folder));
        for (int p = 0; p < kPerFolder; ++p)
            QVERIFY(QFile::copy(one, QStringLiteral("%1/%2.jpg").arg(folder).arg(QChar('a' + p))));
    }
}

void tst_showwalk::init()
{
    QDir(m_prog).removeRecursively();
    QDir().mkpath(m_prog);
    setProgramFolderForTesting(m_prog);
    resetState();
    resetCursorCounter();
    m_messages = std::make_unique<testsupport::MessageRecorder>();
    m_guard = std::make_unique<testsupport::ModalGuard>();
}

void tst_showwalk::cleanup()
{
    testsupport::settleQuit();
    pictures::currentSearch().stop();
    frmDirectory::unload();
    m_messages.reset();
    m_guard.reset();
    releaseInstanceLock();
    pictures::LiveFolder::instance()->stop();
    pictures::LiveFolder::setWatchingForTesting(true);
    pictures::LiveFolder::setWalkSpacingForTesting(60 * 1000);
}

void tst_showwalk::writeSettings(int nextPic, int random, const QString &folder)
{
    testsupport::writeFile(m_prog + "/Lumivane.ini",
                           QStringLiteral("%1\r\n%2\r\n1\r\n0\r\n5\r\n\"%3\"\r\n\"\"\r\n4\r\n")
                               .arg(nextPic)
                               .arg(random)
                               .arg(folder)
                               .toUtf8());
}

std::unique_ptr<frmLumivane> tst_showwalk::start()
{
    auto w = std::make_unique<frmLumivane>();
    if (!w->Form_Load()) {
        QTest::qFail("start-up ended the program", __FILE__, __LINE__);
        return nullptr;
    }
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()) || !testsupport::preloadSettled(*w)) {
        QTest::qFail("the show did not come up with its next picture", __FILE__, __LINE__);
        return nullptr;
    }
    return w;
}

void tst_showwalk::key(frmLumivane &w, Qt::Key k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
}

QString tst_showwalk::expectedPath(int index) const
{
    // The folders from the last in name order to the first.
    return QStringLiteral("%1/f%2/%3.jpg")
        .arg(m_lib)
        .arg(kFolders - 1 - index / kPerFolder, 2, 10, QLatin1Char('0'))
        .arg(QChar('a' + index % kPerFolder));
}

void tst_showwalk::theShowRunsWhileTheWalkGoesOn()
{
    HeldFolder held("/f00");  // walked last
    writeSettings(-1, 0, m_lib);
    auto w = start();
    QVERIFY(w);
    QVERIFY(pictures::currentSearch().running());
    QCOMPARE(ShownPic, 0);
    QCOMPARE(PicList.path(0), expectedPath(0));
    QCOMPARE(PicCount(), (kFolders - 1) * kPerFolder);
    // Space goes on through the list as found, L goes back to its first.
    for (int i = 1; i <= 3; ++i) {
        key(*w, Qt::Key_Space);
        QVERIFY(testsupport::preloadSettled(*w));
        QCOMPARE(ShownPic, i);
    }
    key(*w, Qt::Key_L);
    QVERIFY(testsupport::preloadSettled(*w));
    QCOMPARE(ShownPic, 0);
    key(*w, Qt::Key_Space);
    QVERIFY(testsupport::preloadSettled(*w));
    QVERIFY(pictures::currentSearch().running());
    // Escape during the walk saves the place as always: the picture on
    // the screen.
    key(*w, Qt::Key_Escape);
    QVERIFY(w->isEnding());
    QFile ini(m_prog + "/Lumivane.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readLine(), QByteArray("1\r\n"));
    QVERIFY(m_messages->messages.empty());
}

void tst_showwalk::folderOrderWaitsForTheWalkAtTheEndOfWhatIsFound()
{
    auto held = std::make_unique<HeldFolder>("/f00");
    writeSettings(-1, 0, m_lib);
    auto w = start();
    QVERIFY(w);
    const int found = PicCount();
    QCOMPARE(found, (kFolders - 1) * kPerFolder);
    for (int i = 1; i < found - 1; ++i) {
        key(*w, Qt::Key_Space);
        QVERIFY(testsupport::preloadSettled(*w));
    }
    key(*w, Qt::Key_Space);
    QTRY_COMPARE(ShownPic, found - 1);
    // The picture after the last one found is not known yet: not the first
    // of the list again, but a wait, with the last one left on the screen.
    QVERIFY(w->preloadPending());
    key(*w, Qt::Key_Space);
    QTest::qWait(50);
    QCOMPARE(ShownPic, found - 1);
    held->release();
    QTRY_COMPARE(ShownPic, found);
    QCOMPARE(PicList.path(ShownPic), expectedPath(found));
    QVERIFY(testsupport::preloadSettled(*w));
    QCOMPARE(NextPic, found + 1);
    QVERIFY(m_messages->messages.empty());
}

void tst_showwalk::randomOrderDrawsFromWhatIsFound()
{
    auto held = std::make_unique<HeldFolder>("/f00");
    writeSettings(-1, 1, m_lib);
    auto w = start();
    QVERIFY(w);
    const int found = PicCount();
    for (int i = 0; i < 20; ++i) {
        key(*w, Qt::Key_Space);
        QVERIFY(testsupport::preloadSettled(*w));
        QVERIFY(ShownPic >= 0 && ShownPic < found);
        QVERIFY(NextPic >= 0 && NextPic < found);
    }
    held->release();
    QTRY_VERIFY(!pictures::currentSearch().running());
    QCOMPARE(PicCount(), kFolders * kPerFolder);
    // From now on the whole list is drawn from: the last folder's pictures
    // come up too.
    bool lastFolder = false;
    for (int i = 0; i < 400 && !lastFolder; ++i) {
        key(*w, Qt::Key_Space);
        QVERIFY(testsupport::preloadSettled(*w));
        lastFolder = ShownPic >= found;
    }
    QVERIFY(lastFolder);
}

void tst_showwalk::aSavedPlaceNotYetReachedIsWaitedFor()
{
    // Saved: the first picture of the folder walked last; the show resumes
    // on the one after it, however long the walk takes to get there.
    const int saved = (kFolders - 1) * kPerFolder;
    HeldFolder held("/f00");
    writeSettings(saved, 0, m_lib);
    std::thread later([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.release();
    });
    auto w = start();
    later.join();
    QVERIFY(w);
    QCOMPARE(ShownPic, saved + 1);
    QCOMPARE(PicList.path(ShownPic), expectedPath(saved + 1));
}

void tst_showwalk::aPlaceDeepInALargeLibraryIsResumed()
{
    // 40,000 pictures, more than a 16-bit place could name: a saved place
    // of 39,998 resumes in the last folder that the walk reaches, on its
    // last picture. Links to one picture keep the tree quick to make.
    const QString big = m_dir.filePath("big");
    const QString one = m_dir.filePath("one.jpg");
    for (int f = 0; f < 40; ++f) {
        const QString folder = QStringLiteral("%1/y%2").arg(big).arg(f, 2, 10, QLatin1Char('0'));
        QVERIFY(QDir().mkpath(folder));
        for (int p = 0; p < 1000; ++p) {
            const QByteArray to = QFile::encodeName(QStringLiteral("%1/p%2.jpg").arg(folder).arg(p, 3, 10, QLatin1Char('0')));
            QVERIFY(::link(QFile::encodeName(one).constData(), to.constData()) == 0);
        }
    }
    writeSettings(39998, 0, big);
    auto w = start();
    QVERIFY(w);
    QCOMPARE(ShownPic, 39999);
    QCOMPARE(PicList.path(ShownPic), big + "/y00/p999.jpg");
    QVERIFY(m_messages->messages.empty());
    pictures::currentSearch().waitForEnd();
    QCOMPARE(PicCount(), 40000);
    // The place goes back to the file as the plain number it is.
    key(*w, Qt::Key_Escape);
    QFile ini(m_prog + "/Lumivane.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readLine(), QByteArray("39999\r\n"));
    QDir(big).removeRecursively();
}

void tst_showwalk::setupCountsTheWalk()
{
    auto held = std::make_unique<HeldFolder>("/f00");
    PicFolder = m_lib;
    pictures::SearchFolder(m_lib);
    pictures::currentSearch().waitFor((kFolders - 1) * kPerFolder);
    frmSetup s(nullptr, nullptr);
    s.Form_Load();
    s.Form_Activate();
    QCOMPARE(s.lblFileCount->text(), QStringLiteral("This folder structure contains 58 pictures."));
    held->release();
    QTRY_COMPARE(s.lblFileCount->text(), QStringLiteral("This folder structure contains 60 pictures."));
}

void tst_showwalk::aShareThatNoLongerAnswersNeverHoldsTheProgram()
{
    // A share that stops answering in the middle of the walk: the walk is
    // let go at once when a new list is made or the program ends, and the
    // list keeps what was found.
    HeldFolder held("/f00");
    pictures::SearchFolder(m_lib);
    pictures::currentSearch().waitFor((kFolders - 1) * kPerFolder);
    QElapsedTimer stopping;
    stopping.start();
    pictures::currentSearch().stop();
    QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));
    QVERIFY(!pictures::currentSearch().running());
    QCOMPARE(PicCount(), (kFolders - 1) * kPerFolder);
    held.release();
    QTest::qWait(200);  // the walk left behind sees its stop and ends
}

std::unique_ptr<frmLumivane> tst_showwalk::startLiving(const QString &folder, int nextPic)
{
    QDir(folder).removeRecursively();
    for (const char *name : {"a", "c", "e"})
        testsupport::writePicture(QStringLiteral("%1/%2.jpg").arg(folder, name), QSize(64, 48), Qt::blue);
    writeSettings(nextPic, 0, folder);
    auto w = start();
    if (w && !settledAndFollowing(*w)) {
        QTest::qFail("the folder was not followed", __FILE__, __LINE__);
        return nullptr;
    }
    return w;
}

bool tst_showwalk::settledAndFollowing(frmLumivane &w)
{
    // Following begins with one more walk, watching each folder as it goes.
    QElapsedTimer t;
    t.start();
    while (pictures::currentSearch().running() || !pictures::LiveFolder::instance()->following()
           || pictures::LiveFolder::instance()->walking()) {
        if (t.elapsed() > 20000)
            return false;
        QTest::qWait(10);
    }
    return testsupport::preloadSettled(w);
}

void tst_showwalk::aPictureCopiedInJoinsAtItsPlace()
{
    const QString folder = m_dir.filePath("living");
    auto w = startLiving(folder);
    QVERIFY(w);
    QCOMPARE(ShownPic, 0);  // a, with c decoded ahead
    QCOMPARE(NextPic, 1);
    // b joins between the two: the picture ahead stays what it was.
    testsupport::writePicture(folder + "/b.jpg", QSize(64, 48), Qt::green);
    QTRY_COMPARE_WITH_TIMEOUT(PicCount(), 4, 20000);
    QCOMPARE(testsupport::picList(),
             (QStringList{folder + "/a.jpg", folder + "/b.jpg", folder + "/c.jpg", folder + "/e.jpg"}));
    QCOMPARE(ShownPic, 0);
    QCOMPARE(NextPic, 2);
    // A new subfolder's pictures come before the folder's own.
    QVERIFY(QDir().mkpath(folder + "/new"));
    testsupport::writePicture(folder + "/new/x.jpg", QSize(64, 48), Qt::green);
    QTRY_COMPARE_WITH_TIMEOUT(PicCount(), 5, 20000);
    QCOMPARE(PicList.path(0), folder + "/new/x.jpg");
    QCOMPARE(ShownPic, 1);
    QCOMPARE(NextPic, 3);
    key(*w, Qt::Key_Space);
    QVERIFY(testsupport::preloadSettled(*w));
    QCOMPARE(PicList.path(ShownPic), folder + "/c.jpg");
    // A picture moved in whole joins as well, and one in a folder moved in.
    QVERIFY(QDir().mkpath(m_dir.filePath("outside/sub")));
    testsupport::writePicture(m_dir.filePath("outside/d.jpg"), QSize(64, 48), Qt::green);
    testsupport::writePicture(m_dir.filePath("outside/sub/y.jpg"), QSize(64, 48), Qt::green);
    QVERIFY(QFile::rename(m_dir.filePath("outside/d.jpg"), folder + "/d.jpg"));
    QVERIFY(QDir().rename(m_dir.filePath("outside/sub"), folder + "/sub"));
    QTRY_COMPARE_WITH_TIMEOUT(PicCount(), 7, 20000);
    QCOMPARE(testsupport::picList(),
             (QStringList{folder + "/sub/y.jpg", folder + "/new/x.jpg", folder + "/a.jpg", folder + "/b.jpg",
                          folder + "/c.jpg", folder + "/d.jpg", folder + "/e.jpg"}));
    QCOMPARE(PicList.path(ShownPic), folder + "/c.jpg");
    QCOMPARE(PicList.path(NextPic), folder + "/e.jpg");  // decoded before d came
    // A folder moved away takes its pictures along.
    QVERIFY(QDir().rename(folder + "/new", m_dir.filePath("outside/new")));
    QTRY_COMPARE_WITH_TIMEOUT(PicCount(), 6, 20000);
    QCOMPARE(PicList.path(ShownPic), folder + "/c.jpg");
    QVERIFY(m_messages->messages.empty());
}

void tst_showwalk::aHalfCopiedPictureWaitsUntilItIsComplete()
{
    const QString folder = m_dir.filePath("halfway");
    auto w = startLiving(folder);
    QVERIFY(w);
    QFile part(folder + "/b.jpg");
    QVERIFY(part.open(QIODevice::WriteOnly));
    QVERIFY(part.write(QByteArray(2000, '\xff')) == 2000);
    QVERIFY(part.flush());
    // Another picture, complete, joins meanwhile: the half one does not.
    testsupport::writePicture(folder + "/d.jpg", QSize(64, 48), Qt::green);
    QTRY_COMPARE_WITH_TIMEOUT(PicCount(), 4, 20000);
    QCOMPARE(PicList.indexOf(folder + "/b.jpg"), -1);
    part.close();
    QTRY_COMPARE_WITH_TIMEOUT(PicList.indexOf(folder + "/b.jpg"), 1, 20000);
}

void tst_showwalk::aRemovedPictureLeavesQuietly_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("nextShown");  // after Space
    QTest::newRow("the picture on the screen") << "a" << "c";
    QTest::newRow("the picture decoded ahead") << "c" << "e";
    QTest::newRow("another one") << "e" << "c";
}

void tst_showwalk::aRemovedPictureLeavesQuietly()
{
    QFETCH(QString, removed);
    QFETCH(QString, nextShown);
    const QString folder = m_dir.filePath("leaving");
    auto w = startLiving(folder);
    QVERIFY(w);
    QVERIFY(QFile::remove(QStringLiteral("%1/%2.jpg").arg(folder, removed)));
    QTRY_COMPARE_WITH_TIMEOUT(PicCount(), 2, 20000);
    QVERIFY(testsupport::preloadSettled(*w));
    // The picture on the screen has left the list: no entry stands for it,
    // so that a deletion cannot take another picture in its stead.
    QCOMPARE(ShownPic, removed == "a" ? -1 : 0);
    key(*w, Qt::Key_Space);
    QVERIFY(testsupport::preloadSettled(*w));
    QCOMPARE(PicList.path(ShownPic), QStringLiteral("%1/%2.jpg").arg(folder, nextShown));
    QVERIFY(!w->isEnding());
    QVERIFY2(m_messages->messages.empty(), qPrintable(m_messages->texts().join('\n')));
}

void tst_showwalk::aFileGoneBeforeItsLoadLeavesQuietly()
{
    // The list still holds a picture whose file has gone (nothing told of
    // it): its load fails, and it leaves without a word.
    const QString folder = m_dir.filePath("vanished");
    auto w = startLiving(folder);
    QVERIFY(w);
    pictures::LiveFolder::instance()->stop();
    QVERIFY(QFile::remove(folder + "/e.jpg"));
    key(*w, Qt::Key_Space);  // c on the screen, e wanted next
    QTRY_COMPARE_WITH_TIMEOUT(PicCount(), 2, 20000);
    QVERIFY(testsupport::preloadSettled(*w));
    QCOMPARE(PicList.path(ShownPic), folder + "/c.jpg");
    QCOMPARE(PicList.path(NextPic), folder + "/a.jpg");
    QVERIFY2(m_messages->messages.empty(), qPrintable(m_messages->texts().join('\n')));
    // A damaged picture is still told of, once.
    testsupport::writeFile(folder + "/a.jpg", "not a picture");
    key(*w, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(int(m_messages->messages.size()), 1, 20000);
    QVERIFY(!w->isEnding());
}

void tst_showwalk::aFolderGoneUnseenEndsTheShowAtItsFirstLoad()
{
    // A disk unplugged where nothing tells of it: the first load that fails
    // ends the show, with one message, not one for each picture.
    const QString folder = m_dir.filePath("unplugged");
    auto w = startLiving(folder);
    QVERIFY(w);
    pictures::LiveFolder::instance()->stop();
    QVERIFY(QDir().rename(folder, m_dir.filePath("unplugged-away")));
    key(*w, Qt::Key_Space);  // c, decoded before; e fails to load
    QTRY_VERIFY_WITH_TIMEOUT(w->isEnding(), 20000);
    QCOMPARE(m_messages->texts(), QStringList{"The following error occurred:  76:Path not found"});
    QFile ini(m_prog + "/Lumivane.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readLine(), QByteArray("1\r\n"));  // c's place
    QVERIFY(QDir(m_dir.filePath("unplugged-away")).removeRecursively());
}

void tst_showwalk::escapeKeepsThePlaceOfThePictureOnTheScreen_data()
{
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("saved");
    QTest::newRow("nothing added") << "" << "1";
    QTest::newRow("a picture added before") << "b" << "2";
    QTest::newRow("a picture added after") << "f" << "1";
    QTest::newRow("the picture itself removed") << "-c" << "0";
}

void tst_showwalk::escapeKeepsThePlaceOfThePictureOnTheScreen()
{
    QFETCH(QString, added);
    QFETCH(QString, saved);
    const QString folder = m_dir.filePath("place");
    auto w = startLiving(folder);
    QVERIFY(w);
    key(*w, Qt::Key_Space);
    QVERIFY(testsupport::preloadSettled(*w));
    QCOMPARE(PicList.path(ShownPic), folder + "/c.jpg");
    if (added.startsWith('-')) {
        QVERIFY(QFile::remove(QStringLiteral("%1/%2.jpg").arg(folder, added.mid(1))));
        QTRY_COMPARE_WITH_TIMEOUT(PicCount(), 2, 20000);
    } else if (!added.isEmpty()) {
        testsupport::writePicture(QStringLiteral("%1/%2.jpg").arg(folder, added), QSize(64, 48), Qt::green);
        QTRY_COMPARE_WITH_TIMEOUT(PicCount(), 4, 20000);
    }
    // The place saved is that of c, wherever the list has it now: a new
    // start goes on with the picture after c.
    key(*w, Qt::Key_Escape);
    QVERIFY(w->isEnding());
    QFile ini(m_prog + "/Lumivane.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readLine(), saved.toLatin1() + "\r\n");
    ini.close();
    w.reset();
    testsupport::settleQuit();
    releaseInstanceLock();
    auto again = start();
    QVERIFY(again);
    QCOMPARE(PicList.path(ShownPic), folder + "/e.jpg");
}

void tst_showwalk::theFolderEmptiedOrGoneEndsTheShowOnce_data()
{
    QTest::addColumn<bool>("folderToo");
    QTest::addColumn<QString>("message");
    QTest::newRow("every picture removed") << false << "The following error occurred:  53:File not found";
    QTest::newRow("the folder removed") << true << "The following error occurred:  76:Path not found";
}

void tst_showwalk::theFolderEmptiedOrGoneEndsTheShowOnce()
{
    QFETCH(bool, folderToo);
    QFETCH(QString, message);
    const QString folder = m_dir.filePath("emptied");
    auto w = startLiving(folder);
    QVERIFY(w);
    key(*w, Qt::Key_Space);
    QVERIFY(testsupport::preloadSettled(*w));
    // Paused: the show learns of it from the folder, not from a load that
    // fails at the next switch.
    key(*w, Qt::Key_P);
    QVERIFY(w->Paused);
    if (folderToo) {
        QVERIFY(QDir().rename(folder, m_dir.filePath("elsewhere")));
    } else {
        for (const char *name : {"a", "c", "e"})
            QVERIFY(QFile::remove(QStringLiteral("%1/%2.jpg").arg(folder, name)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(w->isEnding(), 20000);
    QCOMPARE(m_messages->texts(), QStringList{message});
    // The place is kept: the settings are written as Escape writes them.
    QFile ini(m_prog + "/Lumivane.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    bool number = false;
    ini.readLine().trimmed().toInt(&number);
    QVERIFY(number);
    if (folderToo)
        QVERIFY(QDir(m_dir.filePath("elsewhere")).removeRecursively());
}

void tst_showwalk::changesUnseenAreFoundByWalkingAgain()
{
    // As on a network share: nothing tells of the changes, and the folder
    // is walked again after each round of the list, at most so often.
    pictures::LiveFolder::setWatchingForTesting(false);
    pictures::LiveFolder::setWalkSpacingForTesting(300);
    const QString folder = m_dir.filePath("share");
    auto w = startLiving(folder);
    QVERIFY(w);
    QVERIFY(pictures::LiveFolder::instance()->walksToSee());
    testsupport::writePicture(folder + "/b.jpg", QSize(64, 48), Qt::green);
    QVERIFY(QFile::remove(folder + "/e.jpg"));
    QTest::qWait(1000);
    QCOMPARE(PicCount(), 3);  // not before a round of the list
    for (int i = 0; i < 3; ++i) {
        key(*w, Qt::Key_Space);
        QVERIFY(testsupport::preloadSettled(*w));
    }
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::picList(), (QStringList{folder + "/a.jpg", folder + "/b.jpg", folder + "/c.jpg"}),
                              20000);
    QVERIFY2(m_messages->messages.empty(), qPrintable(m_messages->texts().join('\n')));
}

void tst_showwalk::aFileAWalkFindsGrowingWaitsUntilItStops()
{
    // On a share nothing tells of the copy's end: a picture that a fresh
    // walk finds joins only once its size has stood still.
    pictures::LiveFolder::setWatchingForTesting(false);
    pictures::LiveFolder::setWalkSpacingForTesting(300);
    const QString folder = m_dir.filePath("growing");
    auto w = startLiving(folder);
    QVERIFY(w);
    QFile part(folder + "/b.jpg");
    QVERIFY(part.open(QIODevice::WriteOnly));
    QVERIFY(part.write(QByteArray(1000, '\xff')) == 1000);
    QVERIFY(part.flush());
    // Rounds of the list, and so fresh walks, while the copy goes on.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 6000) {
        key(*w, Qt::Key_Space);
        QVERIFY(testsupport::preloadSettled(*w));
        QVERIFY(part.write(QByteArray(1000, '\xff')) == 1000);
        QVERIFY(part.flush());
        QCOMPARE(PicList.indexOf(folder + "/b.jpg"), -1);
        QTest::qWait(250);
    }
    part.close();
    testsupport::writePicture(folder + "/b.jpg", QSize(64, 48), Qt::green);
    for (int i = 0; i < 3; ++i) {
        key(*w, Qt::Key_Space);
        QVERIFY(testsupport::preloadSettled(*w));
    }
    QTRY_COMPARE_WITH_TIMEOUT(PicList.indexOf(folder + "/b.jpg"), 1, 20000);
}

QTEST_MAIN(tst_showwalk)
#include "tst_showwalk.moc"
