// lumivane_slowfs: a folder passed through read-only, every call answered
// only after a set delay, as a network share answers. It lets the bench
// measure a picture tree "on a NAS" on any machine that has FUSE.
//
//   lumivane_slowfs [--delay-us N] [--no-entry-types] SOURCE MOUNTPOINT [FUSE options]
//
//   --delay-us N       every call (lookup and getattr, opendir, each readdir
//                      call, releasedir, open, read, release, statfs,
//                      readlink) sleeps N microseconds before it answers
//   --no-entry-types   listings carry names only, so readdir reports every
//                      entry as DT_UNKNOWN and a walker has to stat each one,
//                      as on file systems that do not send the types
//   FUSE options       e.g. -f (stay in the foreground), -d (debug), -s (one
//                      thread), -o max_threads=N
//
// Unmount with `fusermount3 -u MOUNTPOINT`.
//
// The kernel keeps next to nothing: names and missing names time out at once,
// so every lookup of a path pays the delay again, as on a share that the
// client does not cache; the attributes a lookup brings last one kernel tick,
// so a stat is one call, as on a share, not a lookup and a getattr. Calls run
// on many threads, so that concurrent callers wait out their delays side by
// side, as a real server overlaps requests in flight.

#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>
#include <fuse3/fuse_lowlevel.h>
#include <linux/fuse.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

struct Share {
    int sourceFd = -1;  // the source folder, which every path is taken relative to
    long delayUs = 0;
    bool entryTypes = true;
};

Share &share()
{
    return *static_cast<Share *>(fuse_get_context()->private_data);
}

