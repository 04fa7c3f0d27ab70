/*
 * Exercises deleting the picture on the screen at two levels: Deletion::removeEntry on a bare
 * PictureList, and the full show driven through the D and Delete keys and the setup dialog's
 * Delete button. HOME and XDG_DATA_HOME point into a temporary folder, so files moved to the
 * freedesktop trash land under home/.local/share/Trash, where trashed() reads them back. A confirm
 * hook records each question and answers with m_answer. init resets the shared Module1 state, the
 * folders and the recorders before every test, and cleanup undoes it. startShow writes a settings
 * file into the program folder and starts a show, and key waits for the preload thread after each
 * key press.
 */
#include "TestSupport.h"
#include "pictures/DirectoryLists.h"
#include "pictures/frmDirectory.h"
#include "platform/InstanceLock.h"
#include "platform/Screen.h"
#include "platform/Trash.h"
#include "settings/Deletion.h"
#include "settings/Module1.h"
#include "settings/frmSetup.h"
#include "show/ImageView.h"
#include "show/frmLumivane.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace Module1;
using testsupport::picList;

namespace {

// Picture n is painted kColors[n % 5], so with five pictures or fewer shownColor maps the centre
// pixel straight back to n, and p3.jpg reads as 3.
const QColor kColors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};

}  // namespace

// Deleting the picture on the screen: the removal from the list, and the
// key and dialog forms with the trash behind them.
class tst_deletion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void removal_data();
    void removal();
    void keyDeletesTheShownPicture_data();
    void keyDeletesTheShownPicture();
    void keyDeletionDeclinedChangesNothing();
    void keyDeletionFailureIsReported();
    void keyDeletionWithoutTrashToldAtOnce();
    void keyOnEmptyListDoesNothing();
    void keyDeletingTheOnlyPictureAsksForAFolder();
    void keyDeletingTheOnlyPictureThenExit();
    void randomOrderNeverShowsTheDeletedPicture();
    void dialogDeletionRemovesAndFailureRestartsTimer();
    void dialogDeletingTheLastPictureAsksForAFolder();
    void dialogDeletionDeclinedKeepsTheDialog();

private:
    void makePictures(const QString &folder, int count);
    std::unique_ptr<frmLumivane> startShow(const QString &folder, int random = 0);
    static void key(frmLumivane &w, Qt::Key k);
    int shownColor(frmLumivane &w) const;
    QStringList trashed() const;

    QTemporaryDir m_dir;
    QString m_pics;
    // Every question the confirm hook received, in order; counting them tells whether the user was
    // asked at all.
    QStringList m_questions;
    // The hook's reply to each question. init sets it back to true, and a test sets it to false to
    // decline.
    bool m_answer = true;
    // Recreated in init, so each test starts with no recorded message boxes.
    std::unique_ptr<testsupport::MessageRecorder> m_messages;
    std::unique_ptr<testsupport::ModalGuard> m_guard;
};

