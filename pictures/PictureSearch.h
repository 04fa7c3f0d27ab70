#pragma once
#include <QString>

// Filling the picture list from the picture folder. Both append to
// Module1::PicList at PicCount; the caller sets PicCount to 0 first.
namespace pictures {

// The pictures of `folder` and of every folder below it, depth first: the
// subfolders from the last in name order to the first, each subfolder's
// whole tree before the next, then the folder's own pictures in ascending
// name order. A folder that cannot be read is passed over, and each real
// folder is searched once however many links lead to it. Returns true when
// the search was abandoned because the list is full; the user has then been
// told once, and the pictures found so far stay in the list.
bool SearchFolder(const QString &folder);

// The pictures of PicFolder alone, each as PicFolder, a separator and the
// name (the separator is added even after the root, giving "//name").
// Returns true when the folder held more pictures than the list can take
// (the user has been told, and the list holds the first ones).
bool ListFolder();

extern const QString kListFullMessage;

}  // namespace pictures
