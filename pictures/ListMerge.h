#pragma once
#include "pictures/PictureList.h"

#include <functional>
#include <string>
#include <string_view>

// How the picture list takes the changes of a folder that lives while the
// show runs: pictures that join, pictures and folders that leave, and a
// fresh walk of the whole tree. The show's place follows its pictures: the
// picture on the screen and the one decoded ahead keep naming the same
// pictures, wherever the list moves them.
namespace pictures {

// The show's place in the list. `shown` is the picture on the screen and
// `next` the one decoded ahead. A picture that has left the list leaves
// its place behind: the index of the entry before the spot where it stood
// (-1 at the beginning), with its `Gone` flag set, so that the entry after
// that index is the one that followed it. An index outside the list (the
// walk's next picture, or -1 for "from the beginning") keeps its meaning.
struct ShowPlace {
    int shown = -1;
    int next = -1;
    bool shownGone = false;
    bool nextGone = false;
    bool operator==(const ShowPlace &o) const
    {
        return shown == o.shown && next == o.next && shownGone == o.shownGone && nextGone == o.nextGone;
    }
};

// The order a walk gives two paths of the same tree: folder by folder,
// the subfolders from the last by name to the first, each whole, then the
// folder's own pictures in ascending name order.
bool walkOrderLess(std::string_view a, std::string_view b);

// Where a picture at `path` stands in a list in walk order: the position
// of the first entry that does not come before it.
int walkPlace(const PictureList &list, std::string_view path);
// The position of the entry with this path, -1 when there is none.
int findPicture(const PictureList &list, std::string_view path);

// A picture joins at its place in the walk's order; false when the list
// holds it already.
bool addPicture(PictureList &list, std::string_view path, ShowPlace &place);
// Entry `at` leaves (0 to size()-1).
void removeEntry(PictureList &list, int at, ShowPlace &place);
// A picture leaves; false when the list did not hold it.
bool removePicture(PictureList &list, std::string_view path, ShowPlace &place);
// Every picture in the folder `folder` and below it leaves; how many did.
int removeFolder(PictureList &list, std::string_view folder, ShowPlace &place);
// The list becomes `fresh`, a new walk's list, and the place moves to the
// same pictures in it.
void replaceList(PictureList &list, PictureList &&fresh, ShowPlace &place);
// A new walk's list is merged in: the pictures it lacks leave, the ones it
// adds join at their places, and the others stay as they stand (a deletion
// may have moved some). Where so many join that one by one would take long,
// the list is replaced instead. The picture at `keep` (one the user named,
// which a walk may pass over) stays in the list all the same. `mayJoin`,
// when given, is asked of each picture that would join one by one; those
// it refuses are left out (a walk cannot tell a file still being copied).
void mergeWalk(PictureList &list, PictureList &&fresh, ShowPlace &place, std::string_view keep = {},
               const std::function<bool(std::string_view)> &mayJoin = {});

// The path of `name` in `folder` as the walk spells it: with its
// subfolders the separator is not doubled after the root; the folder alone
// always takes one.
std::string entryPath(std::string_view folder, std::string_view name, bool subfolders);

}  // namespace pictures
