#include "pictures/Lister.h"

#include "platform/ErrorTable.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictures {

bool isPictureName(const QString &name)
{
    if (name.size() < 4 || name.at(name.size() - 4) != QLatin1Char('.'))
        return false;
    const QStringView ext = QStringView(name).right(3);
    return ext.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0;
}

bool isRootFolder(const QString &folder)
{
    return folder == QLatin1String("/");
}

QString childPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

void sortNames(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

Listing listDirectory(const QString &folder)
{
    Listing out;
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        out.error = errno == ENOENT || errno == ENOTDIR ? platform::ErrPathNotFound
                                                        : platform::errorFromErrno(errno);
        return out;
    }
    struct stat self {};
    if (fstat(fd, &self) == 0) {
        out.device = self.st_dev;
        out.inode = self.st_ino;
    }
    DIR *dir = fdopendir(fd);
    if (!dir) {
        out.error = platform::errorFromErrno(errno);
        ::close(fd);
        return out;
    }
    while (dirent *e = readdir(dir)) {
        const char *raw = e->d_name;
        if (raw[0] == '.')
            continue;
        const QByteArray bytes(raw);
        const QString name = QFile::decodeName(bytes);
        if (QFile::encodeName(name) != bytes)
            continue;
        unsigned char type = e->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(dirfd(dir), raw, &st, 0) != 0)
                continue;  // a broken link names nothing
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR)
            out.folders.append(name);
        else if (type == DT_REG && isPictureName(name))
            out.pictures.append(name);
    }
    closedir(dir);
    sortNames(out.folders);
    sortNames(out.pictures);
    out.ok = true;
    return out;
}

}  // namespace pictures
