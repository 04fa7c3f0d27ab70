#include "pictures/PictureList.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace pictures {

QString PictureList::path(int i) const
{
    if (i < 0 || i >= size())
        return QString();
    return QFile::decodeName(QByteArray::fromStdString(nativePath(i)));
}

std::string PictureList::nativePath(int i) const
{
    if (i < 0 || i >= size())
        return std::string();
    const Entry &e = m_entries[size_t(i)];
    std::string out = m_folders[e.folder];
    out.append(nameOf(e));
    return out;
}

void PictureList::clear()
{
    // The memory goes too: a new list may be far smaller.
    std::vector<std::string>().swap(m_folders);
    std::vector<std::string>().swap(m_names);
    std::vector<Entry>().swap(m_entries);
}

uint32_t PictureList::folderOf(std::string_view prefix)
{
    // Pictures come folder by folder: the folder of the last one is most
    // often the one wanted.
    if (!m_folders.empty() && m_folders.back() == prefix)
        return uint32_t(m_folders.size() - 1);
    m_folders.emplace_back(prefix);
    return uint32_t(m_folders.size() - 1);
}

void PictureList::appendName(std::string_view name, uint32_t folder)
{
    constexpr size_t kBlock = 1 << 20;
    if (m_names.empty() || m_names.back().size() + name.size() > m_names.back().capacity()) {
        m_names.emplace_back();
        m_names.back().reserve(std::max(kBlock, name.size()));
    }
    std::string &block = m_names.back();
    m_entries.push_back(Entry{folder, uint32_t(name.size()), uint32_t(m_names.size() - 1), uint32_t(block.size())});
    block.append(name);
}

void PictureList::append(const QString &path)
{
    insert(size(), path);
}

void PictureList::appendFolder(std::string_view prefix, std::string_view names, const std::vector<uint32_t> &offsets)
{
    if (offsets.empty())
        return;
    const uint32_t folder = folderOf(prefix);
    // No exact reserve here: the list grows folder by folder, and only the
    // vector's own doubling keeps that linear.
    for (uint32_t at : offsets)
        appendName(std::string_view(names.data() + at), folder);
}

void PictureList::insert(int at, const QString &path)
{
    if (at < 0 || at > size())
        return;
    const std::string native = QFile::encodeName(path).toStdString();
    const size_t cut = native.rfind('/') + 1;  // 0 when there is no separator
    const std::string_view whole(native);
    appendName(whole.substr(cut), folderOf(whole.substr(0, cut)));
    if (at < size() - 1) {
        const Entry added = m_entries.back();
        m_entries.pop_back();
        m_entries.insert(m_entries.begin() + at, added);
    }
}

void PictureList::remove(int at)
{
    if (at < 0 || at >= size())
        return;
    m_entries.erase(m_entries.begin() + at);
}

void PictureList::replaceByLast(int at)
{
    if (at < 0 || at >= size())
        return;
    m_entries[size_t(at)] = m_entries.back();
    m_entries.pop_back();
}

int PictureList::indexOf(const QString &path) const
{
    const std::string native = QFile::encodeName(path).toStdString();
    const size_t cut = native.rfind('/') + 1;
    const std::string_view whole(native);
    const std::string_view prefix = whole.substr(0, cut), name = whole.substr(cut);
    for (int i = 0; i < size(); ++i) {
        const Entry &e = m_entries[size_t(i)];
        if (nameOf(e) == name && m_folders[e.folder] == prefix)
            return i;
    }
    return -1;
}

size_t PictureList::memoryBytes() const
{
    size_t bytes = m_entries.capacity() * sizeof(Entry) + m_folders.capacity() * sizeof(std::string)
                 + m_names.capacity() * sizeof(std::string);
    for (const std::string &b : m_names)
        bytes += b.capacity() + 1;
    for (const std::string &f : m_folders)
        bytes += f.capacity() > 15 ? f.capacity() + 1 : 0;
    return bytes;
}

}  // namespace pictures