// The round trip of one call. A sleep, not a busy wait: a server that is
// slow to answer costs the client no processor time.
void waitOneCall()
{
    const long us = share().delayUs;
    if (us <= 0)
        return;
    timespec left{us / 1000000, (us % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

// FUSE paths start with "/"; the source folder itself is ".".
const char *relative(const char *path)
{
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

struct OpenDir {
    DIR *dir = nullptr;
    off_t offset = 0;  // where the next readdir call of the kernel continues
};

OpenDir *openDirOf(fuse_file_info *fi)
{
    return reinterpret_cast<OpenDir *>(fi->fh);
}

void *slowInit(fuse_conn_info *conn, fuse_config *cfg)
{
    // No names are cached by the kernel: each lookup goes to the share and
    // pays the delay. The attributes that come with a lookup serve the stat
    // that asked for it: with a timeout of 0 the kernel would ask for them
    // again at once, two calls for one stat where a share answers in one.
    // The kernel rounds this up to one tick (1 to 4 ms), and a new lookup
    // brings them anew anyway.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 1e-6;
    cfg->negative_timeout = 0;
    cfg->kernel_cache = 0;
    // The source's inode numbers, as a server reports its own.
    cfg->use_ino = 1;
    // Plain READDIR only. With nothing cached, the attributes that READDIRPLUS
    // carries would expire at once and only make each listing call return
    // fewer names; the names and the types are what a walker uses.
    conn->want &= ~FUSE_CAP_READDIRPLUS;
    return fuse_get_context()->private_data;
}

int slowGetattr(const char *path, struct stat *st, fuse_file_info *fi)
{
    waitOneCall();
    const int r = fi ? fstat(int(fi->fh), st) : fstatat(share().sourceFd, relative(path), st, AT_SYMLINK_NOFOLLOW);
    return r == 0 ? 0 : -errno;
}

int slowReadlink(const char *path, char *buf, size_t size)
{
    waitOneCall();
    if (size == 0)
        return -EINVAL;
    const ssize_t n = readlinkat(share().sourceFd, relative(path), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int slowOpendir(const char *path, fuse_file_info *fi)
{
    waitOneCall();
    const int fd = openat(share().sourceFd, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        const int e = errno;
        close(fd);
        return -e;
    }
    fi->fh = reinterpret_cast<uint64_t>(new OpenDir{dir, 0});
    return 0;
}

// One call of the kernel: as many entries as fit in its buffer, from the
// offset it asks for. Each call pays the delay, as each page of a listing
// does on a share.
int slowReaddir(const char *, void *buf, fuse_fill_dir_t fill, off_t offset, fuse_file_info *fi,
                fuse_readdir_flags)
{
    waitOneCall();
    OpenDir *d = openDirOf(fi);
    if (offset != d->offset) {
        seekdir(d->dir, offset);
        d->offset = offset;
    }
    const bool types = share().entryTypes;
    for (;;) {
        errno = 0;
        dirent *e = readdir(d->dir);
        if (!e)
            return errno ? -errno : 0;
        const off_t next = telldir(d->dir);
        // The inode number and, unless told not to, the entry's type: the
        // kernel hands the type on to readdir callers, and mode 0 reaches
        // them as DT_UNKNOWN.
        struct stat st {};
        st.st_ino = e->d_ino;
        if (types) {
            if (e->d_type != DT_UNKNOWN)
                st.st_mode = DTTOIF(e->d_type);
            else if (fstatat(dirfd(d->dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                st.st_mode = 0;
        }
        const int filled = fill(buf, e->d_name, &st, next, fuse_fill_dir_flags(0));
        if (filled != 0) {
            // Did not fit: it comes first in the next call.
            seekdir(d->dir, d->offset);
            return 0;
        }
        d->offset = next;
    }
}

int slowReleasedir(const char *, fuse_file_info *fi)
{
    waitOneCall();
    OpenDir *d = openDirOf(fi);
    closedir(d->dir);
    delete d;
    return 0;
}

int slowOpen(const char *path, fuse_file_info *fi)
{
    waitOneCall();
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = openat(share().sourceFd, relative(path), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int slowRead(const char *, char *buf, size_t size, off_t offset, fuse_file_info *fi)
{
    waitOneCall();
    const ssize_t n = pread(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int slowRelease(const char *, fuse_file_info *fi)
{
    waitOneCall();
    close(int(fi->fh));
    return 0;
}

int slowStatfs(const char *, struct statvfs *st)
{
    waitOneCall();
    return fstatvfs(share().sourceFd, st) == 0 ? 0 : -errno;
}

// Lookups and listings in one folder at the same time, as the callers of a
// share have them: without FUSE_PARALLEL_DIROPS in the answer to INIT the
// kernel takes them one at a time in each folder, so that stat calls kept in
// flight together would still wait out their delays one after the other.
// libfuse 3.14 asks for it by default but leaves it out of the answer (later
// versions send it); the answer is mended on its way to the kernel, when the
// kernel offered the feature.
struct InitMend {
    std::atomic<uint64_t> initUnique{0};
    std::atomic<bool> offered{false};
} g_init;

ssize_t readRequest(int fd, void *buf, size_t len, void *)
{
    const ssize_t n = read(fd, buf, len);
    if (n >= ssize_t(sizeof(fuse_in_header) + sizeof(fuse_init_in))) {
        const auto *in = static_cast<const fuse_in_header *>(buf);
        if (in->opcode == FUSE_INIT) {
            const auto *init = reinterpret_cast<const fuse_init_in *>(in + 1);
            g_init.offered = (init->flags & FUSE_PARALLEL_DIROPS) != 0;
            g_init.initUnique = in->unique;
        }
    }
    return n;
}

ssize_t writeReply(int fd, iovec *iov, int count, void *)
{
    const auto *out = static_cast<const fuse_out_header *>(iov[0].iov_base);
    if (count >= 2 && out->unique != 0 && out->unique == g_init.initUnique && out->error == 0 && g_init.offered
        && iov[1].iov_len >= offsetof(fuse_init_out, flags) + sizeof(uint32_t))
        static_cast<fuse_init_out *>(iov[1].iov_base)->flags |= FUSE_PARALLEL_DIROPS;
    return writev(fd, iov, count);
}

fuse_operations operations()
{
    fuse_operations ops{};
    ops.init = slowInit;
    ops.getattr = slowGetattr;
    ops.readlink = slowReadlink;
    ops.opendir = slowOpendir;
    ops.readdir = slowReaddir;
    ops.releasedir = slowReleasedir;
    ops.open = slowOpen;
    ops.read = slowRead;
    ops.release = slowRelease;
    ops.statfs = slowStatfs;
    return ops;
}

// What fuse_main does, with the mended INIT answer put between the mount and
// the first request.
int serve(int argc, char **argv, Share &s)
{
    fuse_args args = FUSE_ARGS_INIT(argc, argv);
    fuse_cmdline_opts opts{};
    if (fuse_parse_cmdline(&args, &opts) != 0)
        return 1;
    int res = 0;
    fuse *fs = nullptr;
    fuse_loop_config *loop = nullptr;
    const fuse_operations ops = operations();
    const fuse_custom_io io{writeReply, readRequest, nullptr, nullptr};
    if (opts.show_help || opts.show_version) {
        fuse_cmdline_help();
        fuse_lib_help(&args);
    } else if (!opts.mountpoint) {
        std::fprintf(stderr, "%s: no mount point given\n", argv[0]);
        res = 2;
    } else if (!(fs = fuse_new(&args, &ops, sizeof ops, &s))) {
        res = 3;
    } else if (fuse_mount(fs, opts.mountpoint) != 0) {
        res = 4;
    } else {
        fuse_session *se = fuse_get_session(fs);
        if (fuse_session_custom_io(se, &io, fuse_session_fd(se)) != 0 || fuse_daemonize(opts.foreground) != 0
            || fuse_set_signal_handlers(se) != 0) {
            res = 5;
        } else {
            if (opts.singlethread) {
                res = fuse_loop(fs);
            } else {
                loop = fuse_loop_cfg_create();
                fuse_loop_cfg_set_clone_fd(loop, opts.clone_fd);
                if (opts.max_idle_threads != UINT_MAX)
                    fuse_loop_cfg_set_idle_threads(loop, opts.max_idle_threads);
                fuse_loop_cfg_set_max_threads(loop, opts.max_threads);
                res = fuse_loop_mt(fs, loop) ? 8 : 0;
            }
            fuse_remove_signal_handlers(se);
        }
        fuse_unmount(fs);
    }
    if (fs)
        fuse_destroy(fs);
    fuse_loop_cfg_destroy(loop);
    free(opts.mountpoint);
    fuse_opt_free_args(&args);
    return res;
}

int usage(const char *self, int code)
{
    std::fprintf(code ? stderr : stdout,
                 "usage: %s [--delay-us N] [--no-entry-types] SOURCE MOUNTPOINT [FUSE options, e.g. -f]\n"
                 "a read-only pass-through of SOURCE with a delay on every call; unmount with fusermount3 -u\n",
                 self);
    return code;
}

}  // namespace

int main(int argc, char **argv)
{
    Share s;
    std::string source;
    // Ours are taken out; the rest (the mount point and FUSE's own options)
    // goes to libfuse as given.
    std::vector<char *> fuseArgs{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--delay-us" && i + 1 < argc) {
            char *end = nullptr;
            errno = 0;
            const long v = std::strtol(argv[++i], &end, 10);
            if (errno || end == argv[i] || *end || v < 0 || v > 60L * 1000000)
                return usage(argv[0], 2);
            s.delayUs = v;
        } else if (a == "--no-entry-types") {
            s.entryTypes = false;
        } else if (a == "--help" || a == "-h") {
            return usage(argv[0], 0);
        } else if (source.empty() && a[0] != '-') {
            source = a;
        } else {
            fuseArgs.push_back(argv[i]);
            // The value of an option given apart from it is no source folder.
            if (a == "-o" && i + 1 < argc)
                fuseArgs.push_back(argv[++i]);
        }
    }
    if (source.empty())
        return usage(argv[0], 2);
    s.sourceFd = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s.sourceFd < 0) {
        std::fprintf(stderr, "%s: cannot open the source folder %s: %s\n", argv[0], source.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Read-only, named for what it is rather than after the source path (a
    // path may hold a comma, which would split the mount options). A share
    // serves many requests at once: more threads than libfuse's default 10,
    // unless the caller says otherwise (a later -o wins).
    char defaults[] = "-oro,fsname=lumivane_slowfs,subtype=slowfs,max_threads=64";
    fuseArgs.insert(fuseArgs.begin() + 1, defaults);
    fuseArgs.push_back(nullptr);
    // Sleeps end when asked, not up to 50 us later (the default slack),
    // for every worker thread, which inherits it.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    return serve(int(fuseArgs.size()) - 1, fuseArgs.data(), s);
}
