// The show window's start-up: Form_Load, and the folder or picture that the
// command line names in place of the saved folder.

#include "show/frmLumivane.h"

#include "pictures/DirectoryLists.h"
#include "pictures/PictureSearch.h"
#include "platform/InstanceLock.h"
#include "platform/Session.h"
#include "screens/frmSplash.h"
#include "settings/Module1.h"
#include "settings/Settings.h"
#include "show/CommandLine.h"
#include "show/PictureDecoder.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace Module1;
using showcommands::Waiting;

bool frmLumivane::Form_Load()
{
    // One show per user.
    if (platform::anotherInstanceRunning()) {
        unloadShow();
        return false;
    }
    // The window takes every key, and covers the screen (the primary one,
    // and whichever it moves to later): its size and twips per pixel place
    // the pictures, and they are decoded into its colours.
    refitToScreen();

    // From here on a failing step is passed over without a message.
    const bool firstRun = Settings::LoadSettings() == Settings::LoadResult::FirstRun;
    int start = -1;
    if (!m_startFolder.isEmpty()) {
        if (!takeStartFolder()) {
            unloadShow();
            return false;
        }
        start = 0;
        if (firstRun) {
            // The folder is chosen; the rest of the setup is still asked for.
            runSetupDialog();
            if (ExitRequested) {
                unloadShow();
                return false;
            }
            // A folder changed in the setup starts from its own beginning.
            if (PicFolder != m_startFolder) {
                start = -1;
                m_startPicture.clear();
            }
        } else {
            Timer1->setInterval(PicSeconds >= 1 ? PicSeconds * 1000 : 1);
        }
    } else if (firstRun) {
        runFolderChooser();
        runSetupDialog();
        if (ExitRequested) {
            unloadShow();
            return false;
        }
        NextPic = 0;
    } else {
        // The picture folder may have gone since the last run.
        if (PicFolder.isEmpty() || !QFileInfo(PicFolder).isDir()) {
            PicFolder = QStringLiteral("/");
            runSetupDialog();
            if (ExitRequested) {
                unloadShow();
                return false;
            }
            NextPic = 0;
        }
        // The interval; 0 seconds means as fast as pictures load.
        Timer1->setInterval(PicSeconds >= 1 ? PicSeconds * 1000 : 1);
        // The picture list: the walk goes on while the splash is up, and
        // after it while the show runs.
        if (SubFolders == 1)
            pictures::SearchFolder(PicFolder);
        else
            pictures::ListFolder();
    }

    // The splash. It stays up past its time only while the picture to
    // begin with has not been found yet: the place in the show is kept,
    // however long a large tree on a slow share takes to reach it.
    if (splashMs > 0)
        frmSplash::showFor(splashMs, [this] { return !startPictureKnown(); });

    // The first picture, the next one preloaded, the timer started.
    if (!m_startPicture.isEmpty())
        start = startIndex();
    if (start >= 0 && start < PicCount())
        NextPic = loadIntoBuffer(start, 0);
    else
        NextPic = NewCounter(NextPic);
    // The window is not up yet: the first picture is simply waited for, and
    // when it cannot be loaded, the one that takes its place.
    while (!m_ending && (m_wanted != 0 || m_awaitingWalk)) {
        if (m_awaitingWalk) {
            pictures::Search &search = pictures::currentSearch();
            search.waitFor(search.found() + 1);
            walkProgressed();
            continue;
        }
        const PictureDecoder::Result first = m_decoder->wait(m_wanted);
        if (first.id == 0)
            break;
        takeDecoded(first.id, first.picture);
    }
    if (m_ending)
        return false;
    switchPicture(Waiting::PressSwitch);
    if (m_ending)
        return false;
    enableTimer();
    keepScreenAwake();
    return true;
}

void frmLumivane::startFrom(const QString &folder, const QString &picture)
{
    m_startFolder = folder;
    m_startPicture = picture;
}

bool frmLumivane::takeStartFolder()
{
    // As the folder chooser's OK takes a folder, with the saved choice of
    // subfolders.
    PicFolder = m_startFolder;
    {
        DriveList drives;
        drives.setDrive(PicFolder);
        PicDrive = drives.drive();
    }
    if (SubFolders == 1)
        pictures::SearchFolder(PicFolder);
    else
        pictures::ListFolder();
    // Whether the folder holds a picture at all is known with the first one.
    pictures::currentSearch().waitFor(1);
    // The picture the user named is shown even where the list leaves it
    // out (a name that it does not take, such as ".jpe", or a hidden one):
    // with nothing else in the folder, it is the list.
    if (PicCount() < 1 && !m_startPicture.isEmpty())
        PicList.append(m_startPicture);
    if (PicCount() < 1) {
        // No window is up yet: the answer goes where the command came
        // from, and on the screen when that was the desktop.
        const QString reason = QStringLiteral("%1: no JPEG, BMP or GIF pictures in this folder").arg(m_startFolder);
        std::fputs(QStringLiteral("lumivane: %1\n").arg(reason).toLocal8Bit().constData(), stderr);
        if (!platform::standardErrorIsTerminal())
            showRefusal(reason);
        m_exitStatus = kUsageExitStatus;
        return false;
    }
    NextPic = -1;
    return true;
}

bool frmLumivane::startPictureKnown()
{
    if (m_startPicture.isEmpty())
        return nextIsKnown(NextPic);
    // The list holds each picture by the path it was found under, so the
    // picture is looked for by the same spelling, among those found since
    // the last look.
    const QString wanted = QDir::cleanPath(m_startPicture);
    for (; m_startFound < 0 && m_startScanned < PicCount(); ++m_startScanned) {
        if (QDir::cleanPath(PicList.path(m_startScanned)) == wanted)
            m_startFound = m_startScanned;
    }
    return m_startFound >= 0 || !pictures::currentSearch().running();
}

int frmLumivane::startIndex()
{
    pictures::Search &search = pictures::currentSearch();
    while (!startPictureKnown())
        search.waitFor(search.found() + 1);
    // One the walk has passed over joins the list at its end, and is shown
    // first all the same: the user asked for that very file.
    if (m_startFound < 0 && !search.running()) {
        PicList.append(m_startPicture);
        m_startFound = PicCount() - 1;
    }
    return std::max(m_startFound, 0);
}
