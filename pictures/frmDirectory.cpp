#include "pictures/frmDirectory.h"

#include "pictures/DirectoryLists.h"
#include "pictures/PictureSearch.h"
#include "platform/Fonts.h"
#include "platform/Layout.h"
#include "platform/X11Window.h"
#include "platform/MessageBox.h"
#include "settings/Module1.h"

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>

using namespace Module1;

namespace {

frmDirectory *g_loaded = nullptr;

using platform::placed;
using platform::px;
using platform::twipRect;

}  // namespace

const QString kNoPictures = QStringLiteral("There are no pictures in this directory!");

frmDirectory *frmDirectory::loaded()
{
    if (!g_loaded) {
        g_loaded = new frmDirectory();
        g_loaded->Form_Load();
    }
    return g_loaded;
}

bool frmDirectory::isLoaded()
{
    return g_loaded != nullptr;
}

QString frmDirectory::fileListFolder()
{
    return loaded()->File1->path();
}

void frmDirectory::unload()
{
    delete g_loaded;
    g_loaded = nullptr;
}

void frmDirectory::showModal(QWidget *parent)
{
    frmDirectory *d = loaded();
    if (parent && d->parentWidget() != parent)
        d->setParent(parent, d->windowFlags());
    d->Form_Activate();
    d->exec();
    unload();
}

QString frmDirectory::startFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return pictures;
    const QString home = QDir::homePath();
    return QDir(home).exists() ? home : QStringLiteral("/");
}

frmDirectory::frmDirectory()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDirectory"));
    setWindowTitle(QStringLiteral("Lumivane Directory"));
    setFont(platform::dialogFont());
    setFixedSize(px(8715), px(4800));

    Frame1 = placed(new QGroupBox(QStringLiteral("Location of Pictures"), this), "Frame1",
                    twipRect(120, 120, 8415, 3645));
    Label1 = placed(new QLabel(Frame1), "Label1", twipRect(3600, 240, 4695, 495));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setTextFormat(Qt::PlainText);
    // This style draws the frame's line lower than the classic one did; the
    // text starts just below it, inside the label's own box.
    Label1->setContentsMargins(0, 3, 0, 0);

    File1 = placed(new FileList(Frame1), "File1", twipRect(3600, 720, 4695, 2820));
    Dir1 = placed(new FolderList(Frame1), "Dir1", twipRect(120, 720, 3375, 2790));
    Drive1 = placed(new DriveList(Frame1), "Drive1", twipRect(120, 360, 3375, 315));
    chkRecurse = placed(new QCheckBox(QStringLiteral("Include subfolders"), this), "chkRecurse",
                        twipRect(240, 3840, 1695, 252), QStringLiteral("Search for pictures in subfolders."));
    // Nothing stands to its right, so the box takes the width its caption
    // needs in today's faces rather than a smaller size than its neighbours.
    chkRecurse->resize(std::max(chkRecurse->width(), std::min(chkRecurse->sizeHint().width(), px(8415))),
                       chkRecurse->height());
    cmdCancel = placed(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel", twipRect(4200, 4320, 1452, 375));
    cmdOK = placed(new QPushButton(QStringLiteral("&OK"), this), "cmdOK", twipRect(2640, 4320, 1452, 375));
    cmdOK->setDefault(true);

    // Tab order as the controls are numbered.
    QWidget::setTabOrder(File1, Dir1);
    QWidget::setTabOrder(Dir1, Drive1);
    QWidget::setTabOrder(Drive1, chkRecurse);
    QWidget::setTabOrder(chkRecurse, cmdCancel);
    QWidget::setTabOrder(cmdCancel, cmdOK);

    connect(Drive1, &DriveList::driveChanged, this, &frmDirectory::Drive1_Change);
    connect(Dir1, &FolderList::pathChanged, this, &frmDirectory::Dir1_Change);
    connect(cmdOK, &QPushButton::clicked, this, &frmDirectory::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDirectory::cmdCancel_Click);

    platform::fitTexts(this);

    platform::keepFixedSizeHints(this);
    platform::centreOnScreen(this);
}

frmDirectory::~frmDirectory()
{
    if (g_loaded == this)
        g_loaded = nullptr;
}

