#include "pictures/LiveFolder.h"

#include "pictures/Lister.h"
#include "platform/FolderWatcher.h"
#include "platform/Screen.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

namespace pictures {

namespace {

// A fresh walk of a folder whose changes are not seen comes at each round
// of the list, but never sooner than this after the last one began: a
// small list on a share would otherwise be walked without a pause.
int g_walkSpacingMs = 60 * 1000;
bool g_watch = true;

bool hiddenName(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}

// How long a picture a walk found new must keep its size before it joins.
constexpr int kSettleMs = 2000;

qint64 fileSize(std::string_view path)
{
    const QFileInfo info(QFile::decodeName(QByteArray(path.data(), qsizetype(path.size()))));
    return info.exists() ? info.size() : -1;
}

// A name the list would take: as the walk takes them.
bool pictureName(std::string_view name)
{
    QString ignored;
    return !hiddenName(name) && isPictureFileName(name.data(), name.size())
        && decodeEntryName(name.data(), name.size(), ignored);
}

}  // namespace

LiveFolder *LiveFolder::instance()
{
    // Lives as long as the program: walks left to end by themselves may
    // still tell its watcher of folders.
    static LiveFolder *live = new LiveFolder;
    return live;
}

LiveFolder::LiveFolder() : m_watcher(new platform::FolderWatcher(this))
{
    connect(m_watcher, &platform::FolderWatcher::changed, this, [this] { takeWatcherChanges(); });
    connect(&m_walkTimer, &QTimer::timeout, this, [this] { walkIfDue(); });
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] { checkSettling(); });
}

bool LiveFolder::joinWhenSettled(std::string_view path)
{
    // Beyond this many waiting, a picture joins at once (a share back with
    // a whole import): the wait is for the odd copy under way.
    if (m_settling.size() >= 10000)
        return true;
    m_settling.push_back(Settling{std::string(path), fileSize(path)});
    if (!m_settleTimer.isActive())
        m_settleTimer.start();
    return false;
}

void LiveFolder::checkSettling()
{
    std::vector<Settling> still;
    for (Settling &s : m_settling) {
        const qint64 size = fileSize(s.path);
        if (size < 0)
            continue;  // gone meanwhile
        if (size != s.size) {
            s.size = size;
            still.push_back(std::move(s));
            continue;
        }
        // As if the folder had told of it: complete now.
        // (The root's own pictures are "/name", or "//name" without
        // subfolders: the folder is "/" either way.)
        const size_t cut = s.path.rfind('/');
        const std::string folder = cut == 0 ? std::string("/") : s.path.substr(0, cut);
        m_changes.push_back(platform::FolderChange{platform::FolderChange::FileAdded, folder, s.path.substr(cut + 1)});
    }
    m_settling.swap(still);
    if (!m_settling.empty())
        m_settleTimer.start();
    if (m_following)
        emit changed();
}

void LiveFolder::setWalkSpacingForTesting(int ms)
{
    g_walkSpacingMs = ms;
}

void LiveFolder::setWatchingForTesting(bool watch)
{
    g_watch = watch;
}

void LiveFolder::follow(const QString &folder, bool subfolders, const QString &named)
{
    stop();
    // A folder that is not there (yet) has nothing to follow.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    m_named = QFile::encodeName(named).toStdString();
    m_folder = folder;
    m_root = QFile::encodeName(folder).toStdString();
    m_subfolders = subfolders;
    m_following = true;
    m_walksToSee = !g_watch || !m_watcher->available() || platform::FolderWatcher::changesUnseen(m_root);
    walkAgain(m_root, true);
    m_walkTimer.start(std::max(1000, g_walkSpacingMs / 4));
}

void LiveFolder::stop()
{
    m_following = false;
    m_walkTimer.stop();
    m_walks.clear();
    m_frontDone = false;
    m_watcher->clear();
    m_watcher->takeChanges();
    m_changes.clear();
    m_settling.clear();
    m_settleTimer.stop();
    m_shownSinceWalk = 0;
}

void LiveFolder::pictureShown(int listSize)
{
    ++m_shownSinceWalk;
    m_listSize = listSize;
    walkIfDue();
}

void LiveFolder::walkIfDue()
{
    if (m_following && m_walksToSee && m_walks.empty() && m_shownSinceWalk >= m_listSize
        && platform::monotonicMs() - m_lastWalkStart >= g_walkSpacingMs)
        walkAgain(m_root, true);
}

void LiveFolder::walkAgain(const std::string &folder, bool whole)
{
    for (const Walk &w : m_walks) {
        if (w.folder == folder && w.whole == whole && &w != &m_walks.front())
            return;  // one waiting to begin is enough
    }
    Walk w;
    w.id = ++m_lastWalkId;
    w.folder = folder;
    w.whole = whole;
    m_walks.push_back(std::move(w));
    if (m_walks.size() == 1)
        startNextWalk();
}

