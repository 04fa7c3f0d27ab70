#pragma once
#include <QByteArray>
#include <QString>

// One running copy per user. The lock is an flock() on a file in a folder
// that only the user can write: $XDG_RUNTIME_DIR when it is the user's own
// and nobody else may write in it, else a folder of our own (0700) under the
// user's cache home. Another account can neither create nor hold that file,
// so it can neither block the show nor take the rule away. The kernel drops
// the lock when the process dies, so a crashed copy never blocks the next
// start, and the file is opened close-on-exec, so a program the show starts
// (a browser from the about box) does not keep it after the show has ended.
namespace platform {

// True when another copy of the program runs for this user. Otherwise the
// calling process takes the lock (and keeps it until it ends) and the answer
// is false. Asking again from the process that holds the lock answers false.
// When no trustworthy place for the lock can be had the program runs
// without it: better a second show than none.
bool anotherInstanceRunning();

// Where the lock file lies, from the environment and the user id alone:
// `runtimeDir` is $XDG_RUNTIME_DIR, used when it is an absolute path and
// `runtimeDirTrusted` (a folder owned by the user that neither group nor
// others may write); else the folder "lumivane-<uid>" under the cache home
// ($XDG_CACHE_HOME when absolute, else $HOME/.cache). Empty when neither
// can be had. `name` is the file's name.
QString lockFilePath(const QString &runtimeDir, bool runtimeDirTrusted, const QString &cacheHome,
                     const QString &home, unsigned uid, const QString &name);

// The lock file for this process's environment (the folder is not made).
QString instanceLockPath();

// The lock file's name within its folder; tests use their own name so
// that they do not collide with a slide show running for the same user.
void setInstanceLockName(const QByteArray &name);
QByteArray instanceLockName();

// Releases the lock held by this process (tests only).
void releaseInstanceLock();

}  // namespace platform
