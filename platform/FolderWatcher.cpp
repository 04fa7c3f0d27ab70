#include "platform/FolderWatcher.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>

namespace platform {
namespace {

// IN_CREATE is asked for only for folders (a new file is still being written
// when it is made; it is reported once it is closed) and links, which are
// complete when they are made. IN_EXCL_UNLINK: a file deleted while a
// program still has it open raises nothing more.
constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE
                           | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Events read in one turn of the event loop at most, so that a flood of
// changes (a whole card copied in) never holds the window up: the rest is
// read in the next turns.
constexpr int kReadsPerTurn = 8;

// statfs's f_type of the file systems whose other clients' changes reach
// only those clients (linux/magic.h and the file systems' own sources).
constexpr uint32_t kRemoteTypes[] = {
    0x6969,      // NFS
    0x517B,      // SMB (the old smbfs)
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2/SMB3 (cifs.ko as it names itself since 5.x)
    0x65735546,  // FUSE (sshfs, rclone, gvfs, virtiofs, ...)
    0x01021997,  // 9p (v9fs: QEMU and WSL shares)
    0x00C36400,  // Ceph
    0x5346414F,  // AFS (kAFS)
    0x6B414653,  // AFS (OpenAFS)
    0x73757245,  // Coda
    0x564C,      // NCP (NetWare)
    0x7461636F,  // OCFS2
    0x01161970,  // GFS2
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS (IBM Spectrum Scale)
    0x20030528,  // OrangeFS / PVFS2
    0x19830326,  // BeeGFS
    0x786F4256,  // VirtualBox shared folders (vboxsf)
};

}  // namespace

bool remoteFileSystemType(long fileSystemType)
{
    // f_type is a signed word: a 32-bit magic number above 2^31 comes out
    // negative where the word is 32 bits, so only the low 32 bits count.
    const auto type = static_cast<uint32_t>(fileSystemType);
    for (const uint32_t remote : kRemoteTypes) {
        if (type == remote)
            return true;
    }
    return false;
}

struct FolderWatcher::State {
    struct Watch {
        std::string folder;  // as given to watch() last
        dev_t device = 0;    // the folder watched, to tell whether its path
        ino_t inode = 0;     // still leads to it after it was moved
        bool gone = false;   // FolderGone was reported: nothing more is
                             // reported from this watch
    };

    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    mutable std::mutex mutex;
    // Every watch() takes the mutex around inotify_add_watch and the entry
    // it makes here, and the reader takes it to read the entries: an event
    // the reader holds always finds its folder.
    std::unordered_map<int, Watch> watches;
    std::vector<FolderChange> waiting;
    bool signalled = false;
    std::atomic<bool> limitReached{false};
    int testLimit = -1;
    size_t maxWaiting = kMaxWaitingChanges;
    // Room for many events; any one event fits (its name is at most NAME_MAX).
    alignas(struct inotify_event) char buffer[64 * 1024];
    static_assert(sizeof buffer >= sizeof(struct inotify_event) + NAME_MAX + 1);

    // Under the mutex.
    void add(FolderChange::Kind kind, const std::string &folder, std::string name = {})
    {
        if (waiting.size() >= maxWaiting) {
            waiting.clear();
            waiting.push_back({FolderChange::Overflow, {}, {}});
        }
        waiting.push_back({kind, folder, std::move(name)});
    }

    // Under the mutex.
    void take(const struct inotify_event &ev)
    {
        if (ev.mask & IN_Q_OVERFLOW) {
            add(FolderChange::Overflow, {});
            return;
        }
        const auto it = watches.find(ev.wd);
        if (it == watches.end())
            return;  // a watch that was ended: its last events still come
        Watch &w = it->second;
        if (ev.mask & IN_IGNORED) {
            watches.erase(it);
            return;
        }
        // Once the folder is gone, what still comes from its watch is of no
        // use to anyone: the folder was dropped where it was watched.
        if (w.gone)
            return;
        const bool isFolder = ev.mask & IN_ISDIR;
        const std::string name = ev.len > 0 ? std::string(ev.name) : std::string();
        using K = FolderChange;
        if (ev.mask & (IN_DELETE | IN_MOVED_FROM)) {
            add(isFolder ? K::FolderRemoved : K::FileRemoved, w.folder, name);
        } else if (ev.mask & IN_MOVED_TO) {
            add(isFolder ? K::FolderAdded : K::FileAdded, w.folder, name);
        } else if (ev.mask & IN_CLOSE_WRITE) {
            if (!isFolder)
                add(K::FileAdded, w.folder, name);
        } else if (ev.mask & IN_CREATE) {
            if (isFolder) {
                add(K::FolderAdded, w.folder, name);
            } else {
                // A link is complete when it is made, and the walk follows
                // links: one to a folder is a folder. A plain file waits
                // for its close.
                const std::string path = w.folder + '/' + name;
                struct stat st {};
                if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                    const bool toFolder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                    add(toFolder ? K::FolderAdded : K::FileAdded, w.folder, name);
                }
            }
        } else if (ev.mask & (IN_DELETE_SELF | IN_UNMOUNT)) {
            add(K::FolderGone, w.folder);  // IN_IGNORED follows and ends the entry
        } else if (ev.mask & IN_MOVE_SELF) {
            // Renamed: when its path still leads to it (it was watched again
            // under its new name, or moved back), nothing was lost.
            struct stat st {};
            if (::stat(w.folder.c_str(), &st) == 0 && st.st_dev == w.device && st.st_ino == w.inode)
                return;
            add(K::FolderGone, w.folder);
            w.gone = true;
            ::inotify_rm_watch(fd, ev.wd);  // IN_IGNORED ends the entry
        }
    }

