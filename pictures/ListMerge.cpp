/*
 * Keeps a PictureList, ordered as a walk of the folder tree, in step with changes while a show
 * runs, and moves the show's ShowPlace indices along with them. walkOrderLess defines the order,
 * walkPlace binary-searches a path's position in it, and findPicture checks that position and
 * falls back to a linear search for entries out of order. Single insertions and removals shift
 * both indices through shiftForInsert and shiftForRemove. Bulk removals use shiftForRemoved on the
 * ascending list of removed positions. mergeWalk compares the held and fresh lists by path hashes,
 * then either edits the held list in place or replaces it through replaceList.
 */
#include "pictures/ListMerge.h"

#include "pictures/Lister.h"

#include <algorithm>
#include <functional>

namespace pictures {

namespace {

// An index that follows its picture when an entry is inserted at `at`.
void shiftForInsert(int &index, int at)
{
    // With an index of 4, an insert at 4 or before makes it 5, while one at 6 leaves it at 4.
    if (at <= index)
        ++index;
}

// ... and when entry `at` is taken out: the entry at the index itself
// leaving leaves its place behind.
void shiftForRemove(int &index, bool &gone, int at)
{
    if (at > index)
        return;
    if (at == index)
        gone = true;
    // With an index of 4, removing entry 2 makes it 3; removing entry 4 sets gone and also makes
    // it 3, the entry before the spot.
    --index;
}

// With index 5 and removed {1,5,7}, one removal lies before it, giving 4; entry 5 itself left, so
// gone is set and the index becomes 3. An index at or past oldSize drops by every removal below
// it.
void shiftForRemoved(int &index, bool &gone, int oldSize, const std::vector<int> &removed)
{
    // -1, meaning from the beginning, stays as it is.
    if (index < 0)
        return;
    const int before = int(std::lower_bound(removed.begin(), removed.end(), index) - removed.begin());
    const bool itself = index < oldSize && std::binary_search(removed.begin(), removed.end(), index);
    index -= before;
    if (itself) {
        gone = true;
        --index;
    }
}

int moveIndex(const PictureList &old, const PictureList &fresh, int index, bool &gone)
{
    if (index < 0)
        return index;
    // An index past the old end keeps its distance past the end: with an old size of 10, index 10
    // and a fresh size of 12, the result is 12.
    if (index >= old.size())
        return fresh.size() + (index - old.size());
    // A picture left behind is found by the entry before its spot.
    const std::string path = old.nativePath(index);
    const int found = findPicture(fresh, path);
    if (found >= 0)
        return found;
    gone = true;
    // The result is the index before where the picture would stand in fresh, or -1 when it would
    // come first.
    return walkPlace(fresh, path) - 1;
}

}  // namespace

// Compares the two paths segment by segment between '/' separators. For '/a/x.jpg' against
// '/a/b/y.jpg', the segments '' and 'a' match; then 'x.jpg' is a last segment and 'b' is not, so
// the subfolder's path comes first.
bool walkOrderLess(std::string_view a, std::string_view b)
{
    size_t pa = 0, pb = 0;
    for (;;) {
        const size_t ea = a.find('/', pa), eb = b.find('/', pb);
        const bool lastA = ea == std::string_view::npos, lastB = eb == std::string_view::npos;
        const std::string_view partA = a.substr(pa, lastA ? std::string_view::npos : ea - pa);
        const std::string_view partB = b.substr(pb, lastB ? std::string_view::npos : eb - pb);
        if (lastA != lastB)
            return !lastA;  // a folder's subfolders come before its own pictures
        if (partA != partB) {
            // Subfolders from the last by name; a folder's own pictures in
            // ascending order.
            return lastA ? lessNativeName(partA, partB) : lessNativeName(partB, partA);
        }
        // Equal paths are not less.
        if (lastA)
            return false;
        pa = ea + 1;
        pb = eb + 1;
    }
}

int walkPlace(const PictureList &list, std::string_view path)
{
    // The binary search relies on walk order; an entry out of place can mislead it, which
    // findPicture allows for.
    int low = 0, high = list.size();
    std::string probe;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        // The folder and name are joined with no separator added, because the folder part keeps
        // its trailing '/', as findPicture's prefix comparison shows.
        probe.assign(list.folderAt(mid));
        probe.append(list.nameAt(mid));
        if (walkOrderLess(probe, path))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int findPicture(const PictureList &list, std::string_view path)
{
    // The path is split after the last '/', so '/a/b.jpg' gives '/a/' and 'b.jpg'; with no '/',
    // npos+1 wraps to 0 and the whole path is the name.
    const size_t cut = path.rfind('/') + 1;
    const std::string_view prefix = path.substr(0, cut), name = path.substr(cut);
    const int at = walkPlace(list, path);
    if (at < list.size() && list.nameAt(at) == name && list.folderAt(at) == prefix)
        return at;
    // A deletion moves the last entry into its gap: such an entry is out
    // of order, and looked for one by one.
    return list.indexOf(prefix, name);
}

static void insertAtPlace(PictureList &list, std::string_view path, ShowPlace &place)
{
    const int at = walkPlace(list, path);
    const size_t cut = path.rfind('/') + 1;
    list.insert(at, path.substr(0, cut), path.substr(cut));
    shiftForInsert(place.shown, at);
    shiftForInsert(place.next, at);
}

bool addPicture(PictureList &list, std::string_view path, ShowPlace &place)
{
    // A path already held is refused, so this route never adds a duplicate.
    if (findPicture(list, path) >= 0)
        return false;
    insertAtPlace(list, path, place);
    return true;
}

void removeEntry(PictureList &list, int at, ShowPlace &place)
{
    // An index out of range is ignored, and the place is left as it was.
    if (at < 0 || at >= list.size())
        return;
    list.remove(at);
    shiftForRemove(place.shown, place.shownGone, at);
    shiftForRemove(place.next, place.nextGone, at);
}

bool removePicture(PictureList &list, std::string_view path, ShowPlace &place)
{
    const int at = findPicture(list, path);
    if (at < 0)
        return false;
    removeEntry(list, at, place);
    return true;
}

int removeFolder(PictureList &list, std::string_view folder, ShowPlace &place)
{
    std::string prefix(folder);
    // The trailing '/' keeps '/a/b' from matching entries in '/a/bc/'; an empty folder becomes
    // '/', which matches every entry.
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    const int oldSize = list.size();
    const std::vector<int> removed = list.removeWhere([&prefix](std::string_view entryFolder, std::string_view) {
        return entryFolder.substr(0, prefix.size()) == prefix;
    });
    shiftForRemoved(place.shown, place.shownGone, oldSize, removed);
    shiftForRemoved(place.next, place.nextGone, oldSize, removed);
    return int(removed.size());
}

void replaceList(PictureList &list, PictureList &&fresh, ShowPlace &place)
{
    place.shown = moveIndex(list, fresh, place.shown, place.shownGone);
    place.next = moveIndex(list, fresh, place.next, place.nextGone);
    list = std::move(fresh);
    fresh.clear();
}

void mergeWalk(PictureList &list, PictureList &&fresh, ShowPlace &place, std::string_view keep,
               const std::function<bool(std::string_view)> &mayJoin)
{
    // Each path by a 64-bit hash: a million of them take 8 MB, and two
    // paths that share one are not to be expected in any library.
    const auto hashOf = [](std::string_view folder, std::string_view name, std::string &buffer) {
        buffer.assign(folder);
        buffer.append(name);
        return uint64_t(std::hash<std::string>{}(buffer));
    };
    const auto sortedHashes = [&hashOf](const PictureList &l) {
        std::vector<uint64_t> out(size_t(l.size()));
        std::string buffer;
        for (int i = 0; i < l.size(); ++i)
            out[size_t(i)] = hashOf(l.folderAt(i), l.nameAt(i), buffer);
        std::sort(out.begin(), out.end());
        return out;
    };
    std::string buffer;
    std::vector<int> joining;
    {
        const std::vector<uint64_t> held = sortedHashes(list);
        for (int i = 0; i < fresh.size(); ++i) {
            // joining holds the positions in fresh of the paths that the held list lacks, in
            // fresh's walk order.
            if (!std::binary_search(held.begin(), held.end(), hashOf(fresh.folderAt(i), fresh.nameAt(i), buffer)))
                joining.push_back(i);
        }
    }
    // Each one joining moves the entries after it: past a point, the new
    // list as a whole is cheaper.
    if (double(joining.size()) * double(list.size()) > double(1 << 26)) {
        // keep is added back only when the held list has it and fresh lacks it; after the
        // replacement it is inserted at its place.
        const bool kept = !keep.empty() && findPicture(list, keep) >= 0 && findPicture(fresh, keep) < 0;
        replaceList(list, std::move(fresh), place);
        if (kept)
            addPicture(list, keep, place);
        return;
    }
    {
        const std::vector<uint64_t> found = sortedHashes(fresh);
        const int oldSize = list.size();
        const std::vector<int> removed = list.removeWhere([&](std::string_view folder, std::string_view name) {
            // hashOf fills buffer with this entry's full path before the comparison with keep, so
            // the entry at keep is never removed.
            return !std::binary_search(found.begin(), found.end(), hashOf(folder, name, buffer)) && buffer != keep;
        });
        // Removals come before insertions, so the removed positions still refer to the list the
        // indices were counted in.
        shiftForRemoved(place.shown, place.shownGone, oldSize, removed);
        shiftForRemoved(place.next, place.nextGone, oldSize, removed);
    }
    for (int i : joining) {
        const std::string path = fresh.nativePath(i);
        // A picture that mayJoin refuses is not added here.
        if (!mayJoin || mayJoin(path))
            insertAtPlace(list, path, place);
    }
    fresh.clear();
}

std::string entryPath(std::string_view folder, std::string_view name, bool subfolders)
{
    std::string out(folder);
    // With subfolders, a folder that already ends in '/' takes no second one, so '/' and 'a.jpg'
    // give '/a.jpg'; without subfolders they give '//a.jpg'.
    if (!subfolders || out.empty() || out.back() != '/')
        out += '/';
    out.append(name);
    return out;
}

}  // namespace pictures
