#pragma once
#include "pictures/PictureList.h"

#include <QString>
#include <QString>
#include <cstdint>

class QTimer;

// Deleting the picture on the screen: the file goes to the trash (after
// the user has confirmed it) and its entry leaves the picture list.
namespace Deletion {

enum class Outcome {
    Recycled,         // the file is in the trash
    Declined,         // the user said No: nothing happened
    Failed,           // the file could not be moved; the user has been told
    NothingToDelete,  // the list is empty
};

// "There was a problem deleting " (followed by the path).
extern const QString kProblemDeleting;

// Asks for and performs the move of entry ShownPic to the trash, and tells
// the user when it fails. The list is not changed.
Outcome recycleShownPicture();

// Takes entry `shown` out of the list: the last entry moves into its place
// and the count drops by one. Nothing happens for an index outside the list.
void removeEntry(pictures::PictureList &list, int shown);

// The setup dialog's Delete: the move and the removal; on failure the
// show's timer is started again. After a deletion or a failure the dialog
// closes; when the user declined, nothing happened and it stays open.
Outcome deleteFromDialog(QTimer *showTimer);

// True once after a dialog deletion has emptied the list (reading clears it).
bool takeDialogEmptiedList();

}  // namespace Deletion
