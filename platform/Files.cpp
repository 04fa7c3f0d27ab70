/*
 * Answers file-system questions for the running process and makes folders, syncs and reads small
 * files, all through POSIX calls on the native bytes of each path. Each function stands alone;
 * failures come back as false, a ReadResult or the strerror text, which lastSystemError reads from
 * errno, so it must be called straight after the failing call.
 */
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool userCanWriteFolder(const QString &folder)
{
    // Writing into a folder takes both the right to change it and the right
    // to pass through it.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

bool userCanWriteFile(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    // stat follows links, so a link to a writable regular file passes; a writable folder fails.
    return ::stat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.constData(), W_OK) == 0;
}

bool isOwnRegularFile(const QString &path)
{
    struct stat st {};
    // lstat does not follow a final link, so a link to one's own file fails.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
        && st.st_uid == ::geteuid();
}

bool makePrivateFolders(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    QStringList missing;
    QString at = clean;
    // Climbs to the nearest existing ancestor: for "/a/b/c" with only "/a" present, missing
    // becomes "/a/b", "/a/b/c", made parent first.
    while (!at.isEmpty() && !QFileInfo::exists(at)) {
        missing.prepend(at);
        const int slash = at.lastIndexOf(QLatin1Char('/'));
        at = slash > 0 ? at.left(slash) : QString();
    }
    for (const QString &dir : missing) {
        // EEXIST is accepted because another process may make the folder between the check and
        // mkdir.
        if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // Also false when the path exists but is not a folder.
    return QFileInfo(clean).isDir();
}

QString syncToDisk(QFileDevice &file)
{
    // flush moves Qt's buffer into the kernel; only then can fsync push it to disk.
    if (!file.flush() || ::fsync(file.handle()) != 0)
        return lastSystemError();
    return QString();
}

ReadResult readSmallFile(const QString &path, qint64 maxBytes, std::string &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps a FIFO with no writer from holding the open.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    char buf[65536];
    bool failed = false;
    // Appends to what `bytes` already holds. A whole 64 KiB read may overshoot: maxBytes 100000
    // reads 131072, trimmed below to 100000.
    while (qint64(bytes.size()) < maxBytes) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        bytes.append(buf, size_t(n));
    }
    ::close(fd);
    if (qint64(bytes.size()) > maxBytes)
        bytes.resize(size_t(maxBytes));
    return failed ? ReadResult::Failed : ReadResult::Read;
}

QString lastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace platform
