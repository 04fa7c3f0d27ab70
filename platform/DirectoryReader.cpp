#include "platform/DirectoryReader.h"

#include "platform/ErrorTable.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<bool> g_entryTypesUnknown{false};
std::function<void(const std::string &)> g_beforeRead;  // set only while no folder is read

enum class Kind : unsigned char { Unknown, Folder, File, Other };

Kind kindOfMode(mode_t mode)
{
    return S_ISDIR(mode) ? Kind::Folder : S_ISREG(mode) ? Kind::File : Kind::Other;
}

// Looks up each of `names` (offsets into `block`) in the open folder `dirFd`,
// several at a time when there are many: on a share every lookup waits for
// the server, and those waits overlap.
std::vector<Kind> lookUp(int dirFd, const std::string &block, const std::vector<uint32_t> &names)
{
    std::vector<Kind> kinds(names.size(), Kind::Other);
    std::atomic<size_t> nextName{0};
    auto work = [&] {
        for (size_t i = nextName++; i < names.size(); i = nextName++) {
            struct stat st {};
            // A broken link names nothing: it stays Other and is passed over.
            if (fstatat(dirFd, block.data() + names[i], &st, 0) == 0)
                kinds[i] = kindOfMode(st.st_mode);
        }
    };
    const size_t threads = std::min<size_t>(kLookupsInFlight, names.size() / 4);
    if (threads < 2) {
        work();
        return kinds;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &h : helpers)
        h.join();
    return kinds;
}

}  // namespace

void setEntryTypesUnknownForTesting(bool unknown)
{
    g_entryTypesUnknown = unknown;
}

void setBeforeReadForTesting(std::function<void(const std::string &)> hook)
{
    g_beforeRead = std::move(hook);
}

DirectoryEntries readDirectory(const std::string &path, FileNameFilter wantedFile)
{
    DirectoryEntries out;
    if (g_beforeRead)
        g_beforeRead(path);
    DIR *dir = opendir(path.c_str());
    if (!dir) {
        out.error = errno == ENOENT || errno == ENOTDIR ? ErrPathNotFound : errorFromErrno(errno);
        return out;
    }
    const int fd = dirfd(dir);
    struct stat self {};
    if (fstat(fd, &self) == 0) {
        out.device = self.st_dev;
        out.inode = self.st_ino;
    }
    const bool typesUnknown = g_entryTypesUnknown;
    std::vector<uint32_t> unknown;  // names to look up, whatever they name
    errno = 0;
    while (dirent *e = readdir(dir)) {
        const char *raw = e->d_name;
        if (raw[0] == '.')
            continue;
        const size_t len = strlen(raw);
        const unsigned char type = typesUnknown ? static_cast<unsigned char>(DT_UNKNOWN) : e->d_type;
        // Only folders and wanted files are kept: other names are passed
        // over before anything else is done with them.
        if (type == DT_REG && !wantedFile(raw, len))
            continue;
        if (type != DT_REG && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN)
            continue;
        const auto at = static_cast<uint32_t>(out.names.size());
        out.names.append(raw, len + 1);
        if (type == DT_REG)
            out.files.push_back(at);
        else if (type == DT_DIR)
            out.folders.push_back(at);
        else
            unknown.push_back(at);
    }
    if (!unknown.empty()) {
        const std::vector<Kind> kinds = lookUp(fd, out.names, unknown);
        for (size_t i = 0; i < unknown.size(); ++i) {
            const char *name = out.names.data() + unknown[i];
            if (kinds[i] == Kind::Folder)
                out.folders.push_back(unknown[i]);
            else if (kinds[i] == Kind::File && wantedFile(name, strlen(name)))
                out.files.push_back(unknown[i]);
        }
    }
    closedir(dir);
    out.ok = true;
    return out;
}

}  // namespace platform