    // Reads at most `reads` buffers of events; true when the queue is empty.
    bool read(int reads)
    {
        for (int i = 0; i < reads; ++i) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return !(n < 0 && errno == EINTR);
            std::lock_guard<std::mutex> lock(mutex);
            for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
                const auto *ev = reinterpret_cast<const struct inotify_event *>(buffer + at);
                take(*ev);
                at += sizeof(struct inotify_event) + ev->len;
            }
        }
        return false;
    }
};

FolderWatcher::FolderWatcher(QObject *parent) : QObject(parent), d(std::make_unique<State>())
{
    d->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->fd < 0)
        return;
    d->notifier = new QSocketNotifier(qintptr(d->fd), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] {
        d->read(kReadsPerTurn);
        announce();
    });
}

FolderWatcher::~FolderWatcher()
{
    if (d->notifier) {
        d->notifier->setEnabled(false);
        delete d->notifier;
    }
    if (d->fd >= 0)
        ::close(d->fd);
}

void FolderWatcher::announce()
{
    bool announce = false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->waiting.empty() && !d->signalled) {
            d->signalled = true;
            announce = true;
        }
    }
    if (announce)
        emit changed();
}

void FolderWatcher::readEventsForTesting()
{
    if (d->fd < 0)
        return;
    while (!d->read(kReadsPerTurn)) {
    }
    announce();
}

bool FolderWatcher::available() const
{
    return d->fd >= 0;
}

bool FolderWatcher::watch(const std::string &folder)
{
    if (d->fd < 0)
        return false;
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->testLimit >= 0 && d->watches.size() >= size_t(d->testLimit)) {
        d->limitReached = true;
        return false;
    }
    const int wd = ::inotify_add_watch(d->fd, folder.c_str(), kMask);
    if (wd < 0) {
        if (errno == ENOSPC)
            d->limitReached = true;
        return false;
    }
    State::Watch &w = d->watches[wd];
    w.folder = folder;
    w.gone = false;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        w.device = st.st_dev;
        w.inode = st.st_ino;
    }
    return true;
}

void FolderWatcher::clear()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The events still queued for these watches find no entry and are
    // dropped: the kernel never hands the same number to a new watch soon.
    for (const auto &[wd, w] : d->watches)
        ::inotify_rm_watch(d->fd, wd);
    d->watches.clear();
    d->waiting.clear();
    d->signalled = false;
    d->limitReached = false;
}

void FolderWatcher::unwatchTree(const std::string &folder)
{
    const std::string under = !folder.empty() && folder.back() == '/' ? folder : folder + '/';
    std::lock_guard<std::mutex> lock(d->mutex);
    for (auto it = d->watches.begin(); it != d->watches.end();) {
        const std::string &f = it->second.folder;
        if (f == folder || f.compare(0, under.size(), under) == 0) {
            ::inotify_rm_watch(d->fd, it->first);
            it = d->watches.erase(it);
        } else {
            ++it;
        }
    }
}

bool FolderWatcher::limitReached() const
{
    return d->limitReached;
}

int FolderWatcher::watchedCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return int(d->watches.size());
}

bool FolderWatcher::changesUnseen(const std::string &folder)
{
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0)
        return false;
    return remoteFileSystemType(long(fs.f_type));
}

std::vector<FolderChange> FolderWatcher::takeChanges()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<FolderChange> out;
    out.swap(d->waiting);
    d->signalled = false;
    return out;
}

void FolderWatcher::setWatchLimitForTesting(int folders)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->testLimit = folders;
}

void FolderWatcher::setMaxWaitingForTesting(size_t changes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->maxWaiting = changes;
}

}  // namespace platform
