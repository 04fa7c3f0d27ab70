#pragma once
#include "pictures/ListMerge.h"
#include "pictures/PictureWalk.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class FolderWatcher;
struct FolderChange;
}  // namespace platform

// The picture folder followed while the show runs: pictures copied in join
// the list, pictures and folders taken away leave it, and a disk that goes
// away is told. Changes are seen as they happen where the system tells of
// them; where it cannot (a network share, whose other clients' writes raise
// no event, or more folders than the user may watch) the tree is walked
// again now and then, in the background.
namespace pictures {

// What applying the changes came to.
struct LiveOutcome {
    bool listChanged = false;
    bool folderGone = false;  // the picture folder itself went away
};

class LiveFolder : public QObject {
    Q_OBJECT
public:
    static LiveFolder *instance();

    // Follows `folder` (with its subfolders or not) from now on, in place
    // of whatever was followed before; called when its list is complete.
    // The tree is walked once more, watching each folder before it is
    // read, so that nothing made since the list's own walk is missed.
    // A picture the user named stays in the list, whether a walk finds it
    // or not (`named`, empty for none).
    void follow(const QString &folder, bool subfolders, const QString &named = QString());
    // Follows nothing.
    void stop();
    // One more picture shown: where changes are not seen, a round of the
    // whole list makes a fresh walk due.
    void pictureShown(int listSize);
    // Brings `list` up to date with the folder, moving `place` with its
    // pictures. Nothing changes while a walk runs: its changes wait for it.
    LiveOutcome apply(PictureList &list, ShowPlace &place);

    // Whether the folder's changes are seen only by walking it again.
    bool walksToSee() const { return m_walksToSee; }
    bool following() const { return m_following; }
    // Whether a walk of the folder or of a new subfolder is under way.
    bool walking() const { return !m_walks.empty(); }
    // How long at least between two fresh walks (tests shorten it).
    static void setWalkSpacingForTesting(int ms);
    // Tests: no folder is watched, as where the system tells of nothing.
    static void setWatchingForTesting(bool watch);

signals:
    // apply() has something to do.
    void changed();

private:
    LiveFolder();
    struct Walk {
        uint64_t id = 0;
        std::string folder;  // the tree walked
        bool whole = false;  // the picture folder's own tree
        PictureList found;
        std::unique_ptr<PictureWalk> walk;
    };
    void walkAgain(const std::string &folder, bool whole);
    void startNextWalk();
    void walkAnswered(uint64_t id);
    void walkIfDue();
    void takeWatcherChanges();
    bool inTree(const std::string &folder) const;
    void applyChange(const platform::FolderChange &c, PictureList &list, ShowPlace &place, LiveOutcome &out);
    // A picture that a walk found new joins once its size has stood still
    // for a moment: the walk may have met it half copied.
    bool joinWhenSettled(std::string_view path);
    void checkSettling();

    platform::FolderWatcher *m_watcher = nullptr;  // lives as long as the program
    QString m_folder;
    std::string m_root;
    std::string m_named;
    bool m_subfolders = false;
    bool m_following = false;
    bool m_walksToSee = false;
    std::deque<Walk> m_walks;      // the first one runs
    bool m_frontDone = false;      // ... and has ended
    std::vector<platform::FolderChange> m_changes;  // in the order they came
    QTimer m_walkTimer;
    struct Settling {
        std::string path;
        qint64 size;
    };
    std::vector<Settling> m_settling;
    QTimer m_settleTimer;
    qint64 m_lastWalkStart = 0;
    int m_shownSinceWalk = 0;
    int m_listSize = 0;
    uint64_t m_lastWalkId = 0;
};

}  // namespace pictures
