/*
 * Qt Test suite for the folder chooser (frmDirectory), the setup dialog (frmSetup), the about box
 * and the help dialog. It drives them through their public widgets and handlers, then checks the
 * settings globals of Module1, the picture list and the message boxes raised. initTestCase builds
 * one temporary tree of pictures and points the program folder into it. Before each test, init
 * resets the globals, unloads the chooser and starts a fresh message recorder. cleanup unloads the
 * chooser again and clears the launch hook. Tests that swap a static hook (runHelp,
 * runFolderChooser, volumeSource) put the earlier one back themselves.
 */
#include "TestSupport.h"
#include "pictures/DirectoryLists.h"
#include "pictures/frmDirectory.h"
#include "platform/Fonts.h"
#include "platform/Launcher.h"
#include "platform/Layout.h"
#include "platform/Screen.h"
#include "screens/frmAbout.h"
#include "screens/frmHelp.h"
#include "pictures/PictureSearch.h"
#include "settings/Module1.h"
#include "settings/Settings.h"
#include "settings/frmSetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFontInfo>
#include <QFile>
#include <QGroupBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sched.h>
#include <sys/mount.h>

using namespace Module1;
using testsupport::picList;

namespace {

// Every text of a fixed layout must fit its box in the font this machine
// substitutes for the classic dialog face.
void checkTextsFit(QWidget *dialog)
{
    // Only single-line labels are measured. A wrapped label spreads over several lines, so its
    // width says nothing, and an empty label has nothing to measure.
    for (QLabel *l : dialog->findChildren<QLabel *>()) {
        if (l->text().isEmpty() || l->wordWrap())
            continue;
        // The whole text is measured in the label's own font against the full widget width;
        // contentsRect is not used here, so a frame margin is not deducted.
        const int needed = l->fontMetrics().horizontalAdvance(l->text());
        QVERIFY2(needed <= l->width(), qPrintable(QStringLiteral("label '%1' needs %2 px, has %3")
                                                      .arg(l->text()).arg(needed).arg(l->width())));
    }
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
        // A check box also draws its indicator and spacing, so its size hint is compared with its
        // width as a whole. The text check below still applies to it as well.
        if (qobject_cast<QCheckBox *>(b)) {
            QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(QStringLiteral("'%1' wants %2 px, has %3")
                                                                          .arg(b->text())
                                                                          .arg(b->sizeHint().width())
                                                                          .arg(b->width())));
        }
        // The '&' only marks the mnemonic and is not drawn, so it is dropped before measuring:
        // "E&xit" is measured as "Exit".
        const QString plain = QString(b->text()).remove(QLatin1Char('&'));
        // The 6 px leave room for the button's edges: a button 96 px wide takes texts up to 90 px.
        QVERIFY2(b->fontMetrics().horizontalAdvance(plain) <= b->width() - 6,
                 qPrintable(QStringLiteral("'%1' does not fit %2 px").arg(plain).arg(b->width())));
    }
}

// Where the style draws a group box's frame (its line), within the box.
QRect groupFrame(QGroupBox *box)
{
    // The option is filled by hand with the box's own title and alignment, so subControlRect
    // returns the frame rectangle the style would paint for this very box.
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = box->alignment();
    // The label subcontrol is requested too, since the style may place the frame's line relative
    // to the title; only the frame rectangle is returned.
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, box);
}

// The chooser as the program opens it: loaded, shown, activated (the
// copies for Cancel taken), without the modal loop.
frmDirectory *openChooser()
{
    // The tests rely on loaded() handing back the same chooser until unload(); init and cleanup
    // unload it, so each test starts from a new one.
    frmDirectory *d = frmDirectory::loaded();
    d->show();
    // Called by hand because the tests never enter the modal loop; without it Cancel would have no
    // copies to restore from.
    d->Form_Activate();
    return d;
}

}  // namespace

// The folder chooser, the setup dialog and the about box.
class tst_dialogs : public QObject {
    Q_OBJECT
private slots:
    // Runs once for the whole suite; init and cleanup run around every test function and every
    // data row.
    void initTestCase();
    void init();
    void cleanup();

    // folder chooser
    void chooserOpensOnTheStoredFolder_data();
    // Each _data slot defines columns and rows, and QtTest runs the slot of the same name once per
    // row, with QFETCH reading that row.
    void chooserOpensOnTheStoredFolder();
    void chooserOkBuildsTheList_data();
    void chooserOkBuildsTheList();
    void chooserOkWithoutPicturesStaysOpen();
    void chooserCancelRestoresTheListExactly();
    void chooserCancelWithoutSavedListStaysOpen();
    void chooserFollowsFoldersAndDrives();
    void chooserIgnoresEscape();
    void chooserLayout();
    void chooserListsDrivesMountedSince();
    void chooserListsAFileSystemMountedTwiceOnce_data();
    void chooserListsAFileSystemMountedTwiceOnce();
    void captionFitsItsBox_data();
    void captionFitsItsBox();
    void chooserCaptionShowsLongPathsWhole();
    void chooserCaptionWithBlanks_data();
    void chooserCaptionWithBlanks();

    // setup dialog
    void setupShowsTheSettings_data();
    void setupShowsTheSettings();
    void secondsBoxTakesDigitsOnly_data();
    void secondsBoxTakesDigitsOnly();
    void secondsBoxKeepsPastedDigits();
    void setupKeepsAnOddStoredSecondsUntilOk_data();
    void setupKeepsAnOddStoredSecondsUntilOk();
    void enterPressesTheFocusedButton();
    void setupOkSetsTheInterval_data();
    void setupOkSetsTheInterval();
    void setupOkWithEmptySecondsAsksAgain();
    void setupCancelRestores();
    void setupActivationUndoesRandomOnly();
    void setupFolderButtonKeepsNewFolderOnCancel();
    void setupExitSavesSettingsInEffect();
    void setupLayout();

    // about box
    void aboutTexts_data();
    void aboutTexts();
    void aboutSaysWhereTheSettingsAre_data();
    void aboutSaysWhereTheSettingsAre();
    void aboutLinks();
    void aboutLinksReadOnFromTheirLabels();

    // Every dialog, in whatever face the machine gives.
    void textsShareOneSize_data();
    void textsShareOneSize();

private:
    void makeFolders();
    // The folder caption of the chooser shows `path`, whatever its length:
    // in the lines its box has room for, the whole path when it fits, else
    // both its ends (the folder's own name whole) with the whole path in
    // the tooltip.
    static void checkCaptionShows(const QLabel *label, const QString &path);
    // Removed with its contents when the test object is destroyed; every folder and settings file
    // the tests make lies beneath it.
    QTemporaryDir m_dir;
    QString m_pics;    // three pictures and a subfolder with one
    QString m_nested;  // pictures only in subfolders
    // Held by pointer so init can build a new recorder and cleanup drop it, so each test sees only
    // the messages its own dialogs raised.
    std::unique_ptr<testsupport::MessageRecorder> m_messages;
};

void tst_dialogs::initTestCase()
{
    m_pics = m_dir.filePath("pics");
    m_nested = m_dir.filePath("nested");
    // Four pictures lie in pics (three at its top, one in sub) and two in nested, each only in a
    // subfolder. The data rows count on exactly this, e.g. 3 files at the top of pics and one
    // subfolder.
    testsupport::writePicture(m_pics + "/a.jpg", QSize(10, 10));
    testsupport::writePicture(m_pics + "/b.jpg", QSize(10, 10));
    testsupport::writePicture(m_pics + "/c.bmp", QSize(10, 10));
    testsupport::writePicture(m_pics + "/sub/d.jpg", QSize(10, 10));
    testsupport::writePicture(m_nested + "/one/e.jpg", QSize(10, 10));
    testsupport::writePicture(m_nested + "/two/f.jpg", QSize(10, 10));
    // The program folder is set, then created, so the settings file written on Exit in
    // setupExitSavesSettingsInEffect lands at prog under m_dir.
    platform::setProgramFolderForTesting(m_dir.filePath("prog"));
    QDir().mkpath(m_dir.filePath("prog"));
}

