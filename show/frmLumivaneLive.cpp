// The show window and its living folder: pictures that join the folder or
// leave it while the show runs, and a folder that goes away under it.

#include "show/frmLumivane.h"

#include "pictures/LiveFolder.h"
#include "pictures/PictureSearch.h"
#include "platform/ErrorTable.h"
#include "platform/MessageBox.h"
#include "settings/Module1.h"
#include "settings/Settings.h"
#include "show/PictureDecoder.h"

#include <QFileInfo>
#include <QTimer>

using namespace Module1;

namespace {

// The show's place as the list's changes move it.
pictures::ShowPlace placeOf(int shownAt, bool shownGone, int next)
{
    return pictures::ShowPlace{shownAt, next, shownGone, false};
}

bool pictureFolderThere()
{
    return QFileInfo(PicFolder).isDir();
}

}  // namespace

void frmLumivane::followFolder()
{
    // Once a list is complete, its folder is followed; a new list (another
    // folder, or subfolders turned on or off) is followed in its place.
    const pictures::Search &search = pictures::currentSearch();
    // A window that has not been started (no folder yet) follows nothing.
    if (m_ending || search.running() || search.generation() == m_followedList || PicFolder.isEmpty())
        return;
    m_followedList = search.generation();
    // A picture named to start at stays, also one the walk passes over.
    pictures::LiveFolder::instance()->follow(PicFolder, SubFolders == 1, m_startPicture);
}

void frmLumivane::folderChanged()
{
    // Taken in between commands, and never under a dialog or message of
    // ours, which act on the list as they found it; nor while a new list
    // is being walked, which the changes of the old folder do not concern.
    if (m_ending || m_blocked || pictures::currentSearch().running())
        return;
    pictures::ShowPlace place = placeOf(m_shownAt, m_shownGone, NextPic);
    const bool hadPictures = PicCount() > 0;
    const pictures::LiveOutcome outcome = pictures::LiveFolder::instance()->apply(PicList, place);
    if (outcome.folderGone) {
        folderLost(platform::ErrPathNotFound);
        return;
    }
    if (!outcome.listChanged)
        return;
    m_shownAt = place.shown;
    m_shownGone = place.shownGone;
    // A picture that has left the list can no longer be deleted: no entry
    // may stand for it.
    if (m_hasShown)
        ShownPic = m_shownGone ? -1 : m_shownAt;
    NextPic = place.next;
    // A folder that never held a picture shows black, as it always has;
    // one whose last picture has gone ends the show.
    if (PicCount() == 0 && hadPictures) {
        folderLost(pictureFolderThere() ? platform::ErrFileNotFound : platform::ErrPathNotFound);
        return;
    }
    // The picture decoded ahead has left: the one after it is decoded
    // instead, and a switch that waits goes on waiting for that one.
    if (place.nextGone)
        NextPic = NewCounter(NextPic);
}

bool frmLumivane::pictureVanished(int index)
{
    if (m_ending || index < 0 || index >= PicCount())
        return false;
    // A disk that went away fails every picture in turn: it ends the show
    // once, not with a message for each of them.
    if (!pictureFolderThere()) {
        folderLost(platform::ErrPathNotFound);
        return true;
    }
    if (QFileInfo::exists(PicList.path(index)))
        return false;
    pictures::ShowPlace place = placeOf(m_shownAt, m_shownGone, index);
    pictures::removeEntry(PicList, index, place);
    m_shownAt = place.shown;
    m_shownGone = place.shownGone;
    if (m_hasShown)
        ShownPic = m_shownGone ? -1 : m_shownAt;
    if (PicCount() == 0 && !pictures::currentSearch().running()) {
        folderLost(platform::ErrFileNotFound);
        return true;
    }
    NextPic = NewCounter(place.next);
    return true;
}

void frmLumivane::folderLost(int error)
{
    if (m_ending)
        return;
    // The place is kept before the message: a frame that nobody attends
    // may lose its power while the message waits.
    savePlace();
    // Nothing more happens under the message.
    m_ending = true;
    stopTimer();
    m_decoder->abandon();
    keepScreenAwake();
    pictures::LiveFolder::instance()->stop();
    platform::MsgBox(loadErrorText(error));
    unloadShow();
}

void frmLumivane::savePlace()
{
    // The place is the picture on the screen, where the list has it now:
    // a new start goes on with the picture after it.
    if (m_hasShown)
        NextPic = m_shownAt;
    Settings::SaveSettings();
}
