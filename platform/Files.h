#pragma once
#include <QString>

// File-system facts about what this user may do, as the kernel would
// answer them for the running process (root passes nearly every check).
namespace platform {

// The user may create, rename and remove files in `folder`.
bool userCanWriteFolder(const QString &folder);

// `path` is an existing regular file the user may write.
bool userCanWriteFile(const QString &path);

// `path` is a regular file (not a link) that belongs to this user.
bool isOwnRegularFile(const QString &path);

// Creates `folder` and any missing folder above it, each readable and
// writable by the user alone (0700); folders that exist are left as they
// are. True when the folder exists afterwards.
bool makePrivateFolders(const QString &folder);

}  // namespace platform