void tst_dialogs::init()
{
    // Globals are reset and the chooser dropped before each test, so no test inherits the folder,
    // list or drive a previous one left behind.
    resetState();
    frmDirectory::unload();
    // A new recorder per test, so checks such as messages.empty() are not spoiled by an earlier
    // test.
    m_messages = std::make_unique<testsupport::MessageRecorder>();
}

void tst_dialogs::cleanup()
{
    // The launch hook is cleared here because aboutLinks installs one that captures a local list
    // by reference, which would dangle after that test.
    frmDirectory::unload();
    m_messages.reset();
    platform::setLaunchHook({});
}

void tst_dialogs::chooserOpensOnTheStoredFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // -1 in files means the row's lists are not counted. "/" and "home" in shown are markers
    // resolved in the test, not folders under m_dir.
    QTest::addColumn<int>("files");
    QTest::newRow("the picture folder") << "pics" << "pics" << 3;
    // A stored folder that no longer exists must make the chooser open at the root.
    QTest::newRow("a folder that is gone") << "gone" << "/" << -1;
    // An empty stored string becomes a null PicFolder, and the chooser is expected at
    // frmDirectory::startFolder().
    QTest::newRow("none chosen yet") << "" << "home" << -1;
}

void tst_dialogs::chooserOpensOnTheStoredFolder()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(int, files);
    PicFolder = stored.isEmpty() ? QString() : m_dir.filePath(stored);
    SubFolders = 1;
    // Only loaded, not shown or activated: both lists and the caption must already follow the
    // stored folder at load.
    frmDirectory *d = frmDirectory::loaded();
    // Resolves the markers: "/" stays the root, "home" becomes startFolder(), and any other value
    // becomes a folder under m_dir.
    const QString expected = shown == "/" ? QStringLiteral("/") : shown == "home" ? frmDirectory::startFolder()
                                                                                  : m_dir.filePath(shown);
    QCOMPARE(d->Dir1->path(), expected);
    QCOMPARE(d->File1->path(), expected);
    QCOMPARE(frmDirectory::fileListFolder(), expected);
    // A failed QVERIFY inside checkCaptionShows returns only from the helper, so currentTestFailed
    // is needed to stop this test as well.
    checkCaptionShows(d->Label1, expected);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(d->chkRecurse->isChecked());
    // For pics: three files with a.jpg first, and one subfolder given as a full path. listCount
    // counts subfolders only, while findItems in chooserFollowsFoldersAndDrives also finds the
    // entry above.
    if (files >= 0) {
        QCOMPARE(d->File1->listCount(), files);
        QCOMPARE(d->File1->list(0), QStringLiteral("a.jpg"));
        QCOMPARE(d->Dir1->listCount(), 1);
        QCOMPARE(d->Dir1->list(0), m_pics + "/sub");
    }
}

void tst_dialogs::chooserOkBuildsTheList_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<QStringList>("list");
    // Rows hold paths relative to m_dir in the order the search delivers them. With subfolders,
    // sub/d.jpg comes before the folder's own files, and under nested, two comes before one.
    QTest::newRow("folder alone") << "pics" << false << QStringList{"pics/a.jpg", "pics/b.jpg", "pics/c.bmp"};
    QTest::newRow("with subfolders")
        << "pics" << true << QStringList{"pics/sub/d.jpg", "pics/a.jpg", "pics/b.jpg", "pics/c.bmp"};
    QTest::newRow("pictures only below") << "nested" << true << QStringList{"nested/two/f.jpg", "nested/one/e.jpg"};
}

void tst_dialogs::chooserOkBuildsTheList()
{
    QFETCH(QString, folder);
    QFETCH(bool, recurse);
    QFETCH(QStringList, list);
    // A value other than -1, so the test can see OK reset NextPic.
    NextPic = 7;
    frmDirectory *d = openChooser();
    // setPath reports success. File1 showing the same folder right after proves the two lists are
    // linked.
    QVERIFY(d->Dir1->setPath(m_dir.filePath(folder)));
    QCOMPARE(d->File1->path(), m_dir.filePath(folder));
    d->chkRecurse->setChecked(recurse);
    d->cmdOK_Click();
    QStringList expected;
    for (const QString &rel : list)
        expected << m_dir.filePath(rel);
    // The chooser closes with the first picture found; the rest of the
    // walk joins the list after it.
    QVERIFY(PicCount() >= 1);
    // Whatever the search has delivered so far must be a leading part of the final list: with one
    // picture found, mid(0, 1) takes just the first expected entry.
    QCOMPARE(picList(), expected.mid(0, PicCount()));
    // Blocks until the background walk ends; after that the whole list must be there, in order.
    pictures::currentSearch().waitForEnd();
    QCOMPARE(picList(), expected);
    QCOMPARE(PicFolder, m_dir.filePath(folder));
    // PicDrive takes Drive1's selection at OK, and must not be empty.
    QCOMPARE(PicDrive, d->Drive1->drive());
    QVERIFY(!PicDrive.isEmpty());
    QCOMPARE(int(SubFolders), recurse ? 1 : 0);
    QCOMPARE(int(NextPic), -1);
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QVERIFY(!d->isVisible());
    QVERIFY(m_messages->messages.empty());
    // A busy cursor or frozen repainting set while searching must be undone by the time the
    // chooser closes.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(d->updatesEnabled());
}

void tst_dialogs::chooserOkWithoutPicturesStaysOpen()
{
    // The show already has a two-picture list at picture 1. Both must survive a failed OK and be
    // back after Cancel.
    PicFolder = m_pics;
    testsupport::setPicList({m_pics + "/a.jpg", m_pics + "/b.jpg"});
    NextPic = 1;
    frmDirectory *d = openChooser();
    // nested has pictures only in its subfolders, so without recursion OK finds none.
    d->Dir1->setPath(m_nested);
    d->chkRecurse->setChecked(false);
    d->cmdOK_Click();
    QCOMPARE(m_messages->texts(), QStringList{"There are no pictures in this directory!"});
    QCOMPARE(int(m_messages->messages[0].icon), int(platform::MsgIcon::Critical));
    QVERIFY(d->isVisible());
    QVERIFY(d->cmdOK->isEnabled() && d->cmdCancel->isEnabled());
    // The list of the show is not touched by a folder without pictures.
    QCOMPARE(picList(), QStringList({m_pics + "/a.jpg", m_pics + "/b.jpg"}));
    // PicFolder does move to the browsed folder; only Cancel sets it back.
    QCOMPARE(PicFolder, m_nested);
    // Cancel then brings back the folder and the list of before.
    d->cmdCancel_Click();
    QCOMPARE(PicFolder, m_pics);
    QCOMPARE(picList(), QStringList({m_pics + "/a.jpg", m_pics + "/b.jpg"}));
    // NextPic, too, returns to the 1 of before the chooser opened.
    QCOMPARE(int(NextPic), 1);
    QVERIFY(!d->isVisible());
}

void tst_dialogs::chooserCancelRestoresTheListExactly()
{
    PicFolder = m_pics;
    SubFolders = 1;
    QStringList five;
    // Five made-up entries. They never have to exist, since the list is only compared.
    for (int i = 0; i < 5; ++i)
        five << QStringLiteral("/x/%1.jpg").arg(i);
    testsupport::setPicList(five);
    NextPic = 3;
    frmDirectory *d = openChooser();
    d->Dir1->setPath(m_nested);
    d->chkRecurse->setChecked(true);
    d->cmdOK_Click();  // builds the other folder's list and closes
    pictures::currentSearch().waitForEnd();
    // nested with recursion yields exactly e.jpg and f.jpg.
    QCOMPARE(PicCount(), 2);
    // Opened again and cancelled at once: exactly that list stays.
    d = openChooser();
    const QStringList before = picList();
    d->cmdCancel_Click();
    QCOMPARE(picList(), before);
    // NextPic stays at the -1 that OK set, not the 3 from before.
    QCOMPARE(int(NextPic), -1);
    QCOMPARE(PicFolder, m_nested);
}

