#pragma once
#include <QString>

// Run-time error numbers and their descriptions. The program reports
// failures to the user by these numbers (for instance "53:File not found"),
// so they are kept in one place.
namespace platform {

enum ErrorNumber : int {
    ErrNone = 0,
    ErrInvalidCall = 5,
    ErrOverflow = 6,
    ErrOutOfMemory = 7,
    ErrSubscriptOutOfRange = 9,
    ErrTypeMismatch = 13,
    ErrFileNotFound = 53,
    ErrFileAlreadyOpen = 55,
    ErrDeviceIO = 57,
    ErrDiskFull = 61,
    ErrInputPastEnd = 62,
    ErrPermissionDenied = 70,
    ErrPathFileAccess = 75,
    ErrPathNotFound = 76,
    ErrInvalidPicture = 481,
};

// The description of an error number; an unknown number gets a generic text.
QString errorDescription(int number);

// errno (from a failed open, stat, opendir ...) to the nearest error number.
int errorFromErrno(int err);

}  // namespace platform
