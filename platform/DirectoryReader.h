#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One look into a folder through the file system's own calls: the names of
// its subfolders and of the files a filter wants, as the bytes the file
// system holds (UTF-8 on every current system), unsorted. Hidden names
// (starting with ".") are left out. Links are followed; a broken link names
// nothing.
//
// Where the file system sends no entry types with the names (some network
// and FUSE file systems), each entry must be looked up by its name: these
// lookups are made several at a time, so that on a slow share the time
// follows the latency of one lookup, not the number of files.
namespace platform {

struct DirectoryEntries {
    bool ok = false;              // the folder could be read
    int error = 0;                // run-time error number when it could not
    uint64_t device = 0;          // identity of the folder itself, so that a
    uint64_t inode = 0;           // walk can tell a folder it has seen before
    std::string names;            // every name kept, each followed by a '\0'
    std::vector<uint32_t> folders;  // offsets in `names` of the subfolders
    std::vector<uint32_t> files;    // offsets in `names` of the wanted files

    const char *name(uint32_t at) const { return names.data() + at; }
};

// `wantedFile` is asked about every regular file's name (not NUL-ended:
// name and length); only those it takes are kept.
using FileNameFilter = bool (*)(const char *name, size_t length);

DirectoryEntries readDirectory(const std::string &path, FileNameFilter wantedFile);

// How many lookups by name run at once where entry types are missing.
constexpr int kLookupsInFlight = 16;

// Tests: read every entry as if the file system gave no type with it.
void setEntryTypesUnknownForTesting(bool unknown);
// Tests: called with each folder's path before it is read, on the thread
// that reads it; it may hold the reading back, as a slow share does.
void setBeforeReadForTesting(std::function<void(const std::string &)> hook);

}  // namespace platform
