#pragma once
#include "pictures/PictureList.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Finding the pictures of the picture folder on a thread of its own, so
// that the show can begin while a large tree on a slow share is still being
// read. The pictures are handed over in the list's final order: what has
// been taken at any moment is the beginning of the list that the whole walk
// gives.
//
// With its subfolders the order is depth first: the subfolders from the
// last in name order to the first, each subfolder's whole tree before the
// next, then the folder's own pictures in ascending name order. A folder
// that cannot be read is passed over, and each real folder is walked once
// however many links lead to it. The folders ahead are read several at a
// time, so that a share's latency is paid once for many folders. Without
// subfolders it is the folder's own pictures, each as the folder, a
// separator and the name (the separator is added even after the root).
namespace pictures {

class PictureWalk {
public:
    // Starts at once. `found` is called on the walk's thread whenever
    // pictures wait to be taken, once until they are (and once at the end).
    // `entering` is called with each folder just before it is read, on one
    // of the walk's threads.
    PictureWalk(const QString &folder, bool subfolders, std::function<void()> found = {},
                std::function<void(const std::string &)> entering = {});
    // Stops the walk; waits a moment for its thread, never longer.
    ~PictureWalk();
    PictureWalk(const PictureWalk &) = delete;
    PictureWalk &operator=(const PictureWalk &) = delete;

    // Moves the pictures found since the last call to the end of `list`;
    // true when there were any.
    bool takeFound(PictureList &list);
    // Waits until pictures wait to be taken, or the walk has ended.
    void waitForFound();
    // The walk has ended and everything it found has been taken.
    bool finished() const;
    // How many pictures have been taken in all.
    int64_t taken() const { return m_taken; }

    // Folders read at once on the walk's behalf.
    static constexpr int kFoldersInFlight = 8;

private:
    // What the walk's thread and the list's side share. It lives as long as
    // either: a walk held up by a share that no longer answers is left to
    // end by itself, so that the program never waits for it.
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    int64_t m_taken = 0;
    std::thread m_thread;
};

}  // namespace pictures