void tst_dialogs::chooserCancelWithoutSavedListStaysOpen()
{
    // After init there is no list and no saved copy, so Cancel has nothing to return to. It
    // refuses with the same message an empty folder gets.
    frmDirectory *d = openChooser();
    d->cmdCancel_Click();
    QCOMPARE(m_messages->texts(), QStringList{"There are no pictures in this directory!"});
    QVERIFY(d->isVisible());
    // The close box leaves without a word and without changes.
    d->close();
    QVERIFY(!d->isVisible());
    // The close box neither built nor restored a list, so the count stays 0.
    QCOMPARE(PicCount(), 0);
}

void tst_dialogs::chooserFollowsFoldersAndDrives()
{
    PicFolder = m_pics;
    frmDirectory *d = frmDirectory::loaded();
    d->show();
    // Shown and exposed first, so the key clicks below reach a real window.
    QVERIFY(QTest::qWaitForWindowExposed(d));
    d->Form_Activate();
    // Enter on a subfolder opens it; the file list and the label follow.
    const auto items = d->Dir1->findItems(QStringLiteral("sub"), Qt::MatchEndsWith);
    QCOMPARE(items.size(), 1);
    d->Dir1->setCurrentItem(items[0]);
    d->Dir1->setFocus();
    // Return on Dir1 opens the current item and does not reach the default OK button.
    QTest::keyClick(d->Dir1, Qt::Key_Return);
    QCOMPARE(d->Dir1->path(), m_pics + "/sub");
    QCOMPARE(d->File1->path(), m_pics + "/sub");
    QCOMPARE(d->File1->listCount(), 1);
    checkCaptionShows(d->Label1, m_pics + "/sub");
    QVERIFY(d->isVisible());  // Enter opened the folder, it did not press OK
    // The entry above goes back up.
    const auto up = d->Dir1->findItems(QStringLiteral("pics"), Qt::MatchEndsWith);
    QCOMPARE(up.size(), 1);
    // The activation signal is emitted directly, as a double click would, so going up is checked
    // without key handling.
    emit d->Dir1->itemActivated(up[0]);
    QCOMPARE(d->Dir1->path(), m_pics);
    // Choosing the root file system's drive takes the lists to its top.
    const int rootIndex = d->Drive1->findData(QStringLiteral("/"));
    QVERIFY(rootIndex >= 0);
    // The index is cleared first so that selecting rootIndex is a change even when the root drive
    // is already current; otherwise no change signal fires and the lists stay where they are.
    d->Drive1->setCurrentIndex(-1);
    d->Drive1->setCurrentIndex(rootIndex);
    QCOMPARE(d->Dir1->path(), QStringLiteral("/"));
    QCOMPARE(d->File1->path(), QStringLiteral("/"));
    // Going down into a folder, the drive list follows to the mount that
    // holds it.
    d->Dir1->setPath(m_pics);
    // The drive shown must be the deepest mount holding m_pics. The loop fails if any volume with
    // a longer root also contains m_pics: with "/" and "/tmp" listed, a folder under /tmp must
    // select /tmp.
    const QString root = d->Drive1->rootPath();
    QVERIFY2(root == QLatin1String("/") || m_pics.startsWith(root + '/'), qPrintable(root));
    for (const auto &v : DriveList::volumes())
        QVERIFY(v.root.size() <= root.size() || !m_pics.startsWith(v.root + '/'));
    QVERIFY(PicDrive.isEmpty());  // recorded only by OK
}

void tst_dialogs::chooserIgnoresEscape()
{
    frmDirectory *d = frmDirectory::loaded();
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    // Escape would reject a plain QDialog; here it must neither close the chooser nor raise a
    // message.
    QTest::keyClick(d, Qt::Key_Escape);
    QVERIFY(d->isVisible());
    QVERIFY(m_messages->messages.empty());
}

void tst_dialogs::chooserLayout()
{
    frmDirectory *d = frmDirectory::loaded();
    QCOMPARE(d->windowTitle(), QStringLiteral("Lumivane Directory"));
    // Pixel geometry fixed by the layout. checkTextsFit then shows that this machine's face still
    // fits those boxes.
    QCOMPARE(d->size(), QSize(581, 320));
    QCOMPARE(d->Frame1->geometry(), QRect(8, 8, 561, 243));
    QCOMPARE(d->Frame1->title(), QStringLiteral("Location of Pictures"));
    QCOMPARE(d->Drive1->geometry(), QRect(8, 24, 225, 21));
    QCOMPARE(d->Dir1->geometry(), QRect(8, 48, 225, 186));
    QCOMPARE(d->File1->geometry(), QRect(240, 48, 313, 188));
    QCOMPARE(d->cmdOK->geometry(), QRect(176, 288, 96, 25));
    QCOMPARE(d->cmdCancel->geometry(), QRect(280, 288, 96, 25));
    QCOMPARE(d->chkRecurse->text(), QStringLiteral("Include subfolders"));
    QCOMPARE(d->chkRecurse->toolTip(), QStringLiteral("Search for pictures in subfolders."));
    // OK is the default button, so Return in other controls presses it.
    QVERIFY(d->cmdOK->isDefault());
    checkTextsFit(d);
}

void tst_dialogs::chooserListsDrivesMountedSince()
{
    // A chooser loaded (hidden) for the setup dialog, then a file system
    // mounted, then "...": the new one is in the list.
    static QList<DriveList::Volume> volumes;
    volumes = {{QStringLiteral("/"), QStringLiteral("/")}, {QStringLiteral("/home"), QStringLiteral("/home")}};
    // The real source is kept, and the scope guard puts it back even when a QCOMPARE returns
    // early.
    const auto realSource = DriveList::volumeSource;
    DriveList::volumeSource = [] { return volumes; };
    const auto restore = qScopeGuard([&] { DriveList::volumeSource = realSource; });
    PicFolder = m_pics;
    // fileListFolder must already report the stored folder at this point.
    QCOMPARE(frmDirectory::fileListFolder(), m_pics);
    frmDirectory *d = frmDirectory::loaded();
    // At load only "/" and "/home" exist in the fake list.
    QCOMPARE(d->Drive1->findData(QStringLiteral("/media/usb")), -1);
    // A Volume pairs a root with the name shown; findData looks the root up.
    volumes.append({QStringLiteral("/media/usb"), QStringLiteral("/media/usb [USB]")});
    // The same chooser d is shown and activated again, and the volumes are read anew at that
    // point.
    openChooser();
    QVERIFY(d->Drive1->findData(QStringLiteral("/media/usb")) >= 0);
    QCOMPARE(d->Drive1->count(), 3);
    QCOMPARE(d->Dir1->path(), m_pics);  // where it was, and its drive selected
    // The added volume is listed but not chosen: in this fake list m_pics lies on "/".
    QCOMPARE(d->Drive1->rootPath(), QStringLiteral("/"));
    // Gone again by the next showing.
    volumes.removeLast();
    // Hidden first, so the next openChooser is a new showing that drops the volume removed above.
    d->hide();
    openChooser();
    QCOMPARE(d->Drive1->findData(QStringLiteral("/media/usb")), -1);
}

void tst_dialogs::chooserListsAFileSystemMountedTwiceOnce_data()
{
    QTest::addColumn<bool>("bind");
    QTest::newRow("a file system mounted over another") << false;
    QTest::newRow("a folder bound twice to one place") << true;
}

