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

uint32_t PictureList::folderOf(std::string_view prefix, bool lookBack)
{
    // Pictures come folder by folder: the folder of the last one is most
    // often the one wanted. One that joins later looks for its folder, so
    // that a long show of pictures coming and going keeps each folder once.
    if (!m_folders.empty() && m_folders.back() == prefix)
        return uint32_t(m_folders.size() - 1);
    if (lookBack && m_folders.size() > 1) {
        for (size_t f = m_folders.size() - 1; f-- > 0;) {
            if (m_folders[f] == prefix)
                return uint32_t(f);
        }
    }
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
    const uint32_t folder = folderOf(prefix, false);
    // No exact reserve here: the list grows folder by folder, and only the
    // vector's own doubling keeps that linear.
    for (uint32_t at : offsets)
        appendName(std::string_view(names.data() + at), folder);
}

void PictureList::insert(int at, const QString &path)
{
    const std::string native = QFile::encodeName(path).toStdString();
    const size_t cut = native.rfind('/') + 1;  // 0 when there is no separator
    const std::string_view whole(native);
    insert(at, whole.substr(0, cut), whole.substr(cut));
}

void PictureList::insert(int at, std::string_view folderPrefix, std::string_view name)
{
    if (at < 0 || at > size())
        return;
    appendName(name, folderOf(folderPrefix, true));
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
    forget(m_entries[size_t(at)]);
    m_entries.erase(m_entries.begin() + at);
    compactNames();
}

void PictureList::replaceByLast(int at)
{
    if (at < 0 || at >= size())
        return;
    forget(m_entries[size_t(at)]);
    m_entries[size_t(at)] = m_entries.back();
    m_entries.pop_back();
    compactNames();
}

void PictureList::forget(const Entry &e)
{
    m_deadNameBytes += e.length;
}

void PictureList::compactNames()
{
    // Once the names taken out fill a block and outweigh the living ones,
    // the living ones are copied into fresh blocks: the waste stays below
    // half of what the names hold, and the copy is rare.
    constexpr size_t kBlock = 1 << 20;
    size_t held = 0;
    for (const std::string &b : m_names)
        held += b.size();
    if (m_deadNameBytes < kBlock || m_deadNameBytes * 2 < held)
        return;
    PictureList fresh;
    fresh.m_folders = m_folders;
    fresh.m_entries.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        fresh.appendName(nameOf(e), e.folder);
    m_names = std::move(fresh.m_names);
    m_entries = std::move(fresh.m_entries);
    m_deadNameBytes = 0;
}

int PictureList::indexOf(const QString &path) const
{
    const std::string native = QFile::encodeName(path).toStdString();
    const size_t cut = native.rfind('/') + 1;
    const std::string_view whole(native);
    return indexOf(whole.substr(0, cut), whole.substr(cut));
}

int PictureList::indexOf(std::string_view prefix, std::string_view name) const
{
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
