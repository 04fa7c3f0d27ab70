/*
 * Turns run-time error numbers into the texts shown to the user, and errno values from failed
 * system calls into the nearest run-time error number; the two functions share no state and can be
 * chained, for example ENOENT gives 53, which reads "File not found".
 */
#include "platform/ErrorTable.h"

#include <cerrno>

namespace platform {

QString errorDescription(int number)
{
    // Any number not listed, ErrNone (0) among them, falls to the generic text.
    switch (number) {
    case ErrInvalidCall: return QStringLiteral("Invalid procedure call or argument");
    case ErrOverflow: return QStringLiteral("Overflow");
    case ErrOutOfMemory: return QStringLiteral("Out of memory");
    case ErrSubscriptOutOfRange: return QStringLiteral("Subscript out of range");
    case ErrTypeMismatch: return QStringLiteral("Type mismatch");
    case ErrFileNotFound: return QStringLiteral("File not found");
    case ErrFileAlreadyOpen: return QStringLiteral("File already open");
    case ErrDeviceIO: return QStringLiteral("Device I/O error");
    case ErrDiskFull: return QStringLiteral("Disk full");
    case ErrInputPastEnd: return QStringLiteral("Input past end of file");
    case ErrPermissionDenied: return QStringLiteral("Permission denied");
    case ErrPathFileAccess: return QStringLiteral("Path/File access error");
    case ErrPathNotFound: return QStringLiteral("Path not found");
    case ErrInvalidPicture: return QStringLiteral("Invalid picture");
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}

int errorFromErrno(int err)
{
    // Never gives ErrNone: an errno of 0 or any unlisted value also ends at ErrPathFileAccess.
    switch (err) {
    case ENOENT: return ErrFileNotFound;
    case ENOTDIR: return ErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return ErrPermissionDenied;
    case ENOMEM: return ErrOutOfMemory;
    case ENOSPC:
    case EDQUOT: return ErrDiskFull;
    case EIO: return ErrDeviceIO;
    // A folder where a file was wanted, a link loop and an over-long name all count as a path or
    // file access error.
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG: return ErrPathFileAccess;
    default: return ErrPathFileAccess;
    }
}

}  // namespace platform
