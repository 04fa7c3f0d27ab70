#include "pictures/PictureSearch.h"

#include "pictures/Lister.h"
#include "platform/MessageBox.h"
#include "settings/Module1.h"

#include <set>
#include <utility>

namespace pictures {

const QString kListFullMessage = QStringLiteral("You've filled the list box. Abandoning search...");

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// Returns true when the list filled up (the search is abandoned).
bool searchTree(const QString &folder, std::set<FolderId> &seen)
{
    const Listing listing = listDirectory(folder);
    if (!listing.ok)
        return false;
    if (!seen.insert({listing.device, listing.inode}).second)
        return false;
    for (int i = listing.folders.size() - 1; i >= 0; --i) {
        if (searchTree(childPath(folder, listing.folders.at(i)), seen))
            return true;
    }
    const QString prefix = isRootFolder(folder) ? folder : folder + QLatin1Char('/');
    for (const QString &name : listing.pictures) {
        if (!Module1::appendPicture(prefix + name))
            return true;
    }
    return false;
}

}  // namespace

bool SearchFolder(const QString &folder)
{
    std::set<FolderId> seen;
    const bool abandoned = searchTree(folder, seen);
    if (abandoned)
        platform::MsgBox(kListFullMessage);
    return abandoned;
}

bool ListFolder()
{
    const Listing listing = listDirectory(Module1::PicFolder);
    const QString prefix = Module1::PicFolder + QLatin1Char('/');
    for (const QString &name : listing.pictures) {
        if (!Module1::appendPicture(prefix + name)) {
            platform::MsgBox(kListFullMessage);
            return true;
        }
    }
    return false;
}

}  // namespace pictures