void LiveFolder::startNextWalk()
{
    m_frontDone = false;
    if (m_walks.empty())
        return;
    Walk &w = m_walks.front();
    if (w.whole) {
        m_lastWalkStart = platform::monotonicMs();
        m_shownSinceWalk = 0;
    }
    platform::FolderWatcher *watcher = g_watch ? m_watcher : nullptr;
    const uint64_t id = w.id;
    // Each folder is watched before it is read: a picture made in it after
    // the read raises a change, and one made before is in the walk's list.
    w.walk = std::make_unique<PictureWalk>(
        QFile::decodeName(QByteArray::fromStdString(w.folder)), w.whole ? m_subfolders : true,
        [this, id] { QMetaObject::invokeMethod(this, [this, id] { walkAnswered(id); }, Qt::QueuedConnection); },
        [watcher](const std::string &folder) {
            if (watcher)
                watcher->watch(folder);
        });
}

void LiveFolder::walkAnswered(uint64_t id)
{
    if (m_walks.empty() || m_walks.front().id != id || m_frontDone)
        return;
    Walk &w = m_walks.front();
    w.walk->takeFound(w.found);
    if (!w.walk->finished())
        return;
    m_frontDone = true;
    emit changed();
}

void LiveFolder::takeWatcherChanges()
{
    std::vector<platform::FolderChange> taken = m_watcher->takeChanges();
    if (!m_following || taken.empty())
        return;
    for (platform::FolderChange &c : taken)
        m_changes.push_back(std::move(c));
    emit changed();
}

bool LiveFolder::inTree(const std::string &folder) const
{
    if (folder == m_root)
        return true;
    if (!m_subfolders)
        return false;
    std::string prefix = m_root;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    return folder.compare(0, prefix.size(), prefix) == 0;
}

LiveOutcome LiveFolder::apply(PictureList &list, ShowPlace &place)
{
    LiveOutcome out;
    if (!m_following)
        return out;
    takeWatcherChanges();
    while (!m_walks.empty()) {
        // The changes wait for the walk: its list may or may not hold them.
        if (!m_frontDone)
            return out;
        Walk done = std::move(m_walks.front());
        m_walks.pop_front();
        done.walk.reset();
        if (done.whole) {
            if (done.found.isEmpty() && !QFileInfo(m_folder).isDir()) {
                out.folderGone = true;
                return out;
            }
            mergeWalk(list, std::move(done.found), place, m_named,
                      [this](std::string_view path) { return joinWhenSettled(path); });
            out.listChanged = true;
            // Folders beyond the watch limit are seen by walking again.
            if (m_watcher->limitReached())
                m_walksToSee = true;
        } else {
            for (int i = 0; i < done.found.size(); ++i) {
                const std::string path = done.found.nativePath(i);
                if (findPicture(list, path) < 0 && joinWhenSettled(path))
                    out.listChanged = addPicture(list, path, place) || out.listChanged;
            }
        }
        startNextWalk();
    }
    std::vector<platform::FolderChange> changes;
    changes.swap(m_changes);
    for (const platform::FolderChange &c : changes) {
        applyChange(c, list, place, out);
        if (out.folderGone)
            break;
    }
    return out;
}

void LiveFolder::applyChange(const platform::FolderChange &c, PictureList &list, ShowPlace &place,
                             LiveOutcome &out)
{
    using Kind = platform::FolderChange::Kind;
    if (!inTree(c.folder))
        return;
    switch (c.kind) {
    case Kind::FileAdded:
        if (pictureName(c.name))
            out.listChanged = addPicture(list, entryPath(c.folder, c.name, m_subfolders), place) || out.listChanged;
        break;
    case Kind::FileRemoved:
        if (pictureName(c.name))
            out.listChanged = removePicture(list, entryPath(c.folder, c.name, m_subfolders), place) || out.listChanged;
        break;
    case Kind::FolderAdded:
        // Its pictures join once it has been walked, watched as it is.
        if (m_subfolders && !hiddenName(c.name))
            walkAgain(entryPath(c.folder, c.name, true), false);
        break;
    case Kind::FolderRemoved:
        if (m_subfolders) {
            const std::string folder = entryPath(c.folder, c.name, true);
            m_watcher->unwatchTree(folder);
            out.listChanged = removeFolder(list, folder, place) > 0 || out.listChanged;
        }
        break;
    case Kind::FolderGone:
        if (c.folder == m_root) {
            out.folderGone = true;
        } else if (m_subfolders) {
            m_watcher->unwatchTree(c.folder);
            out.listChanged = removeFolder(list, c.folder, place) > 0 || out.listChanged;
        }
        break;
    case Kind::Overflow:
        // Changes were lost: the whole tree tells what is there now.
        walkAgain(m_root, true);
        break;
    }
}

}  // namespace pictures