void tst_dialogs::chooserListsAFileSystemMountedTwiceOnce()
{
    QFETCH(bool, bind);
    const QString at = m_dir.filePath(QStringLiteral("mounted twice"));
    const QString source = m_dir.filePath(QStringLiteral("bound"));
    QVERIFY(QDir().mkpath(at));
    QVERIFY(QDir().mkpath(source));
    // Mounts of a mount namespace of the child's own, which go with it.
    const QStringList answer = testsupport::inChild([&]() -> QStringList {
        // unshare fails without the right to create a mount namespace; the row is then skipped,
        // not failed.
        if (::unshare(CLONE_NEWNS) != 0)
            return {"skip", QStringLiteral("no mount namespace of its own: %1").arg(qt_error_string(errno))};
        // Marks the whole tree private, recursively, so the mounts below do not propagate to other
        // namespaces.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return {"skip", QStringLiteral("mounts cannot be made private: %1").arg(qt_error_string(errno))};
        // The same thing is mounted twice at the same place: two tmpfs stacked, or one folder
        // bound twice. Either way `at` appears twice in the mount table.
        for (int i = 0; i < 2; ++i) {
            // QFile::encodeName gives the local 8-bit form the system call takes; the paths
            // contain a blank.
            const int made = bind ? ::mount(QFile::encodeName(source).constData(), QFile::encodeName(at).constData(),
                                            nullptr, MS_BIND, nullptr)
                                  : ::mount("lumivane-test", QFile::encodeName(at).constData(), "tmpfs", 0, "size=64k");
            if (made != 0)
                return {"skip", QStringLiteral("cannot mount: %1").arg(qt_error_string(errno))};
        }
        QStringList roots;
        for (const DriveList::Volume &v : DriveList::volumes())
            roots << v.root;
        // The first entry carries the outcome and the roots follow, so the parent can count them.
        return QStringList{"ok"} + roots;
    });
    // "skip" lets the row end as skipped wherever the machine cannot mount.
    if (answer.value(0) == "skip")
        QSKIP(qPrintable(answer.value(1)));
    QVERIFY2(answer.value(0) == "ok", qPrintable(answer.join(" / ")));
    // count() counts entries equal to at: exactly 1 means the doubly mounted place is listed once,
    // and 0 would fail as well.
    QCOMPARE(answer.count(at), 1);
}

void tst_dialogs::captionFitsItsBox_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("shortened");
    QTest::addColumn<bool>("nameWhole");    // "…/" and the folder's own name end it
    // 45 characters without a blank, so no line can break inside it. Twelve copies make 540
    // characters, far past two lines.
    const QString longName = QStringLiteral("a_folder_name_without_any_blank_in_it_at_all_");
    const QString zoo = QStringLiteral("/Zoo visit with the children on a rainy Sunday afternoon");
    QTest::newRow("short") << "/home/ann/Pictures" << false << true;
    QTest::newRow("two lines, broken after a slash")
        << "/home/ann/Pictures/Holidays in the mountains/2024/Summer at the lake" << false << true;
    QTest::newRow("no blanks at all") << "/" + longName + "/" + longName << false << true;
    QTest::newRow("far too long") << "/home/ann/" + longName.repeated(12) + "/the folder's own name" << true << true;
    // Half the room each would cut these names; wherever the path lies,
    // the name stays whole and the start of the path gives way.
    QTest::newRow("a long name, deep") << "/home/ann/" + longName.repeated(3) + zoo << true << true;
    QTest::newRow("a long name, deeper") << "/media/ann/Backup disk/" + longName.repeated(6) + zoo << true << true;
    QTest::newRow("a long name with blanks") << "/srv/a folder with blanks/" + longName.repeated(4) + zoo
                                             << true << true;
    // A single 300-character name cannot be kept whole within two lines, so even the name gives
    // way and nameWhole is false.
    QTest::newRow("one huge name") << "/" + QString(300, QLatin1Char('x')) << true << false;
    QTest::newRow("a huge name, deep") << "/home/ann/" + QString(300, QLatin1Char('x')) << true << false;
}

void tst_dialogs::captionFitsItsBox()
{
    QFETCH(QString, path);
    QFETCH(bool, shortened);
    QFETCH(bool, nameWhole);
    // Measured in the dialog font, 313 px wide (File1's width in chooserLayout) and at most two
    // lines.
    const QFontMetrics fm(platform::dialogFont());
    const int width = 313;
    const QString prefix = QStringLiteral("Contents of '");
    const QString text = platform::fitInLines(prefix, path, QStringLiteral("'"), fm, width, 2);
    // Lines come separated by '\n'; joining them must give back the text with nothing lost at a
    // break.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() <= 2, qPrintable(text));
    for (const QString &line : lines)
        QVERIFY2(fm.horizontalAdvance(line) <= width, qPrintable(line));
    QString joined = lines.join(QString());
    // U+2026, the ellipsis, appears exactly when the path was shortened.
    QCOMPARE(joined.contains(QChar(0x2026)), shortened);
    QVERIFY(joined.startsWith(prefix + "/"));
    // The last 8 characters of the path survive in every row, shortened or not.
    QVERIFY(joined.endsWith(path.right(8) + "'"));
    if (!shortened) {
        QCOMPARE(joined, prefix + path + "'");
    } else {
        // Both ends of the path are there, its middle gave way.
        const qsizetype cut = joined.indexOf(QChar(0x2026));
        // The text between the prefix and the ellipsis must be a leading piece of the path, and
        // the text after it, with the closing quote chopped, a trailing piece.
        QVERIFY(path.startsWith(joined.mid(prefix.size(), cut - prefix.size())));
        const QString tail = joined.mid(cut + 1).chopped(1);
        QVERIFY(path.endsWith(tail));
        // More than 40 characters of path must remain after the prefix, so shortening does not
        // give up room it has.
        QVERIFY2(joined.size() > prefix.size() + 40, qPrintable(joined));  // the room is used
        // The name keeps its leading '/', so a tail ending in it holds the whole last name.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')));
        QCOMPARE(tail.endsWith(name), nameWhole);
        // At least 12 characters of the start remain, e.g. "/home/ann/a_" for the deep rows.
        QVERIFY2(cut - prefix.size() >= 12, qPrintable(joined));  // the start still says where
    }
}

void tst_dialogs::checkCaptionShows(const QLabel *l, const QString &path)
{
    const QString prefix = QStringLiteral("Contents of '");
    const QFontMetrics fm = l->fontMetrics();
    const QStringList lines = l->text().split(QLatin1Char('\n'));
    // The line count times the line spacing must fit the contents height: at a spacing of 17 px,
    // two lines need 34.
    QVERIFY2(lines.size() * fm.lineSpacing() <= l->contentsRect().height(), qPrintable(l->text()));
    // Laid out by the label itself, which may break a line at a blank where
    // the metrics say it fits, the text still fits the label's height.
    QVERIFY2(!l->wordWrap() || l->heightForWidth(l->width()) <= l->height(), qPrintable(l->text()));
    for (const QString &line : lines)
        QVERIFY2(fm.horizontalAdvance(line) <= l->contentsRect().width(), qPrintable(line));
    // Broken over lines, nothing is lost at the breaks.
    const QString joined = lines.join(QString());
    // Nothing is lost at the line breaks: the joined lines begin with the prefix and end with the
    // closing quote.
    QVERIFY2(joined.startsWith(prefix) && joined.endsWith(QLatin1Char('\'')), qPrintable(joined));
    const QString shown = joined.mid(prefix.size()).chopped(1);
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    // No ellipsis means the path was shown whole, and then no tooltip may be set.
    if (cut < 0) {
        QCOMPARE(shown, path);
        QCOMPARE(l->toolTip(), QString());
        return;
    }
    const QString head = shown.left(cut), tail = shown.mid(cut + 1);
    // head.size() > 1 demands more than the leading slash before the ellipsis.
    QVERIFY2(head.size() > 1 && path.startsWith(head), qPrintable(shown));
    // The tail must end in '/' plus the folder's own name, so the name shows whole;
    // QFileInfo::fileName gives that last part.
    QVERIFY2(path.endsWith(tail) && tail.endsWith(QLatin1Char('/') + QFileInfo(path).fileName()), qPrintable(shown));
    QCOMPARE(l->toolTip(), path);
}

