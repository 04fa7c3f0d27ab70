#pragma once
#include <QByteArray>

// One running copy per user. The lock is a listening socket in the abstract
// Unix socket namespace: the kernel drops it when the process dies (a crashed
// copy never blocks the next start) and no file is created for it. The name
// holds the user id, and a socket of that name held by another user does not
// count, so another user can neither block us nor be blocked by us.
namespace platform {

// True when another copy of the program runs for this user. Otherwise the
// calling process takes the lock (and keeps it until it ends) and the answer
// is false. Asking again from the process that holds the lock answers false.
bool anotherInstanceRunning();

// The abstract socket name used for the lock; tests use their own name so
// that they do not collide with a slide show running on the same machine.
void setInstanceLockName(const QByteArray &name);
QByteArray instanceLockName();

// Releases the lock held by this process (tests only).
void releaseInstanceLock();

}  // namespace platform
