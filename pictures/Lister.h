#pragma once
#include <QString>
#include <QStringList>
#include <string_view>
#include <sys/types.h>

// One look into a folder: its subfolders and its picture files, each list in
// ascending name order ignoring case. Hidden names (starting with ".") are
// left out, and so is a name that the locale's encoding cannot represent
// (it could not be opened by that name). The picture search and the folder
// chooser's lists both see the disk through this.
namespace pictures {

struct Listing {
    bool ok = false;          // the folder could be read
    int error = 0;            // run-time error number when it could not
    QStringList folders;      // names of the subfolders
    QStringList pictures;     // names matching *.jpg;*.jpeg;*.bmp;*.gif, any case
    dev_t device = 0;         // identity of the folder itself, so that a
    ino_t inode = 0;          // search can tell a folder it has seen before
};

Listing listDirectory(const QString &folder);

// Tests: read every entry as if the file system gave no type with it, as
// some file systems do, so that each entry is looked up by its name.
void setEntryTypesUnknownForTesting(bool unknown);

// "*.jpg;*.jpeg;*.bmp;*.gif" compared without regard to case, on a name as
// the file system holds it.
bool isPictureFileName(const char *name, size_t length);

// A name as the file system holds it, as the program's strings hold it;
// false when the locale's encoding cannot represent it (it could not be
// opened by that name).
bool decodeEntryName(const char *raw, size_t length, QString &name);

// The order of sortNames, on names as the file system holds them.
bool lessNativeName(std::string_view a, std::string_view b);

// The file-system root ends in the separator; every other folder does not.
bool isRootFolder(const QString &folder);

// A folder and a name inside it, with one separator between them.
QString childPath(const QString &folder, const QString &name);

// Ascending by name ignoring case (ties broken by exact comparison, so the
// order never depends on the order of the directory entries).
void sortNames(QStringList &names);

}  // namespace pictures