void tst_dialogs::chooserCaptionShowsLongPathsWhole()
{
    // Eight levels of 34-character names plus slashes add about 280 characters, far beyond what
    // the caption's box holds, so it must shorten.
    QString deep = m_dir.filePath(QStringLiteral("deep"));
    for (int i = 0; i < 8; ++i)
        deep += QStringLiteral("/a rather long folder name number %1").arg(i);
    QVERIFY(QDir().mkpath(deep));
    PicFolder = deep;
    frmDirectory *d = openChooser();
    const QLabel *l = d->Label1;
    checkCaptionShows(l, deep);
    QVERIFY(l->text().contains(QChar(0x2026)));
    QCOMPARE(l->toolTip(), deep);
}

void tst_dialogs::chooserCaptionWithBlanks_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("a photo folder") << QStringLiteral("My Photos/Summer holiday 2024/Day one at the beach");
    QTest::newRow("short words") << QStringLiteral("Holiday 2019 Italy Rome Florence Venice/Best of");
    QTest::newRow("one long name") << QStringLiteral("Zoo visit with the children on a rainy Sunday afternoon");
}

// Folder names with blanks, as users give them: the caption shows them
// whole, however the label breaks its lines, and however deep the folder
// lies (from a short home folder to a long mount point).
void tst_dialogs::chooserCaptionWithBlanks()
{
    QFETCH(QString, folder);
    // The depth lengthens the leading path by one character at a time, from "d" to "d" plus 40
    // e's, so the blanks of the folder names meet every position a line break could fall.
    for (int depth = 0; depth <= 40; ++depth) {
        const QString path = m_dir.filePath(QStringLiteral("blanks/d%1/").arg(QString(depth, QLatin1Char('e'))) + folder);
        QVERIFY(QDir().mkpath(path));
        PicFolder = path;
        frmDirectory *d = openChooser();
        checkCaptionShows(d->Label1, path);
        // The depth is named in the failure, since the helper's message does not say which path
        // length broke it.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("at depth %1").arg(depth)));
    }
}

void tst_dialogs::setupShowsTheSettings_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("countText");
    QTest::newRow("none") << 0 << "This folder structure contains 0 pictures.";
    // One picture still gets the plural "pictures".
    QTest::newRow("one, still plural") << 1 << "This folder structure contains 1 pictures.";
    QTest::newRow("many") << 124 << "This folder structure contains 124 pictures.";
}

void tst_dialogs::setupShowsTheSettings()
{
    QFETCH(int, count);
    QFETCH(QString, countText);
    ZoomPics = 1;
    RandomOrder = 1;
    PicSeconds = 40;
    PicFolder = m_pics;
    QStringList some;
    for (int i = 0; i < count; ++i)
        some << QStringLiteral("/x/%1.jpg").arg(i);
    testsupport::setPicList(some);
    // Built without a parent and without a timer; the second argument is the timer that OK sets,
    // see setupOkSetsTheInterval.
    frmSetup s(nullptr, nullptr);
    // Load fills the controls from the globals, and Activate takes the *Saved copies checked
    // below, which Cancel restores.
    s.Form_Load();
    s.Form_Activate();
    QVERIFY(s.chkZoom->isChecked());
    QVERIFY(s.chkRandom->isChecked());
    QCOMPARE(s.txtTime->text(), QStringLiteral("40"));
    QCOMPARE(s.txtFolder->text(), m_pics);
    QCOMPARE(s.lblFileCount->text(), countText);
    QCOMPARE(int(PicSecondsSaved), 40);
    QCOMPARE(int(ZoomPicsSaved), 1);
    QCOMPARE(int(RandomOrderSaved), 1);
}

void tst_dialogs::secondsBoxTakesDigitsOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("digits") << "42" << "42";
    QTest::newRow("letters, blank, minus, point dropped") << "a1 -2.b" << "12";
    // The box takes at most three digits, so 999 is the largest count of seconds.
    QTest::newRow("a fourth digit refused") << "1234" << "123";
    // In the row, '\b' stands for a Backspace key press, which the loop sends as such.
    QTest::newRow("backspace works") << "12\b3" << "13";
}

void tst_dialogs::secondsBoxTakesDigitsOnly()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    frmSetup s(nullptr, nullptr);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    s.txtTime->clear();
    s.txtTime->setFocus();
    // Each character is typed separately, so the box filters them one at a time.
    for (QChar c : typed) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(s.txtTime, Qt::Key_Backspace);
        else
            QTest::keyClicks(s.txtTime, QString(c));
    }
    QCOMPARE(s.txtTime->text(), result);
}

void tst_dialogs::secondsBoxKeepsPastedDigits()
{
    frmSetup s(nullptr, nullptr);
    s.txtTime->clear();
    // Pasted text is filtered, not refused: "4 x5-6,7" keeps 4, 5 and 6, and the 7 falls off as a
    // fourth digit.
    QApplication::clipboard()->setText(QStringLiteral("4 x5-6,7"));
    s.txtTime->paste();
    QCOMPARE(s.txtTime->text(), QStringLiteral("456"));
}

void tst_dialogs::setupKeepsAnOddStoredSecondsUntilOk_data()
{
    QTest::addColumn<int>("stored");
    QTest::newRow("above 999") << 1000;
    QTest::newRow("negative") << -5;
}

void tst_dialogs::setupKeepsAnOddStoredSecondsUntilOk()
{
    // A hand-edited settings file may hold any 16-bit number: the box shows
    // it as it is, and OK asks for a proper one instead of changing it.
    QFETCH(int, stored);
    // Both rows fit int16_t: 1000 and -5.
    PicSeconds = int16_t(stored);
    QTimer timer;
    // 7 ms serves as a marker; an unchanged interval after OK shows nothing was applied.
    timer.setInterval(7);
    frmSetup s(nullptr, &timer);
    s.Form_Load();
    s.Form_Activate();
    QCOMPARE(s.txtTime->text(), QString::number(stored));
    s.cmdOK_Click();
    QCOMPARE(m_messages->texts(), QStringList{frmSetup::kSecondsWanted});
    QCOMPARE(int(PicSeconds), stored);
    QCOMPARE(timer.interval(), 7);
    // Cancel also keeps the odd value, since activation copied it as it was.
    s.cmdCancel_Click();
    QCOMPARE(int(PicSeconds), stored);
}

void tst_dialogs::enterPressesTheFocusedButton()
{
    // Enter goes to the button that has the focus; the default button takes
    // it only from other controls.
    auto helpBefore = frmSetup::runHelp;
    // Static, and reset here, because runHelp takes a lambda without captures; the earlier hook is
    // put back after the block.
    static int helpShown = 0;
    helpShown = 0;
    frmSetup::runHelp = [](QWidget *) { ++helpShown; };
    PicSeconds = 5;
    {
        // The dialog lives in its own block, so it is gone before the help hook is put back.
        frmSetup s(nullptr, nullptr);
        s.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        s.Form_Load();
        s.Form_Activate();
        s.cmdHelp->setFocus();
        // Return on the focused Help button calls help and does not press the default OK, so the
        // dialog stays open.
        QTest::keyClick(s.cmdHelp, Qt::Key_Return);
        QCOMPARE(helpShown, 1);
        QVERIFY(s.isVisible());
        s.txtTime->setFocus();
        // From the seconds box, Return goes to the default OK, which accepts with the "5" that
        // Form_Load put there.
        QTest::keyClick(s.txtTime, Qt::Key_Return);
        QCOMPARE(s.result(), int(QDialog::Accepted));
    }
    frmSetup::runHelp = helpBefore;

    // In the chooser, Enter on Cancel cancels: the browsed folder is not taken.
    PicFolder = m_pics;
    testsupport::setPicList({m_pics + "/a.jpg"});
    frmDirectory *d = frmDirectory::loaded();
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    d->Form_Activate();
    d->Dir1->setPath(m_nested + "/one");
    d->cmdCancel->setFocus();
    // Return on the focused Cancel cancels the chooser, even though OK is its default button.
    QTest::keyClick(d->cmdCancel, Qt::Key_Return);
    QCOMPARE(PicFolder, m_pics);
    QCOMPARE(picList(), QStringList{m_pics + "/a.jpg"});
    QVERIFY(!d->isVisible());
}

