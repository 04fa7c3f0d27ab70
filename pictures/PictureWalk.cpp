/*
 * Finds the picture files of a folder, and if asked of the tree below it, on a thread of its own,
 * and hands them over folder by folder. With subfolders, run walks depth first over a stack of
 * levels while FolderReaders reads the folders the walk will want next on a few threads, ordered
 * by each folder's place in the walk. Each folder's sorted names go into m_batches under the
 * mutex, and tell calls the found callback once per round; takeFound moves the batches into a
 * PictureList and opens the next round. The destructor sets m_stop, which ends the walk and makes
 * the readers answer without reading.
 */
#include "pictures/PictureWalk.h"

#include "pictures/Lister.h"
#include "platform/DirectoryReader.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstring>
#include <future>
#include <memory>
#include <queue>
#include <set>
#include <utility>

namespace pictures {

namespace {

// A folder read and put in order: its subfolders and its pictures, each
// in ascending name order, names the locale cannot hold left out.
struct SortedFolder {
    bool ok = false;
    // With device, identifies the folder on disk, so that run walks a folder reached by two paths
    // only once.
    uint64_t device = 0;
    uint64_t inode = 0;
    // The NUL-ended names the folder held; folders and pictures are byte offsets into it.
    std::string names;
    std::vector<uint32_t> folders;
    std::vector<uint32_t> pictures;
};

// Drops the offsets whose names decodeEntryName refuses, then sorts the rest with lessNativeName;
// the names themselves stay where they are.
void keepInOrder(const std::string &names, std::vector<uint32_t> &offsets)
{
    QString ignored;
    offsets.erase(std::remove_if(offsets.begin(), offsets.end(),
                                 [&](uint32_t at) {
                                     const char *name = names.data() + at;
                                     return !decodeEntryName(name, strlen(name), ignored);
                                 }),
                  offsets.end());
    std::sort(offsets.begin(), offsets.end(), [&names](uint32_t a, uint32_t b) {
        return lessNativeName(names.data() + a, names.data() + b);
    });
}

using Entering = std::function<void(const std::string &)>;

SortedFolder readListing(const std::string &path, const Entering &entering)
{
    // Told before the folder is read: whatever is made in it after this
    // moment can be seen by whoever was told.
    if (entering)
        entering(path);
    platform::DirectoryEntries entries = platform::readDirectory(path, isPictureFileName);
    SortedFolder out;
    if (!entries.ok)
        return out;
    out.ok = true;
    out.device = entries.device;
    out.inode = entries.inode;
    out.names = std::move(entries.names);
    out.folders = std::move(entries.folders);
    out.pictures = std::move(entries.files);
    keepInOrder(out.names, out.folders);
    keepInOrder(out.names, out.pictures);
    return out;
}

// Reads folders ahead of the walk on a few threads, always the one the
// walk will want first: its place in the walk is its key, the positions of
// the folders that lead to it, and the walk wants the smallest key first.
class FolderReaders {
public:
    using Key = std::vector<uint32_t>;

    FolderReaders(int threads, const std::atomic<bool> &stop, const Entering &entering)
        : m_stop(stop), m_entering(entering)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    ~FolderReaders()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
        // Folders never read are answered as unreadable.
        while (!m_queue.empty()) {
            // priority_queue gives top only as const; the cast lets the promise be set, so no
            // future ends as a broken promise.
            const_cast<Task &>(m_queue.top()).result.set_value(SortedFolder());
            m_queue.pop();
        }
    }

    std::future<SortedFolder> read(std::string path, Key key)
    {
        Task task{std::move(key), std::move(path), {}};
        std::future<SortedFolder> result = task.result.get_future();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push(std::move(task));
        }
        m_wake.notify_one();
        return result;
    }

private:
    struct Task {
        Key key;
        std::string path;
        std::promise<SortedFolder> result;
    };
    struct LaterFirst {
        // priority_queue puts the greatest on top, so the comparison is turned round. Keys compare
        // element by element: {0,1} comes before {1}, so a folder inside the first subfolder is
        // read before the second subfolder.
        bool operator()(const Task &a, const Task &b) const { return b.key < a.key; }
    };

    void work()
    {
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
                if (m_closing)
                    return;
                task = std::move(const_cast<Task &>(m_queue.top()));
                m_queue.pop();
            }
            // After a stop, tasks are answered as unreadable without touching the disk.
            task.result.set_value(m_stop ? SortedFolder() : readListing(task.path, m_entering));
        }
    }

    const std::atomic<bool> &m_stop;
    const Entering &m_entering;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::priority_queue<Task, std::vector<Task>, LaterFirst> m_queue;
    bool m_closing = false;
    std::vector<std::thread> m_threads;
};

// Adds a separator only when the folder lacks one at its end: "/" and "a" give "/a", "/p" and "a"
// give "/p/a".
std::string childPath(const std::string &folder, const char *name)
{
    std::string out = folder;
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

}  // namespace

struct PictureWalk::Shared {
    struct Batch {
        std::string prefix;
        std::string names;
        std::vector<uint32_t> offsets;
    };

    void run(const std::string &folder, bool subfolders);
    void hand(Batch batch);
    void tell(bool ended);

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches;
    bool m_ended = false;
    bool m_told = false;  // `found` was called and nothing has been taken since
    bool m_threadDone = false;
    std::function<void()> m_found;
    Entering m_entering;
};