void tst_deletion::initTestCase()
{
    // No splash delay, so Form_Load goes straight to the first picture.
    frmLumivane::splashMs = 0;
    // The process id in the lock name keeps this run's lock apart from locks taken by other
    // processes.
    platform::setInstanceLockName("lumivane-tst-deletion-" + QByteArray::number(QCoreApplication::applicationPid()));
    // Both variables point into the temporary folder, so trashing never touches the real home, and
    // init can empty the trash by removing home.
    qputenv("HOME", QFile::encodeName(m_dir.filePath("home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath("home/.local/share")));
    platform::setConfirmHook([this](const QString &q) {
        m_questions << q;
        return m_answer;
    });
}

void tst_deletion::init()
{
    resetState();
    frmDirectory::unload();
    // Pictures, home (and with it the trash) and the program folder are removed, so no file or
    // trashed name from an earlier test remains.
    m_pics = m_dir.filePath("pics");
    QDir(m_pics).removeRecursively();
    QDir(m_dir.filePath("home")).removeRecursively();
    QDir(m_dir.filePath("prog")).removeRecursively();
    QDir().mkpath(m_dir.filePath("prog"));
    // startShow writes Lumivane.ini into this program folder, so each test's settings come from
    // that file alone.
    platform::setProgramFolderForTesting(m_dir.filePath("prog"));
    m_questions.clear();
    m_answer = true;
    m_messages = std::make_unique<testsupport::MessageRecorder>();
    m_guard = std::make_unique<testsupport::ModalGuard>();
}

void tst_deletion::cleanup()
{
    // Quit handling is settled before the recorders and the guard go, and the lock is released
    // last, so the next test's show starts unlocked.
    testsupport::settleQuit();
    m_messages.reset();
    m_guard.reset();
    frmDirectory::unload();
    platform::releaseInstanceLock();
}

void tst_deletion::makePictures(const QString &folder, int count)
{
    // Files are named p0.jpg, p1.jpg and so on in creation order, so the number in a name and its
    // colour index agree.
    for (int i = 0; i < count; ++i)
        testsupport::writePicture(QStringLiteral("%1/p%2.jpg").arg(folder).arg(i), QSize(40, 30), kColors[i % 5]);
}

std::unique_ptr<frmLumivane> tst_deletion::startShow(const QString &folder, int random)
{
    // The random flag goes on the second line and the folder, quoted, on the sixth. Every line
    // ends in CRLF, and the other lines are fixed.
    testsupport::writeFile(m_dir.filePath("prog/Lumivane.ini"),
                           QStringLiteral("-1\r\n%1\r\n0\r\n0\r\n30\r\n\"%2\"\r\n\"\"\r\n1\r\n").arg(random).arg(folder).toUtf8());
    auto w = std::make_unique<frmLumivane>();
    // When Form_Load fails the window is still returned unshown, so the caller owns it and can
    // check state such as isEnding.
    if (w->Form_Load()) {
        w->show();
        // The next picture decodes on its own thread: waited for, as
        // start-up used to return with it in the buffer.
        testsupport::preloadSettled(*w);
    }
    return w;
}

void tst_deletion::key(frmLumivane &w, Qt::Key k)
{
    // sendEvent delivers synchronously, so the key has been handled before the preload wait
    // begins.
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    testsupport::preloadSettled(w);
}

int tst_deletion::shownColor(frmLumivane &w) const
{
    // Returns -1 for no picture and -2 for a colour outside kColors. Each channel may differ by up
    // to 9, so a red read back as (252, 3, 0) still gives 0.
    const QImage &img = w.Image1->picture();
    if (img.isNull())
        return -1;
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    for (int i = 0; i < 5; ++i) {
        if (qAbs(c.red() - kColors[i].red()) < 10 && qAbs(c.green() - kColors[i].green()) < 10
            && qAbs(c.blue() - kColors[i].blue()) < 10)
            return i;
    }
    return -2;
}

QStringList tst_deletion::trashed() const
{
    QStringList out;
    QDirIterator it(m_dir.filePath("home/.local/share/Trash/files"), QDir::Files);
    while (it.hasNext())
        out << QFileInfo(it.next()).fileName();
    // Sorted, so comparisons do not depend on the order the directory lists files in.
    out.sort();
    return out;
}

void tst_deletion::removal_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("after");  // the list afterwards
    // Worked case: list 0 1 2 3 4 with index 2 removed. The last entry, 4, moves into slot 2 and
    // the list shrinks to 0 1 4 3.
    QTest::newRow("middle: the last fills the gap") << 5 << 2 << QStringList{"0", "1", "4", "3"};
    QTest::newRow("the last entry itself") << 5 << 4 << QStringList{"0", "1", "2", "3"};
    QTest::newRow("the first") << 3 << 0 << QStringList{"2", "1"};
    QTest::newRow("the only one: nothing left to load") << 1 << 0 << QStringList{};
    QTest::newRow("empty list: nothing happens") << 0 << 0 << QStringList{};
    // Indexes past the end or below zero leave the list as it was.
    QTest::newRow("index past the list") << 2 << 5 << QStringList{"0", "1"};
    QTest::newRow("before the list") << 2 << -1 << QStringList{"0", "1"};
}

void tst_deletion::removal()
{
    QFETCH(int, count);
    QFETCH(int, shown);
    QFETCH(QStringList, after);
    pictures::PictureList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("/p/%1").arg(i));
    Deletion::removeEntry(list, shown);
    QStringList got;
    for (int i = 0; i < list.size(); ++i)
        got << list.path(i).mid(3);
    QCOMPARE(got, after);
    // Nothing past the list is left to load.
    QCOMPARE(list.path(list.size()), QString());
}

void tst_deletion::keyDeletesTheShownPicture_data()
{
    QTest::addColumn<int>("shown");         // entry on the screen when D is pressed
    QTest::addColumn<QStringList>("list");  // the list afterwards
    QTest::addColumn<int>("next");          // the picture on the screen afterwards
    // Deleting entry 0 moves p4 into slot 0, while the preloaded p1 comes onto the screen. On the
    // last row p4 itself goes and the show wraps to p0.
    QTest::newRow("first, second preloaded") << 0 << QStringList{"p4", "p1", "p2", "p3"} << 1;
    QTest::newRow("middle, next preloaded") << 2 << QStringList{"p0", "p1", "p4", "p3"} << 3;
    QTest::newRow("last but one, last preloaded") << 3 << QStringList{"p0", "p1", "p2", "p4"} << 4;
    QTest::newRow("last, first preloaded") << 4 << QStringList{"p0", "p1", "p2", "p3"} << 0;
}

void tst_deletion::keyDeletesTheShownPicture()
{
    QFETCH(int, shown);
    QFETCH(QStringList, list);
    QFETCH(int, next);
    const auto path = [this](int n) { return m_pics + QStringLiteral("/p%1.jpg").arg(n); };
    makePictures(m_pics, 5);
    auto w = startShow(m_pics);
    // Space advances one picture. ShownPic is awaited so that every step has finished before the
    // next key.
    for (int i = 0; i < shown; ++i) {
        key(*w, Qt::Key_Space);
        QTRY_COMPARE(int(ShownPic), i + 1);
    }
    QTRY_COMPARE(shownColor(*w), shown);
    key(*w, Qt::Key_D);
    // Exactly one question, and it names the file being deleted.
    QCOMPARE(m_questions.size(), 1);
    QVERIFY(m_questions[0].contains(QStringLiteral("p%1.jpg").arg(shown)));
    const QString deleted = QStringLiteral("p%1.jpg").arg(shown);
    QCOMPARE(trashed(), QStringList{deleted});
    QVERIFY(!QFile::exists(path(shown)));
    // The .trashinfo entry shows the file went through the trash and was not simply removed.
    QVERIFY(QFile::exists(m_dir.filePath("home/.local/share/Trash/info/" + deleted + ".trashinfo")));
    // The preloaded picture is on the screen at once; the former last entry
    // took the deleted one's place; ShownPic names what is on the screen.
    QTRY_COMPARE(shownColor(*w), next);
    QVERIFY(ShownPic < PicCount());
    QCOMPARE(PicList[ShownPic], path(next));
    QStringList listed;
    for (const QString &p : picList())
        listed << QFileInfo(p).baseName();
    QCOMPARE(listed, list);
    QVERIFY(w->Timer1->isActive());
    QVERIFY(m_messages->messages.empty());
    // Delete works the same, and acts on what is on the screen.
    key(*w, Qt::Key_Delete);
    QCOMPARE(m_questions.size(), 2);
    QVERIFY(m_questions[1].contains(QStringLiteral("p%1.jpg").arg(next)));
    QStringList both{deleted, QStringLiteral("p%1.jpg").arg(next)};
    both.sort();
    QCOMPARE(trashed(), both);
    QCOMPARE(PicCount(), 3);
    QVERIFY(!picList().contains(path(next)));
    // Which picture follows depends on the row, so the check only asks that a known picture shows
    // and that ShownPic names it.
    QTRY_VERIFY(shownColor(*w) >= 0);
    QCOMPARE(PicList[ShownPic], path(shownColor(*w)));
    QVERIFY(ShownPic < PicCount());
    QVERIFY(w->Timer1->isActive());
    QVERIFY(m_messages->messages.empty());
}

void tst_deletion::keyDeletionDeclinedChangesNothing()
{
    makePictures(m_pics, 3);
    auto w = startShow(m_pics);
    // Declining the question must leave the file, the list, the screen and the timer untouched.
    m_answer = false;
    key(*w, Qt::Key_D);
    QCOMPARE(m_questions.size(), 1);
    QVERIFY(QFile::exists(m_pics + "/p0.jpg"));
    QCOMPARE(PicCount(), 3);
    QCOMPARE(int(ShownPic), 0);
    QCOMPARE(shownColor(*w), 0);
    QVERIFY(m_messages->messages.empty());
    QVERIFY(w->Timer1->isActive());
    QVERIFY(trashed().isEmpty());
}

void tst_deletion::keyDeletionFailureIsReported()
{
    makePictures(m_pics, 3);
    auto w = startShow(m_pics);
    QVERIFY(QFile::remove(m_pics + "/p0.jpg"));  // gone behind the show's back
    key(*w, Qt::Key_D);
    // A single message box carrying the full path. The operating system's reason appears in its
    // detail text.
    QCOMPARE(m_messages->texts(), QStringList{"There was a problem deleting " + m_pics + "/p0.jpg"});
    // Why, in the same box, under the sentence; nothing was asked.
    QVERIFY2(m_messages->messages[0].detail.contains(QLatin1String("No such file")),
             qPrintable(m_messages->messages[0].detail));
    QVERIFY(m_questions.isEmpty());
    // After a failed deletion the list, ShownPic and the screen are all unchanged, and the slide
    // timer keeps running.
    QCOMPARE(PicCount(), 3);
    QCOMPARE(int(ShownPic), 0);
    QCOMPARE(shownColor(*w), 0);
    QVERIFY(w->Timer1->isActive());
}

void tst_deletion::keyDeletionWithoutTrashToldAtOnce()
{
    // Pictures on a file system in memory, the home elsewhere: there is no
    // trash for them, and the user hears so before being asked anything.
    if (!QFileInfo(QStringLiteral("/dev/shm")).isDir())
        QSKIP("no /dev/shm here");
    // The XXXXXX suffix makes the folder name unique. The folder and its pictures are removed when
    // shm goes out of scope.
    QTemporaryDir shm(QStringLiteral("/dev/shm/tst_deletion-XXXXXX"));
    QVERIFY(shm.isValid());
    makePictures(shm.path(), 2);
    auto w = startShow(shm.path());
    key(*w, Qt::Key_D);
    QVERIFY(m_questions.isEmpty());
    QCOMPARE(m_messages->texts(), QStringList{"There was a problem deleting " + shm.path() + "/p0.jpg"});
    // The detail names memory as the reason, and the file stays where it was.
    QVERIFY2(m_messages->messages[0].detail.contains(QLatin1String("memory")), qPrintable(m_messages->messages[0].detail));
    QVERIFY(QFile::exists(shm.path() + "/p0.jpg"));
    QCOMPARE(PicCount(), 2);
    QVERIFY(w->Timer1->isActive());
}

void tst_deletion::keyOnEmptyListDoesNothing()
{
    // An existing but empty folder gives a show with no pictures. D then asks nothing, reports
    // nothing and leaves the timer running.
    QDir().mkpath(m_pics);
    auto w = startShow(m_pics);
    QCOMPARE(PicCount(), 0);
    key(*w, Qt::Key_D);
    QVERIFY(m_questions.isEmpty());
    QVERIFY(m_messages->messages.empty());
    QCOMPARE(PicCount(), 0);
    QVERIFY(w->Timer1->isActive());
}

void tst_deletion::keyDeletingTheOnlyPictureAsksForAFolder()
{
    makePictures(m_pics, 1);
    const QString other = m_dir.filePath("other");
    makePictures(other, 3);
    auto w = startShow(m_pics);
    QStringList order;
    // The setup handler is registered from inside the chooser's handler, before OK is clicked, so
    // order records the chooser first and then setup.
    testsupport::onModal(QStringLiteral("Lumivane Directory"), [&](QWidget *dlg) {
        order << "chooser";
        auto *d = static_cast<frmDirectory *>(dlg);
        d->Dir1->setPath(other);
        testsupport::onModal(QStringLiteral("Lumivane Setup"), [&](QWidget *setup) {
            order << "setup";
            static_cast<frmSetup *>(setup)->cmdOK->click();
        });
        d->cmdOK->click();
    });
    key(*w, Qt::Key_D);
    QCOMPARE(order, QStringList({"chooser", "setup"}));
    QCOMPARE(trashed(), QStringList{"p0.jpg"});
    QCOMPARE(PicCount(), 3);
    // The trashed picture is gone and the list now comes from other.
    QCOMPARE(int(ShownPic), 0);  // the new list from its first entry
    QCOMPARE(PicList[0], other + "/p0.jpg");
    QCOMPARE(shownColor(*w), 0);
    QVERIFY(w->Timer1->isActive());
    QVERIFY(!w->isEnding());
}

void tst_deletion::keyDeletingTheOnlyPictureThenExit()
{
    makePictures(m_pics, 1);
    auto w = startShow(m_pics);
    testsupport::onModal(QStringLiteral("Lumivane Directory"), [&](QWidget *dlg) {
        testsupport::onModal(QStringLiteral("Lumivane Setup"),
                             [](QWidget *setup) { static_cast<frmSetup *>(setup)->cmdExit->click(); });
        // Closing the chooser picks no folder. Exit in the following setup dialog then ends the
        // show, and the settings file is still on disk afterwards.
        dlg->close();  // the close box: no folder chosen
    });
    key(*w, Qt::Key_D);
    QVERIFY(ExitRequested);
    QVERIFY(w->isEnding());
    QVERIFY(QFile::exists(m_dir.filePath("prog/Lumivane.ini")));
    QVERIFY(m_messages->messages.empty());
}

void tst_deletion::randomOrderNeverShowsTheDeletedPicture()
{
    makePictures(m_pics, 2);
    auto w = startShow(m_pics, 1);
    // Make the buffer hold the very picture on the screen, as random order
    // can: the deleted picture must not come back from the buffer.
    for (int tries = 0; tries < 200 && NextPic != ShownPic; ++tries) {
        w->SwitchPic();
        testsupport::preloadSettled(*w);
    }
    QCOMPARE(int(NextPic), int(ShownPic));
    const int deleted = ShownPic;
    const QString deletedPath = PicList[deleted];
    key(*w, Qt::Key_D);
    QVERIFY(!QFile::exists(deletedPath));
    QCOMPARE(PicCount(), 1);
    QCOMPARE(int(ShownPic), 0);
    // With two pictures, 1 - deleted names the survivor: deleting 0 leaves 1, and the reverse.
    QCOMPARE(shownColor(*w), 1 - deleted);  // the other picture
    QCOMPARE(PicList[ShownPic], m_pics + QStringLiteral("/p%1.jpg").arg(1 - deleted));
}

void tst_deletion::dialogDeletionRemovesAndFailureRestartsTimer()
{
    makePictures(m_pics, 3);
    PicFolder = m_pics;
    testsupport::setPicList({m_pics + "/p0.jpg", m_pics + "/p1.jpg", m_pics + "/p2.jpg"});
    // Index 1 is p1.jpg, so the dialog's Delete acts on p1. p2 is the last entry and fills slot 1,
    // which leaves p0 and p2 in that order.
    ShownPic = 1;
    QTimer timer;
    {
        // Given a bare QTimer and no show window, the timer alone shows the dialog's effect on the
        // slideshow.
        frmSetup s(nullptr, &timer);
        s.Form_Load();
        s.Form_Activate();
        s.chkZoom->setChecked(true);
        s.cmdDelete->click();
        QCOMPARE(trashed(), QStringList{"p1.jpg"});
        QCOMPARE(picList(), QStringList({m_pics + "/p0.jpg", m_pics + "/p2.jpg"}));
        QVERIFY(!s.isVisible());
        QCOMPARE(int(ZoomPics), 0);  // the dialog's edits are not applied
        // After a successful deletion the dialog hides, drops its zoom edit and leaves the timer
        // stopped.
        QVERIFY(!timer.isActive());
    }
    {
        // Slot 1 now holds p2.jpg, which is removed behind the dialog's back so its Delete fails.
        // The timer then runs again and the list keeps two entries.
        QVERIFY(QFile::remove(m_pics + "/p2.jpg"));
        frmSetup s(nullptr, &timer);
        s.Form_Load();
        s.Form_Activate();
        s.cmdDelete->click();
        QCOMPARE(m_messages->texts(), QStringList{"There was a problem deleting " + m_pics + "/p2.jpg"});
        QCOMPARE(PicCount(), 2);
        QVERIFY(timer.isActive());
    }
}

void tst_deletion::dialogDeletingTheLastPictureAsksForAFolder()
{
    makePictures(m_pics, 1);
    const QString other = m_dir.filePath("other");
    makePictures(other, 2);
    auto w = startShow(m_pics);
    QStringList order;
    // S opens setup. Deleting the only picture there opens the chooser, and choosing a folder
    // opens setup again, hence setup, chooser, setup.
    testsupport::onModal(QStringLiteral("Lumivane Setup"), [&](QWidget *setup) {
        order << "setup";
        testsupport::onModal(QStringLiteral("Lumivane Directory"), [&](QWidget *dlg) {
            order << "chooser";
            auto *d = static_cast<frmDirectory *>(dlg);
            d->Dir1->setPath(other);
            testsupport::onModal(QStringLiteral("Lumivane Setup"), [&](QWidget *again) {
                order << "setup";
                static_cast<frmSetup *>(again)->cmdOK->click();
            });
            d->cmdOK->click();
        });
        static_cast<frmSetup *>(setup)->cmdDelete->click();
    });
    key(*w, Qt::Key_S);
    QCOMPARE(order, QStringList({"setup", "chooser", "setup"}));
    QCOMPARE(trashed(), QStringList{"p0.jpg"});
    QVERIFY(!w->isEnding());
    QVERIFY(m_messages->messages.empty());
    QCOMPARE(PicFolder, other);
    // The new list comes from other, and the picture shown is the one ShownPic names there.
    QCOMPARE(PicList[ShownPic], other + QStringLiteral("/p%1.jpg").arg(ShownPic));
    QVERIFY(w->Timer1->isActive());
}

void tst_deletion::dialogDeletionDeclinedKeepsTheDialog()
{
    makePictures(m_pics, 3);
    auto w = startShow(m_pics);
    const QStringList before = picList();
    // Taken before S, so the last check can show that OK skipped the preloaded picture.
    const int shown = ShownPic;
    const int next = NextPic;
    m_answer = false;
    bool openAfterNo = false;
    bool zoomKept = false;
    QString secondsKept;
    testsupport::onModal(QStringLiteral("Lumivane Setup"), [&](QWidget *dlg) {
        auto *setup = static_cast<frmSetup *>(dlg);
        setup->chkZoom->setChecked(true);
        setup->txtTime->setText(QStringLiteral("42"));
        setup->cmdDelete->click();
        // Declining keeps the dialog open with the zoom tick and the 42 seconds still in place.
        openAfterNo = setup->isVisible();
        zoomKept = setup->chkZoom->isChecked();
        secondsKept = setup->txtTime->text();
        // The edits still count: OK applies them.
        setup->cmdOK->click();
    });
    key(*w, Qt::Key_S);
    QCOMPARE(m_questions.size(), 1);
    QVERIFY(openAfterNo);
    QVERIFY(zoomKept);
    QCOMPARE(secondsKept, QStringLiteral("42"));
    QCOMPARE(int(ZoomPics), 1);
    QCOMPARE(int(PicSeconds), 42);
    QCOMPARE(picList(), before);
    QVERIFY(trashed().isEmpty());
    QVERIFY(m_messages->messages.empty());
    // OK moves the show on as it always does after the dialog: the
    // preloaded picture is passed over for a fresh one, in list order the
    // one after it.
    QCOMPARE(shown, 0);
    QCOMPARE(next, 1);
    QCOMPARE(int(ShownPic), 2);
}

// QTEST_MAIN builds a full QApplication, which the shown windows and dialogs need.
QTEST_MAIN(tst_deletion)
#include "tst_deletion.moc"
