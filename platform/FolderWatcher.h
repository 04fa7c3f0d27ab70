#pragma once
#include <QObject>

#include <memory>
#include <string>
#include <vector>

// The changes in a set of folders while the show runs, as the kernel reports
// them (inotify). Each folder is watched on its own, not with its subfolders:
// the picture walk watches every folder it reads, just before it reads it, so
// that nothing made in between goes unseen. A file counts as added only once
// it is complete (closed after writing, or moved in whole); one that is still
// being copied is not reported.
//
// Changes made on another machine in a network folder raise no event here;
// changesUnseen() tells such folders, which must be walked again instead.
namespace platform {

// One change in a watched folder. `folder` is the folder exactly as it was
// given to watch() (native bytes), `name` the entry's name in it (native
// bytes, empty for FolderGone and Overflow).
struct FolderChange {
    enum Kind {
        FileAdded,      // a file closed after writing, or moved in, or a link
                        // made: complete. A file written again is reported
                        // again.
        FileRemoved,    // a file or link deleted or moved out (a link to a
                        // folder too: the kernel does not say where it led)
        FolderAdded,    // a subfolder (or a link to one) made or moved in
        FolderRemoved,  // a subfolder deleted or moved out
        FolderGone,     // the watched folder itself was deleted, moved away or
                        // its file system unmounted; name empty. Nothing more
                        // comes from that watch.
        Overflow,       // changes were lost (the kernel's queue overflowed):
                        // walk again; folder and name empty
    };
    Kind kind;
    std::string folder;
    std::string name;
};

// Whether a file system of this type (statfs's f_type) shows changes made
// on other machines only to those machines: network and cluster file
// systems, and FUSE (sshfs, rclone and the like serve remote folders; a
// FUSE folder is taken as remote whatever it serves).
bool remoteFileSystemType(long fileSystemType);

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    // False when inotify could not be had at all (then every folder counts
    // as unseen).
    bool available() const;

    // Watches one folder (not its subfolders). Safe to call from any thread.
    // False when the folder cannot be watched; limitReached() tells whether
    // the cause was the user's watch limit.
    //
    // The kernel keeps one watch per folder however it is named: a folder
    // watched again under another path (a link, a bind mount, or after it
    // was renamed) is reported under the latest path given.
    bool watch(const std::string &folder);

    // Stops watching this folder and every watched folder under it (by
    // path: a folder that was moved or removed, whose subfolders' watches
    // would otherwise stay behind under their old paths).
    void unwatchTree(const std::string &folder);

    // Stops watching every folder and drops the changes not yet taken (a
    // new picture folder was chosen). Call it on the watcher's own thread.
    void clear();

    // Whether a watch() failed because the user's watch limit
    // (fs.inotify.max_user_watches) was reached, since the last clear().
    bool limitReached() const;

    // How many folders are watched now.
    int watchedCount() const;

    // Whether changes that other machines make in this folder raise no event:
    // true on network, cluster and FUSE file systems, false on local ones
    // and when the folder cannot be looked at.
    static bool changesUnseen(const std::string &folder);

    // The changes since the last call, in the order they happened.
    std::vector<FolderChange> takeChanges();

    // Changes not taken are never more than this many: beyond it they are
    // dropped for one Overflow, as the kernel does with its own queue.
    static constexpr size_t kMaxWaitingChanges = 65536;

    // Tests: watch() fails as at the watch limit once `folders` folders are
    // watched (negative: no limit of our own).
    void setWatchLimitForTesting(int folders);
    // Tests: reads the events the kernel has queued now, as the event loop
    // would, and returns when none is left.
    void readEventsForTesting();
    // Tests: keeps at most this many changes waiting instead of
    // kMaxWaitingChanges.
    void setMaxWaitingForTesting(size_t changes);

signals:
    // Changes wait to be taken. Emitted on the watcher's own thread, once
    // until they are taken.
    void changed();

private:
    struct State;
    void announce();
    std::unique_ptr<State> d;
};

}  // namespace platform