void frmDirectory::pointListsAtStoredFolder()
{
    if (!PicDrive.isEmpty())
        Drive1->setDrive(PicDrive);
    // A folder that is gone (or was never chosen) leaves the lists on a
    // folder that exists.
    const QString folder = PicFolder.isEmpty() ? startFolder() : PicFolder;
    if (!Dir1->setPath(folder))
        Dir1->setPath(QStringLiteral("/"));
    chkRecurse->setChecked(SubFolders == 1);
    File1->setPath(Dir1->path());
}

void frmDirectory::Form_Load()
{
    pointListsAtStoredFolder();
    showLabel();
}

void frmDirectory::Form_Activate()
{
    // A chooser loaded earlier (hidden, for the setup dialog) must list a
    // file system mounted since.
    {
        const QSignalBlocker quiet(Drive1);
        Drive1->refresh();
    }
    pointListsAtStoredFolder();
    File1->refresh();
    showLabel();
    PicDriveSaved = PicDrive;
    PicFolderSaved = PicFolder;
    SubFoldersSaved = SubFolders;
}

void frmDirectory::showLabel()
{
    // A long path would run out of the box: it breaks over the lines the
    // box has room for, and what still does not fit gives way in its middle.
    const QRect box = Label1->contentsRect();
    const QFontMetrics fm = Label1->fontMetrics();
    const int lines = std::max(1, box.height() / fm.lineSpacing());
    const QString path = File1->path();
    const QString prefix = QStringLiteral("Contents of '");
    // The label wraps by its own layout too, which may break a line the
    // metrics say fits (at a blank in the path, by a pixel): the lines are
    // then made a little narrower until the label shows them in its height.
    QString fitted;
    for (int width = box.width(); width > box.width() / 2; width -= 4) {
        fitted = platform::fitInLines(prefix, path, QStringLiteral("'"), fm, width, lines);
        Label1->setText(fitted.isEmpty() ? prefix + path + QLatin1Char('\'') : fitted);
        if (!Label1->wordWrap() || Label1->heightForWidth(Label1->width()) <= Label1->height())
            break;
    }
    Label1->setToolTip(fitted.contains(QChar(0x2026)) ? path : QString());
}

void frmDirectory::Drive1_Change()
{
    Dir1->setPath(Drive1->rootPath());
}

void frmDirectory::Dir1_Change()
{
    // The folder list can climb to the root and down into another mount:
    // the drive list follows, so that the drive recorded by OK is the one
    // that holds the folder.
    {
        const QSignalBlocker quiet(Drive1);
        Drive1->setDrive(Dir1->path());
    }
    File1->setPath(Dir1->path());
    showLabel();
}

void frmDirectory::cmdOK_Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cmdOK->setEnabled(false);
    cmdCancel->setEnabled(false);
    // The lists must not be seen moving while the list is built.
    setUpdatesEnabled(false);

    PicFolder = Dir1->path();
    PicDrive = Drive1->drive();
    SubFolders = chkRecurse->isChecked() ? 1 : 0;
    // The new list is built apart and taken once it holds a picture; the
    // rest of a large tree joins it while the show goes on. Until then the
    // list the show had stays whole, for Cancel.
    pictures::PictureList found;
    pictures::Search search(found);
    search.start(PicFolder, SubFolders == 1);
    search.waitFor(1);

    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();

    if (found.isEmpty()) {
        platform::MsgBox(kNoPictures, platform::MsgIcon::Critical);
        cmdOK->setEnabled(true);
        cmdCancel->setEnabled(true);
        return;
    }
    pictures::currentSearch().takeOver(search);
    NextPic = -1;
    accept();
}

void frmDirectory::cmdCancel_Click()
{
    PicDrive = PicDriveSaved;
    PicFolder = PicFolderSaved;
    SubFolders = SubFoldersSaved;
    if (PicCount() < 1) {
        platform::MsgBox(kNoPictures, platform::MsgIcon::Critical);
        return;
    }
    reject();
}

void frmDirectory::keyPressEvent(QKeyEvent *e)
{
    // Escape does not stand for Cancel here: the chooser has no cancel
    // button, so the key is ignored instead of closing the dialog.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
