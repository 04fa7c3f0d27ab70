#pragma once
#include <QFileDevice>
#include <string>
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

// The written bytes of `file` down to the disk; why not, or nothing.
QString syncToDisk(QFileDevice &file);

enum class ReadResult { Read, Missing, Failed };
// Up to `maxBytes` of a small file; Missing only when there is no such
// file. A file that cannot be read otherwise (a folder, a FIFO, no rights)
// gives Failed, without waiting on it.
ReadResult readSmallFile(const QString &path, qint64 maxBytes, std::string &bytes);

// The text of the last failed system call of this thread.
QString lastSystemError();

}  // namespace platform
