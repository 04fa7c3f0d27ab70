/*
 * Moves the picture on screen to the trash and reports how that went. Module1's ShownPic and
 * PicList are shared with the show. deleteFromDialog adds the list removal and raises a file-local
 * flag when the list ends up empty. takeDialogEmptiedList reads that flag once.
 */
#include "settings/Deletion.h"

#include "platform/MessageBox.h"
#include "platform/Trash.h"
#include "settings/Module1.h"

#include <QTimer>

using namespace Module1;

namespace Deletion {

const QString kProblemDeleting = QStringLiteral("There was a problem deleting ");

namespace {
bool g_dialogEmptiedList = false;
}

Outcome recycleShownPicture()
{
    // A negative index or an empty list returns before any file is touched.
    if (ShownPic < 0 || ShownPic >= PicCount())
        return Outcome::NothingToDelete;
    const QString path = PicList.path(ShownPic);
    QString why;
    switch (platform::RecycleFile(path, &why)) {
    case platform::RecycleResult::Recycled:
        return Outcome::Recycled;
    case platform::RecycleResult::Declined:
        return Outcome::Declined;
    case platform::RecycleResult::Failed:
        break;
    }
    // The sentence stays as it is; what went wrong stands under it.
    platform::MsgBox(kProblemDeleting + path, platform::MsgIcon::None, why);
    return Outcome::Failed;
}

void removeEntry(pictures::PictureList &list, int shown)
{
    list.replaceByLast(shown);
}

Outcome deleteFromDialog(QTimer *showTimer)
{
    const Outcome outcome = recycleShownPicture();
    if (outcome == Outcome::Recycled) {
        // Entry ShownPic now holds what was the last entry, or nothing if it was the last one.
        removeEntry(PicList, ShownPic);
        // For example, deleting the only picture leaves a count of 0 and raises the flag.
        if (PicCount() == 0)
            g_dialogEmptiedList = true;
    } else if (outcome == Outcome::Failed && showTimer) {
        // After a failure the show resumes; a null timer is skipped.
        showTimer->start();
    }
    return outcome;
}

bool takeDialogEmptiedList()
{
    const bool was = g_dialogEmptiedList;
    // Clearing on read makes a second call return false until another deletion empties the list.
    g_dialogEmptiedList = false;
    return was;
}

}  // namespace Deletion
