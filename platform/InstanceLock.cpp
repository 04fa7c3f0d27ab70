#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QByteArray g_name;
int g_lockFd = -1;

QByteArray lockName()
{
    if (g_name.isEmpty())
        g_name = "lumivane.lock";
    return g_name;
}

// A folder the lock may live in: ours, and nobody else may add, remove or
// swap a file in it.
bool privateFolder(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool runtimeDirTrusted(const QString &dir)
{
    struct stat st;
    return dir.startsWith(QLatin1Char('/')) && ::stat(QFile::encodeName(dir).constData(), &st) == 0
        && privateFolder(st);
}

QString runtimeDirFromEnvironment()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR");
}

// The lock's folder, open; -1 when it is not one the user alone controls.
// The folder under the cache home is made here; it must not be a link, as
// whoever could plant one there could point it at a folder of theirs.
int openLockFolder(const QString &folder, bool ours)
{
    const QByteArray bytes = QFile::encodeName(folder);
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (ours) {
        QDir().mkpath(QFileInfo(folder).path());
        if (::mkdir(bytes.constData(), 0700) == 0)
            ::chmod(bytes.constData(), 0700);
        flags |= O_NOFOLLOW;
    }
    const int dfd = ::open(bytes.constData(), flags);
    if (dfd < 0)
        return -1;
    struct stat st;
    if (::fstat(dfd, &st) != 0 || !privateFolder(st)) {
        ::close(dfd);
        return -1;
    }
    return dfd;
}

}  // namespace

QString lockFilePath(const QString &runtimeDir, bool runtimeDirTrusted, const QString &cacheHome,
                     const QString &home, unsigned uid, const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return {};
    if (runtimeDirTrusted && runtimeDir.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(runtimeDir) + QLatin1Char('/') + name;
    QString cache = cacheHome;
    if (!cache.startsWith(QLatin1Char('/'))) {
        if (!home.startsWith(QLatin1Char('/')))
            return {};
        cache = QDir::cleanPath(home) + QStringLiteral("/.cache");
    }
    cache = QDir::cleanPath(cache);
    if (cache == QLatin1String("/"))
        cache.clear();
    return cache + QStringLiteral("/lumivane-") + QString::number(uid) + QLatin1Char('/') + name;
}

QString instanceLockPath()
{
    const QString runtime = runtimeDirFromEnvironment();
    return lockFilePath(runtime, runtimeDirTrusted(runtime), qEnvironmentVariable("XDG_CACHE_HOME"),
                        qEnvironmentVariable("HOME"), ::getuid(), QFile::decodeName(lockName()));
}

bool anotherInstanceRunning()
{
    if (g_lockFd >= 0)
        return false;
    const QString runtime = runtimeDirFromEnvironment();
    const bool inRuntime = runtimeDirTrusted(runtime);
    const QString path = instanceLockPath();
    if (path.isEmpty()) {
        qWarning("lumivane: no private folder for the one-copy lock; running without it");
        return false;
    }
    const QFileInfo info(path);
    const int dfd = openLockFolder(info.path(), !inRuntime);
    if (dfd < 0) {
        qWarning("lumivane: %s is not a private folder; running without the one-copy lock",
                 qPrintable(info.path()));
        return false;
    }
    // Close-on-exec: a program started from the show must not hold the lock
    // once the show has ended. No link is followed to the file.
    const int fd = ::openat(dfd, QFile::encodeName(info.fileName()).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(dfd);
    if (fd < 0) {
        qWarning("lumivane: cannot open %s; running without the one-copy lock", qPrintable(path));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        qWarning("lumivane: %s is not the user's own file; running without the one-copy lock", qPrintable(path));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        g_lockFd = fd;
        return false;
    }
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK;
}

void setInstanceLockName(const QByteArray &name)
{
    g_name = name;
}

QByteArray instanceLockName()
{
    return lockName();
}

void releaseInstanceLock()
{
    if (g_lockFd >= 0) {
        ::close(g_lockFd);
        g_lockFd = -1;
    }
}

}  // namespace platform
