#include "pictures/Lister.h"

#include "platform/ErrorTable.h"

#include <QFile>
#include <algorithm>
#include <utility>
#include <vector>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictures {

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

namespace {

// Ascending by name ignoring case; names of plain ASCII, by far the most
// common, are compared in place without folding them into new strings.
bool lessIgnoringCase(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = pa[i].unicode();
        char16_t cb = pb[i].unicode();
        if (ca >= 0x80 || cb >= 0x80) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        }
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;  // same but for case: a fixed order all the same
}

}  // namespace

void sortNames(QStringList &names)
{
    std::sort(names.begin(), names.end(), lessIgnoringCase);
}

namespace {

// "*.jpg;*.jpeg;*.bmp;*.gif" on the raw name, so that the many other files
// of a folder cost no conversion at all.
bool rawPictureName(const char *name, size_t len)
{
    if (len >= 5 && name[len - 5] == '.' && char(name[len - 4] | 0x20) == 'j' && char(name[len - 3] | 0x20) == 'p'
        && char(name[len - 2] | 0x20) == 'e' && char(name[len - 1] | 0x20) == 'g')
        return true;
    if (len < 4 || name[len - 4] != '.')
        return false;
    const char a = char(name[len - 3] | 0x20), b = char(name[len - 2] | 0x20), c = char(name[len - 1] | 0x20);
    return (a == 'j' && b == 'p' && c == 'g') || (a == 'b' && b == 'm' && c == 'p') || (a == 'g' && b == 'i' && c == 'f');
}

// The name as the program's strings hold it; false when the locale's
// encoding cannot represent it (it could not be opened by that name).
bool decodeEntryName(const char *raw, size_t len, QString &name)
{
    bool ascii = true;
    for (size_t i = 0; i < len && ascii; ++i)
        ascii = static_cast<unsigned char>(raw[i]) < 0x80;
    if (ascii) {
        name = QString::fromLatin1(raw, qsizetype(len));
        return true;
    }
    const QByteArray bytes(raw, qsizetype(len));
    name = QFile::decodeName(bytes);
    return QFile::encodeName(name) == bytes;
}

}  // namespace

namespace {
bool g_entryTypesUnknown = false;
}

void setEntryTypesUnknownForTesting(bool unknown)
{
    g_entryTypesUnknown = unknown;
}

Listing listDirectory(const QString &folder)
{
    Listing out;
    const QByteArray native = QFile::encodeName(folder);
    DIR *dir = opendir(native.constData());
    if (!dir) {
        out.error = errno == ENOENT || errno == ENOTDIR ? platform::ErrPathNotFound
                                                        : platform::errorFromErrno(errno);
        return out;
    }
    struct stat self {};
    if (fstat(dirfd(dir), &self) == 0) {
        out.device = self.st_dev;
        out.inode = self.st_ino;
    }
    QString name;
    while (dirent *e = readdir(dir)) {
        const char *raw = e->d_name;
        if (raw[0] == '.')
            continue;
        const size_t len = strlen(raw);
        unsigned char type = g_entryTypesUnknown ? static_cast<unsigned char>(DT_UNKNOWN) : e->d_type;
        // Only folders and picture files are wanted: other names are passed
        // over before anything else is done with them.
        if (type == DT_REG && !rawPictureName(raw, len))
            continue;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(dirfd(dir), raw, &st, 0) != 0)
                continue;  // a broken link names nothing
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (decodeEntryName(raw, len, name))
                out.folders.append(name);
        } else if (type == DT_REG && rawPictureName(raw, len)) {
            if (decodeEntryName(raw, len, name))
                out.pictures.append(name);
        }
    }
    closedir(dir);
    sortNames(out.folders);
    sortNames(out.pictures);
    out.ok = true;
    return out;
}

}  // namespace pictures