void tst_dialogs::setupOkSetsTheInterval_data()
{
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<int>("interval");
    // Zero seconds becomes a 1 ms interval; every other value is seconds times 1000, e.g. 40 gives
    // 40000.
    QTest::newRow("0 is as fast as possible") << "0" << 1;
    QTest::newRow("40") << "40" << 40000;
    QTest::newRow("999") << "999" << 999000;
    // Leading zeros read as decimal: "007" gives 7 s, 7000 ms.
    QTest::newRow("leading zeros") << "007" << 7000;
}

void tst_dialogs::setupOkSetsTheInterval()
{
    QFETCH(QString, seconds);
    QFETCH(int, interval);
    QTimer timer;
    timer.setInterval(5000);
    frmSetup s(nullptr, &timer);
    s.Form_Load();
    s.Form_Activate();
    s.chkRandom->setChecked(true);
    s.chkZoom->setChecked(true);
    s.txtTime->setText(seconds);
    s.cmdOK_Click();
    QCOMPARE(timer.interval(), interval);
    QCOMPARE(int(PicSeconds), seconds.toInt());
    QCOMPARE(int(RandomOrder), 1);
    QCOMPARE(int(ZoomPics), 1);
    QCOMPARE(s.result(), int(QDialog::Accepted));
    QVERIFY(!timer.isActive());  // OK sets the interval; the show starts it
}

void tst_dialogs::setupOkWithEmptySecondsAsksAgain()
{
    PicSeconds = 5;
    QTimer timer;
    timer.setInterval(5000);
    frmSetup s(nullptr, &timer);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    s.Form_Load();
    s.Form_Activate();
    s.chkZoom->setChecked(true);
    s.txtTime->clear();
    // Clicked through the button on a shown window, so the focus move after the message can be
    // checked.
    s.cmdOK->click();
    QCOMPARE(m_messages->texts(), QStringList{frmSetup::kSecondsWanted});
    QVERIFY(s.isVisible());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s.txtTime));
    QCOMPARE(int(PicSeconds), 5);
    // Nothing is applied while the seconds are missing, not even the zoom box checked above.
    QCOMPARE(int(ZoomPics), 0);
    QCOMPARE(timer.interval(), 5000);
}

void tst_dialogs::setupCancelRestores()
{
    // Each setting has a value of its own, so that a restore that mixes
    // them up, or takes the dialog's edits, shows.
    RandomOrder = 1;
    ZoomPics = 0;
    PicSeconds = 5;
    frmSetup s(nullptr, nullptr);
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    s.Form_Load();
    s.Form_Activate();
    s.chkRandom->setChecked(false);
    s.chkZoom->setChecked(true);
    s.txtTime->setText(QStringLiteral("42"));
    // Changed behind the dialog's back (as a deletion or OK would): Cancel
    // puts back the values of the activation.
    RandomOrder = 0;
    ZoomPics = 1;
    PicSeconds = 9;
    QTest::keyClick(&s, Qt::Key_Escape);  // Escape is Cancel
    QCOMPARE(int(RandomOrder), 1);
    QCOMPARE(int(ZoomPics), 0);
    QCOMPARE(int(PicSeconds), 5);
    QVERIFY(!s.isVisible());
}

void tst_dialogs::setupActivationUndoesRandomOnly()
{
    auto helpBefore = frmSetup::runHelp;
    int helpShown = 0;
    // A static pointer to a local counter, so a lambda without captures can reach it.
    static int *counter = nullptr;
    counter = &helpShown;
    frmSetup::runHelp = [](QWidget *) { ++*counter; };
    RandomOrder = 0;
    ZoomPics = 0;
    PicSeconds = 5;
    frmSetup s(nullptr, nullptr);
    s.Form_Load();
    s.Form_Activate();
    s.chkRandom->setChecked(true);
    s.chkZoom->setChecked(true);
    s.txtTime->setText(QStringLiteral("12"));
    // After Help returns, only the random box goes back to its stored 0; zoom and seconds keep
    // their edits.
    s.cmdHelp->click();
    // The hook is put back right after the click, before checks that could return early.
    frmSetup::runHelp = helpBefore;
    QCOMPARE(helpShown, 1);
    QVERIFY(!s.chkRandom->isChecked());
    QVERIFY(s.chkZoom->isChecked());
    QCOMPARE(s.txtTime->text(), QStringLiteral("12"));
}

void tst_dialogs::setupFolderButtonKeepsNewFolderOnCancel()
{
    auto chooserBefore = frmSetup::runFolderChooser;
    // Static for the same reason as in enterPressesTheFocusedButton: the hook takes a lambda
    // without captures.
    static QString *target = nullptr;
    target = &m_nested;
    frmSetup::runFolderChooser = [](QWidget *) {
        // What the chooser's OK does for a newly chosen folder.
        PicFolder = *target;
        SubFolders = 1;
        testsupport::setPicList({*target + "/two/f.jpg", *target + "/one/e.jpg"});
        NextPic = -1;
        // Unloaded, as the chooser's closing would do.
        frmDirectory::unload();
    };
    PicFolder = m_pics;
    testsupport::setPicList({m_pics + "/a.jpg"});
    frmSetup s(nullptr, nullptr);
    s.Form_Load();
    s.Form_Activate();
    QCOMPARE(s.txtFolder->text(), m_pics);
    s.cmdFolder->click();
    frmSetup::runFolderChooser = chooserBefore;
    QCOMPARE(s.txtFolder->text(), m_nested);
    // The count follows the two-entry list the chooser set.
    QCOMPARE(s.lblFileCount->text(), QStringLiteral("This folder structure contains 2 pictures."));
    // Cancel keeps the new folder and its list: what the folder button chose is not undone.
    s.cmdCancel->click();
    QCOMPARE(PicFolder, m_nested);
    QCOMPARE(PicCount(), 2);
}

