#include "pictures/Lister.h"

#include "platform/DirectoryReader.h"
#include "platform/ErrorTable.h"

#include <QFile>
#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#include <cstring>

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
// Plain ASCII, by far the most common in names, is compared in place with
// its letters folded; from the first other unit on, `otherwise` decides.
// Units are UTF-16 in a QString, bytes in a name as the file system holds it:
// both are ASCII up to that point, so both orders agree.
template <typename Unit, typename Otherwise>
bool lessFolded(const Unit *a, size_t na, const Unit *b, size_t nb, Otherwise otherwise)
{
    const size_t n = std::min(na, nb);
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<std::make_unsigned_t<Unit>>(a[i]);
        auto cb = static_cast<std::make_unsigned_t<Unit>>(b[i]);
        if (ca >= 0x80 || cb >= 0x80)
            return otherwise();
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return ca < cb;
    }
    if (na != nb)
        return na < nb;
    return std::char_traits<Unit>::compare(a, b, n) < 0;  // same but for case: a fixed order all the same
}

// Ascending by name ignoring case.
bool lessIgnoringCase(const QString &a, const QString &b)
{
    return lessFolded(reinterpret_cast<const char16_t *>(a.utf16()), size_t(a.size()),
                      reinterpret_cast<const char16_t *>(b.utf16()), size_t(b.size()), [&] {
                          const int c = a.compare(b, Qt::CaseInsensitive);
                          return c != 0 ? c < 0 : a < b;
                      });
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

}  // namespace

bool isPictureFileName(const char *name, size_t length)
{
    return rawPictureName(name, length);
}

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

bool lessNativeName(std::string_view a, std::string_view b)
{
    // The same order as sortNames gives the names once decoded.
    return lessFolded(a.data(), a.size(), b.data(), b.size(), [&] {
        return lessIgnoringCase(QFile::decodeName(QByteArray(a.data(), qsizetype(a.size()))),
                                QFile::decodeName(QByteArray(b.data(), qsizetype(b.size()))));
    });
}

void setEntryTypesUnknownForTesting(bool unknown)
{
    platform::setEntryTypesUnknownForTesting(unknown);
}

Listing listDirectory(const QString &folder)
{
    Listing out;
    const platform::DirectoryEntries entries = platform::readDirectory(QFile::encodeName(folder).toStdString(),
                                                                       rawPictureName);
    if (!entries.ok) {
        out.error = entries.error;
        return out;
    }
    out.device = dev_t(entries.device);
    out.inode = ino_t(entries.inode);
    QString name;
    for (uint32_t at : entries.folders) {
        if (decodeEntryName(entries.name(at), strlen(entries.name(at)), name))
            out.folders.append(name);
    }
    for (uint32_t at : entries.files) {
        if (decodeEntryName(entries.name(at), strlen(entries.name(at)), name))
            out.pictures.append(name);
    }
    sortNames(out.folders);
    sortNames(out.pictures);
    out.ok = true;
    return out;
}

}  // namespace pictures