PictureWalk::PictureWalk(const QString &folder, bool subfolders, std::function<void()> found,
                         std::function<void(const std::string &)> entering)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->m_found = std::move(found);
    m_shared->m_entering = std::move(entering);
    // The thread holds its own pointer to Shared, so the state it uses outlives a PictureWalk
    // whose destructor gives up waiting and detaches it.
    m_thread = std::thread(
        [shared = m_shared, folder = QFile::encodeName(folder).toStdString(), subfolders] {
            shared->run(folder, subfolders);
            {
                std::lock_guard<std::mutex> lock(shared->m_mutex);
                shared->m_threadDone = true;
            }
            shared->m_changed.notify_all();
        });
}

PictureWalk::~PictureWalk()
{
    m_shared->m_stop = true;
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(m_shared->m_mutex);
        // Waits at most half a second for the thread to end; a thread still reading a slow folder
        // is detached instead of holding up the caller.
        done = m_shared->m_changed.wait_for(lock, std::chrono::milliseconds(500),
                                            [this] { return m_shared->m_threadDone; });
    }
    if (done)
        m_thread.join();
    else
        m_thread.detach();
}

void PictureWalk::Shared::tell(bool ended)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = m_ended || ended;
        // The callback is called only on the first tell after a takeFound, so the owner gets one
        // call per round however many batches arrive before it takes them.
        first = !m_told;
        m_told = true;
    }
    m_changed.notify_all();
    // A walk that was stopped tells nobody: its list is gone.
    if (first && m_found && !m_stop)
        m_found();
}

void PictureWalk::Shared::hand(Batch batch)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_batches.push_back(std::move(batch));
    }
    tell(false);
}

void PictureWalk::Shared::run(const std::string &folder, bool subfolders)
{
    if (!subfolders) {
        // Without subfolders the one folder is read here, and its prefix is always folder plus
        // '/', even after the root.
        SortedFolder own = readListing(folder, m_entering);
        if (own.ok && !own.pictures.empty())
            hand(Batch{folder + '/', std::move(own.names), std::move(own.pictures)});
    } else {
        FolderReaders readers(kFoldersInFlight, m_stop, m_entering);
        std::set<std::pair<uint64_t, uint64_t>> seen;
        // Depth first, without recursion: each level waits for its next
        // subfolder, then hands its own pictures over when all are done.
        struct Level {
            std::string path;
            SortedFolder listing;
            FolderReaders::Key key;
            std::vector<std::future<SortedFolder>> pending;  // in the order walked
            size_t next = 0;
        };
        std::vector<Level> stack;
        auto enter = [&](std::string path, SortedFolder listing, FolderReaders::Key key) {
            // An unreadable folder, or one whose device and inode were seen already, is left out
            // with everything below it.
            if (!listing.ok || !seen.insert({listing.device, listing.inode}).second)
                return;
            Level level{std::move(path), std::move(listing), std::move(key), {}, 0};
            // The subfolders are walked from the last in name order to the
            // first; all of them are asked for at once.
            const std::vector<uint32_t> &subs = level.listing.folders;
            // Subfolders a, b, c give k = 0 for c, 1 for b, 2 for a; all three reads are queued
            // now, each key ending in its k.
            for (size_t k = 0; k < subs.size(); ++k) {
                FolderReaders::Key childKey = level.key;
                childKey.push_back(uint32_t(k));
                const char *name = level.listing.names.data() + subs[subs.size() - 1 - k];
                level.pending.push_back(readers.read(childPath(level.path, name), std::move(childKey)));
            }
            stack.push_back(std::move(level));
        };
        enter(folder, readListing(folder, m_entering), {});
        // A stop ends the walk between folders; the remaining futures are dropped with the stack,
        // and the readers answer their tasks as unreadable.
        while (!stack.empty() && !m_stop) {
            Level &top = stack.back();
            if (top.next < top.pending.size()) {
                const size_t k = top.next++;
                const std::vector<uint32_t> &subs = top.listing.folders;
                std::string path = childPath(top.path, top.listing.names.data() + subs[subs.size() - 1 - k]);
                FolderReaders::Key key = top.key;
                key.push_back(uint32_t(k));
                // Blocks until that subfolder's read is done; path and key are made again from k,
                // since pending holds only the futures.
                SortedFolder listing = top.pending[k].get();
                enter(std::move(path), std::move(listing), std::move(key));
                // continue at once: enter may have grown stack and moved the level top refers to.
                continue;
            }
            // A folder's own pictures are handed after all its subfolders: for a root with
            // pictures and subfolders a and b, the order is b's, then a's, then the root's.
            Level done = std::move(top);
            stack.pop_back();
            if (!done.listing.pictures.empty()) {
                std::string prefix = done.path;
                if (prefix.empty() || prefix.back() != '/')
                    prefix += '/';
                hand(Batch{std::move(prefix), std::move(done.listing.names), std::move(done.listing.pictures)});
            }
        }
    }
    // Also reached after a stop, so finished and waitForFound do not wait on a walk that ended
    // early; the callback is not called then.
    tell(true);
}

bool PictureWalk::takeFound(PictureList &list)
{
    std::deque<Shared::Batch> batches;
    {
        std::lock_guard<std::mutex> lock(m_shared->m_mutex);
        batches.swap(m_shared->m_batches);
        m_shared->m_told = false;
    }
    for (const Shared::Batch &b : batches) {
        list.appendFolder(b.prefix, b.names, b.offsets);
        m_taken += int64_t(b.offsets.size());
    }
    return !batches.empty();
}

void PictureWalk::waitForFound()
{
    std::unique_lock<std::mutex> lock(m_shared->m_mutex);
    m_shared->m_changed.wait(lock, [this] { return m_shared->m_ended || !m_shared->m_batches.empty(); });
}

bool PictureWalk::finished() const
{
    std::lock_guard<std::mutex> lock(m_shared->m_mutex);
    // True only once the thread has ended and the last batch has been taken.
    return m_shared->m_ended && m_shared->m_batches.empty();
}

}  // namespace pictures