void tst_dialogs::setupExitSavesSettingsInEffect()
{
    NextPic = 3;
    RandomOrder = 0;
    ZoomPics = 1;
    PicSeconds = 8;
    PicFolder = m_pics;
    RunCount = 2;
    frmSetup s(nullptr, nullptr);
    s.Form_Load();
    s.Form_Activate();
    s.chkRandom->setChecked(true);
    s.chkZoom->setChecked(false);
    s.txtTime->setText(QStringLiteral("99"));
    // Exit saves the settings in effect, not the dialog's edits.
    s.cmdExit->click();
    QVERIFY(ExitRequested);
    QFile f(m_dir.filePath("prog/Lumivane.ini"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Each value on its own CRLF-ended line and strings in double quotes. The typed 99 and the
    // toggled boxes must not appear, only the values set above.
    QCOMPARE(f.readAll(), "3\r\n0\r\n0\r\n1\r\n8\r\n\"" + m_pics.toUtf8() + "\"\r\n\"\"\r\n2\r\n");
}

void tst_dialogs::setupLayout()
{
    frmSetup s(nullptr, nullptr);
    QCOMPARE(s.windowTitle(), QStringLiteral("Lumivane Setup"));
    QCOMPARE(s.size(), QSize(633, 145));
    // Each row gives a widget's geometry, button text and tooltip; an empty tip means none is set.
    const struct {
        QWidget *w;
        QRect r;
        const char *text;
        const char *tip;
    } rows[] = {
        {s.cmdOK, {8, 112, 96, 25}, "&OK", ""},
        {s.cmdCancel, {112, 112, 96, 25}, "&Cancel", ""},
        {s.cmdDelete, {216, 112, 96, 25}, "&Delete", "Move the current picture to the trash."},
        {s.cmdHelp, {320, 112, 96, 25}, "&Help", "Display the help screen."},
        {s.cmdAbout, {424, 112, 96, 25}, "&About", ""},
        {s.cmdExit, {528, 112, 96, 25}, "E&xit", "Exit the program."},
        {s.cmdFolder, {584, 20, 25, 21}, "...", "Choose a folder."},
        {s.chkRandom, {16, 79, 97, 16}, "Random order", "Display the pictures in random order."},
        {s.chkZoom, {120, 78, 97, 17}, "Zoom pictures", "Resize small pictures to fill the screen."},
        {s.Frame1, {8, 8, 617, 62}, "", ""},
        {s.txtFolder, {8, 20, 577, 21}, "", ""},
        {s.lblFileCount, {8, 42, 355, 17}, "", ""},
        {s.txtTime, {224, 76, 25, 19}, "", ""},
        {s.Label2, {256, 80, 145, 17}, "Seconds between pictures", ""},
    };
    for (const auto &row : rows) {
        QCOMPARE(row.w->geometry(), row.r);
        QCOMPARE(row.w->toolTip(), QString::fromLatin1(row.tip));
        // Text is compared for buttons only; other rows carry "" in that column.
        if (auto *b = qobject_cast<QAbstractButton *>(row.w))
            QCOMPARE(b->text(), QString::fromLatin1(row.text));
    }
    QCOMPARE(s.Frame1->title(), QStringLiteral("Location of Pictures"));
    // The style draws the frame's line below its title: the folder's row
    // lies below that line and the count inside the frame.
    const QRect frame = groupFrame(s.Frame1);
    for (QWidget *w : {static_cast<QWidget *>(s.txtFolder), static_cast<QWidget *>(s.cmdFolder)})
        QVERIFY2(w->y() > frame.top(), qPrintable(QStringLiteral("%1 at %2, the frame's line at %3")
                                                      .arg(w->objectName()).arg(w->y()).arg(frame.top())));
    QVERIFY(s.lblFileCount->y() >= s.txtFolder->geometry().bottom());
    QVERIFY(s.lblFileCount->geometry().bottom() < frame.bottom());
    QVERIFY(s.cmdOK->isDefault());
    // Tab goes through the controls in their order.
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    // The tab order begins and ends at OK, so eleven Tab presses make one full round.
    const QList<QWidget *> order = {s.cmdOK, s.cmdCancel, s.cmdDelete, s.cmdHelp, s.cmdAbout, s.cmdExit,
                                    s.cmdFolder, s.chkRandom, s.chkZoom, s.txtFolder, s.txtTime, s.cmdOK};
    s.cmdOK->setFocus();
    for (int i = 1; i < order.size(); ++i) {
        // Tab goes to whatever has the focus, so each step starts where the last one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    s.txtTime->setText(QStringLiteral("999"));
    // "999", the widest value the box takes, must fit within its contents.
    QVERIFY(s.txtTime->fontMetrics().horizontalAdvance(QStringLiteral("999")) <= s.txtTime->contentsRect().width());
    checkTextsFit(&s);
}

void tst_dialogs::aboutTexts_data()
{
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("text");
    QTest::newRow("first run") << 1 << "This is the first time you have run this program.";
    // Counts below 2 all read as a first run.
    QTest::newRow("zero") << 0 << "This is the first time you have run this program.";
    QTest::newRow("negative") << -4 << "This is the first time you have run this program.";
    QTest::newRow("two") << 2 << "You have run this program 2 times.";
    // 1000 is printed without a group separator.
    QTest::newRow("never grouped") << 1000 << "You have run this program 1000 times.";
}

void tst_dialogs::aboutTexts()
{
    QFETCH(int, runs);
    QFETCH(QString, text);
    RunCount = runs;
    frmAbout a;
    QCOMPARE(a.windowTitle(), QStringLiteral("About Lumivane"));
    QCOMPARE(a.size(), QSize(393, 201));
    QCOMPARE(a.lblTitle->text(), QStringLiteral("Lumivane"));
    QVERIFY(a.lblTitle->font().bold());
    // The title has a size of its own, which the other texts never change.
    QCOMPARE(a.lblTitle->font().pointSizeF(), 13.5);
    QCOMPARE(a.lblVersion->text(), QStringLiteral("Version 1.0.35"));
    QCOMPARE(a.lblDate->text(), QStringLiteral("May 21, 2001"));
    QCOMPARE(a.lblRun->text(), text);
    QCOMPARE(a.Picture1->geometry(), QRect(8, 8, 144, 184));
    QCOMPARE(a.Picture1->pixmap().size(), QSize(140, 180));
    // A 2 px frame on each side around the 140 by 180 picture makes the 144 by 184 box.
    QCOMPARE(a.Picture1->contentsRect(), QRect(2, 2, 140, 180));
    checkTextsFit(&a);
}

void tst_dialogs::aboutSaysWhereTheSettingsAre_data()
{
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<bool>("shortened");
    // Line counts depend on the face and are compared only in it.
    QTest::addColumn<int>("lines");  // in Liberation Sans, the face the box is laid out for
    QTest::newRow("short path, whole") << QStringLiteral("/c") << false << 1;
    QTest::newRow("a user's configuration, whole over two lines") << QStringLiteral("/home/alexandra/.config") << false
                                                                   << 2;
    QTest::newRow("whole over three lines, the caption moved up")
        << QStringLiteral("/home/alexandra/Documents/Slide shows/for the big screen/in the hall of the school")
        << false << 3;
    QTest::newRow("longer than the room, shortened in the middle")
        << QStringLiteral("/home/a-rather-long-user-name/Pictures/Slide shows/configuration/of/the/show/that/"
                          "runs/on/the/big/screen/in/the/hall/of/the/school")
        << true << 3;
}

void tst_dialogs::aboutSaysWhereTheSettingsAre()
{
    QFETCH(QString, configHome);
    QFETCH(bool, shortened);
    QFETCH(int, lines);
    // A program folder that does not exist is no place for the file: it
    // goes to the configuration folder.
    platform::setProgramFolderForTesting(QStringLiteral("/nonexistent/bin"));
    // With no usable program folder, the settings path is built under XDG_CONFIG_HOME.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    // The guard restores the environment and the program folder even when a check returns early.
    auto restore = qScopeGuard([&] {
        qunsetenv("XDG_CONFIG_HOME");
        platform::setProgramFolderForTesting(m_dir.filePath("prog"));
    });
    const QString path = configHome + QStringLiteral("/lumivane/Lumivane.ini");
    QCOMPARE(Settings::settingsPath(), path);
    frmAbout a;
    QCOMPARE(a.lblSettingsCaption->text(), QStringLiteral("The settings are kept in"));
    QCOMPARE(a.lblSettingsFile->toolTip(), path);
    const QString shown = a.lblSettingsFile->text();
    // Line breaks removed, the pieces must give back the path, or both its ends around one
    // ellipsis.
    const QString joined = QString(shown).remove(QLatin1Char('\n'));
    if (shortened) {
        // Both ends stay: where it starts, and the file's name.
        const QStringList parts = joined.split(QChar(0x2026));
        QCOMPARE(parts.size(), 2);
        QVERIFY2(path.startsWith(parts[0]) && parts[1].endsWith("/Lumivane.ini"), qPrintable(shown));
    } else {
        QCOMPARE(joined, path);
    }
    // Each line within the label's width, all of them within its height:
    // nothing is cut off.
    const QFontMetrics fm = a.lblSettingsFile->fontMetrics();
    for (const QString &line : shown.split(QLatin1Char('\n')))
        QVERIFY2(fm.horizontalAdvance(line) <= a.lblSettingsFile->contentsRect().width(), qPrintable(line));
    QVERIFY2(a.lblSettingsFile->heightForWidth(a.lblSettingsFile->width()) <= a.lblSettingsFile->height(),
             qPrintable(shown));
    // Inside the box, under its caption, clear of the rows around it.
    QVERIFY(a.rect().contains(a.lblSettingsFile->geometry()));
    // The caption sits below Label2's top, and at least one line height above the file label.
    QVERIFY(a.lblSettingsCaption->geometry().top() > a.Label2->geometry().top());
    QVERIFY(a.lblSettingsCaption->geometry().top() + fm.height() <= a.lblSettingsFile->geometry().top());
    // Only in the face the rows were counted for is the number of lines compared.
    if (QFontInfo(a.lblSettingsFile->font()).family() == QLatin1String("Liberation Sans"))
        QCOMPARE(int(shown.count(QLatin1Char('\n'))) + 1, lines);
    QVERIFY(a.lblSettingsFile->geometry().bottom() < a.lblRun->geometry().top());
    checkTextsFit(&a);
}

void tst_dialogs::aboutLinks()
{
    QList<QUrl> opened;
    // The hook collects the URLs instead of opening them; cleanup clears it because it captures
    // `opened` by reference.
    platform::setLaunchHook([&](const QUrl &u) { opened << u; });
    frmAbout a;
    a.show();
    QVERIFY(QTest::qWaitForWindowExposed(&a));
    for (LinkLabel *l : {a.lblQuorvin, a.lblAuthor}) {
        // Links are pure blue, underlined and not bold, with a 32 by 32 cursor whose hot spot is
        // (5, 0).
        QCOMPARE(l->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(l->font().underline());
        QVERIFY(!l->font().bold());
        QCOMPARE(l->cursor().hotSpot(), QPoint(5, 0));
        QCOMPARE(l->cursor().pixmap().size(), QSize(32, 32));
    }
    QCOMPARE(a.lblQuorvin->toolTip(), QStringLiteral("Click here to visit the web site."));
    QCOMPARE(a.lblAuthor->toolTip(), QStringLiteral("Click here to email the author."));
    QCOMPARE(a.lblAuthor->text(), QStringLiteral("The Lumivane team"));
    // The author is clicked first, so opened[0] is the mail link and opened[1] the site.
    QTest::mouseClick(a.lblAuthor, Qt::LeftButton);
    QTest::mouseClick(a.lblQuorvin, Qt::LeftButton);
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened[0].scheme(), QStringLiteral("mailto"));
    QVERIFY(opened[0].path().endsWith(QLatin1String("@example.org")));
    QCOMPARE(opened[1].scheme(), QStringLiteral("https"));
    QVERIFY(opened[1].host().endsWith(QLatin1String("example.org")));
    QVERIFY(a.isVisible());
    // Neither Escape nor Return may close the about box.
    QTest::keyClick(&a, Qt::Key_Escape);
    QTest::keyClick(&a, Qt::Key_Return);
    QVERIFY(a.isVisible());
    QVERIFY(m_messages->messages.empty());
}

void tst_dialogs::aboutLinksReadOnFromTheirLabels()
{
    frmAbout a;
    const struct {
        QLabel *lead;
        QLabel *link;
    } pairs[] = {{a.Label1, a.lblQuorvin}, {a.Label2, a.lblAuthor}};
    for (const auto &p : pairs) {
        // Both drawn from the top of their boxes, so their baselines lie an
        // ascent below the top of their contents.
        QCOMPARE(p.lead->alignment() & Qt::AlignVertical_Mask, Qt::AlignTop);
        QCOMPARE(p.link->alignment() & Qt::AlignVertical_Mask, Qt::AlignTop);
        // The baseline is the widget's top, plus its contents' top, plus the ascent. This holds
        // because both texts are aligned to the top.
        const int leadBaseline = p.lead->y() + p.lead->contentsRect().top() + p.lead->fontMetrics().ascent();
        const int linkBaseline = p.link->y() + p.link->contentsRect().top() + p.link->fontMetrics().ascent();
        QCOMPARE(linkBaseline, leadBaseline);
        // A blank's width at least between the label's text and the link's.
        const int leadEnd = p.lead->x() + p.lead->contentsRect().left()
                          + p.lead->fontMetrics().horizontalAdvance(p.lead->text().trimmed());
        const int linkStart = p.link->x() + p.link->contentsRect().left();
        // A blank's width between the label's text and the link's, as in
        // a sentence: no wider gap either.
        const int blank = p.lead->fontMetrics().horizontalAdvance(QLatin1Char(' '));
        // One pixel of slack above a blank's width is allowed; a wider gap fails.
        QVERIFY2(linkStart - leadEnd >= blank && linkStart - leadEnd <= blank + 1,
                 qPrintable(QStringLiteral("%1: %2 px, a blank is %3").arg(p.link->text()).arg(linkStart - leadEnd).arg(blank)));
        QVERIFY(p.link->fontMetrics().horizontalAdvance(p.link->text()) <= p.link->contentsRect().width());
        // The contents must be at least one line tall; bottom() is inclusive, hence the -1.
        QVERIFY(p.link->contentsRect().bottom() >= p.link->contentsRect().top() + p.link->fontMetrics().height() - 1);
    }
}

void tst_dialogs::textsShareOneSize_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("runs");
    QTest::newRow("setup") << "setup" << 1;
    QTest::newRow("chooser") << "chooser" << 1;
    QTest::newRow("help") << "help" << 1;
    QTest::newRow("about, first run") << "about" << 1;
    // 123456 runs gives the about box a long count text to fit.
    QTest::newRow("about, many runs") << "about" << 123456;
}

// Where the face is wider than the layout was drawn for, the dialog's texts
// are set smaller together: none of them alone, and none clipped. The same
// test runs with only DejaVu installed (LUMIVANE_EXPECT_FONT names the face
// the run expects to be given).
void tst_dialogs::textsShareOneSize()
{
    QFETCH(QString, dialog);
    QFETCH(int, runs);
    RunCount = runs;
    PicFolder = m_pics;
    // The chooser belongs to frmDirectory and is unloaded in cleanup; the other dialogs are owned
    // here.
    std::unique_ptr<QDialog> owned;
    QDialog *d = nullptr;
    if (dialog == QLatin1String("chooser")) {
        d = openChooser();
    } else {
        if (dialog == QLatin1String("setup"))
            owned = std::make_unique<frmSetup>(nullptr, nullptr);
        else if (dialog == QLatin1String("help"))
            owned = std::make_unique<frmHelp>();
        else
            owned = std::make_unique<frmAbout>();
        d = owned.get();
    }
    // When set, this variable names the face the dialog must be given.
    const QString face = qEnvironmentVariable("LUMIVANE_EXPECT_FONT");
    if (!face.isEmpty())
        QCOMPARE(QFontInfo(d->font()).family(), face);

    // Texts set larger than the dialog's own size, such as the about title, are left out; all the
    // others must share a single size.
    const double base = d->font().pointSizeF();
    double shared = -1;
    QString first;
    QStringList sizes;
    for (QWidget *w : d->findChildren<QWidget *>()) {
        auto *l = qobject_cast<QLabel *>(w);
        // Text widgets are labels with text and no picture, buttons, and group boxes.
        const bool text = (l && !l->text().isEmpty() && l->pixmap().isNull()) || qobject_cast<QAbstractButton *>(w)
                       || qobject_cast<QGroupBox *>(w);
        if (!text || w->font().pointSizeF() > base + 0.01)
            continue;
        sizes << QStringLiteral("%1 %2").arg(w->objectName()).arg(w->font().pointSizeF());
        if (shared < 0) {
            shared = w->font().pointSizeF();
            first = w->objectName();
        }
        // Each size is compared with the first one found; the failure message lists them all.
        QVERIFY2(qFuzzyCompare(w->font().pointSizeF(), shared),
                 qPrintable(QStringLiteral("%1 differs from %2: %3").arg(w->objectName(), first, sizes.join(", "))));
        if (l && l->wordWrap())
            QVERIFY2(l->heightForWidth(l->width()) <= l->height(), qPrintable(l->text()));
    }
    // No text may shrink below 6 pt.
    QVERIFY2(shared >= 6.0, qPrintable(sizes.join(", ")));
    // The layouts are drawn for Liberation Sans's metrics: in it no dialog
    // needs a smaller size at all.
    if (face == QLatin1String("Liberation Sans"))
        QVERIFY2(qFuzzyCompare(shared, base), qPrintable(sizes.join(", ")));
    // Logs the face and size this run was given.
    qInfo("%s: %s, %.2f pt", qPrintable(dialog), qPrintable(QFontInfo(d->font()).family()), shared);
    // Whatever size was chosen, the texts must still fit their boxes.
    checkTextsFit(d);
}

QTEST_MAIN(tst_dialogs)
#include "tst_dialogs.moc"
