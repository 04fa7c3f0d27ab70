#pragma once
#include <QString>
#include <functional>

// Moving a picture into the user's trash, the way the desktop's file
// managers expect it (the freedesktop.org trash layout), so that
// they list the file and can put it back where it was.
namespace platform {

enum class RecycleResult {
    Recycled,  // the file really is in the trash
    Declined,  // the user answered No: nothing was touched
    Failed,    // the file is gone already, or could not be moved
};

// Asks the user to confirm (a Yes/No question naming the file and its
// folder), then moves the file into the trash. A file that is already gone,
// or one on a mount where no trash can be had (a memory file system, a
// read-only mount, a top folder the user may not write), is not asked
// about. On failure `why` says what went wrong, in words for the user.
RecycleResult RecycleFile(const QString &path, QString *why = nullptr);

// Tests answer the question themselves: the hook gets the question text
// and returns true for Yes. An empty hook brings back the real question.
using ConfirmHook = std::function<bool(const QString &question)>;
void setConfirmHook(ConfirmHook hook);

// The question RecycleFile asks about `path`.
QString recycleQuestion(const QString &path);

// The trash step alone, without the question. A file on the same file
// system as the home trash ($XDG_DATA_HOME/Trash, else
// $HOME/.local/share/Trash) goes there; a file elsewhere goes to the trash
// at the top of its own mount ($topdir/.Trash/$uid or $topdir/.Trash-$uid),
// unless that mount lives in memory and would lose it at the next boot.
// The file is only ever renamed, never copied. Only regular files and
// symbolic links (moved as links) are taken. On success the new place of
// the file and of its .trashinfo are handed back; on failure the file is
// where it was, nothing is left behind and `why` says what went wrong.
bool moveToTrash(const QString &path, QString *trashedPath = nullptr, QString *infoPath = nullptr,
                 QString *why = nullptr);

// The building blocks of moveToTrash, open for tests.
namespace trash {

// The top folder of the mount that holds `path` (the highest folder above
// it on the same device), with symbolic links in its folders resolved.
// Empty when the path's folder cannot be reached.
QString mountTopDir(const QString &path);

// The trash folder for user `uid` on the mount whose top folder is
// `topdir`: $topdir/.Trash/$uid when $topdir/.Trash is a real folder with
// the sticky bit set (the uid folder is made, 0700, when missing), else
// $topdir/.Trash-$uid (made, 0700, when missing). Either must be a real
// folder owned by `uid`. Empty when neither can be had.
QString mountTrashDir(const QString &topdir, unsigned uid);

// Whether mountTrashDir(topdir, uid) could have a trash there, found out
// without making anything; `why` says why not.
bool mountTrashAvailable(const QString &topdir, unsigned uid, QString *why = nullptr);

// Moves `path` into `trashDir` (its files/ and info/ are made, 0700, when
// missing). The .trashinfo's Path= is the absolute path when `topdir` is
// empty, else the path relative to `topdir`. A name already taken in the
// trash gets a number before its extension ("photo.2.jpg", "photo.3.jpg",
// ...); after kMaxNameTries names the move gives up.
bool moveIntoTrashDir(const QString &path, const QString &trashDir, const QString &topdir,
                      QString *trashedPath = nullptr, QString *infoPath = nullptr, QString *why = nullptr);

constexpr int kMaxNameTries = 1000;

}  // namespace trash

}  // namespace platform
