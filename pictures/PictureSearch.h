#pragma once
#include "pictures/PictureList.h"
#include "pictures/PictureWalk.h"

#include <QObject>
#include <QString>
#include <memory>

// Filling the picture list Module1::PicList from the picture folder. The
// pictures are found on a thread of their own (pictures/PictureWalk.h) and
// join the list on the window's thread, in the list's final order, while
// the program goes on: the show can begin with the first of them.
namespace pictures {

// A list being filled by a walk.
class Search {
public:
    explicit Search(PictureList &target) : m_list(target) {}
    ~Search();

    // Empties the list and begins to fill it from `folder`.
    void start(const QString &folder, bool subfolders);
    // The walk stops where it is; the list keeps what it holds.
    void stop();
    // True while the walk goes on or has pictures not yet in the list.
    bool running() const;
    // Moves what the walk has found into the list; true when there was any.
    bool take();
    // Waits, without answering the window, until the walk has put at least
    // `count` pictures into the list in all, or has ended.
    void waitFor(int64_t count);
    void waitForEnd() { waitFor(INT64_MAX); }
    // How many pictures the walk has put into the list in all (entries
    // taken out since still count).
    int64_t found() const;

    // Takes over `other`'s list and walk (the folder chooser builds a list
    // apart and takes it only when it holds a picture).
    void takeOver(Search &other);

    PictureList &list() { return m_list; }
    // Counts the lists begun: a new one each start and each take-over.
    uint64_t generation() const { return m_generation; }

private:
    PictureList &m_list;
    uint64_t m_generation = 0;
    std::unique_ptr<PictureWalk> m_walk;
};

// The search that fills Module1::PicList.
Search &currentSearch();

// Tells the window's thread that the picture list has grown or that the
// walk has ended (`progressed`), after moving the new pictures into it.
class SearchProgress : public QObject {
    Q_OBJECT
public:
    static SearchProgress *instance();
signals:
    void progressed();
};

// The pictures of `folder` and of every folder below it, in the order of
// pictures/PictureWalk.h; begins the search and returns at once.
void SearchFolder(const QString &folder);
// The pictures of PicFolder alone, each as PicFolder, a separator and the
// name (the separator is added even after the root, giving "//name").
void ListFolder();

}  // namespace pictures
