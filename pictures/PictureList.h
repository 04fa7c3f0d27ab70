#pragma once
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The pictures of the show, in the order they are shown in folder order.
// A photo library may hold a million pictures: each folder is kept once and
// each name once, as the bytes the file system holds, and an entry is a
// small record that points at both. A path is made up when it is asked for.
// Entries can be added and taken out anywhere while the show runs.
namespace pictures {

class PictureList {
public:
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // The full path of entry i; empty for an index outside the list.
    QString path(int i) const;
    QString operator[](int i) const { return path(i); }
    // The same as the file system's bytes.
    std::string nativePath(int i) const;

    void clear();
    // One picture at the end (its folder is everything up to the last
    // separator).
    void append(const QString &path);
    // The pictures of one folder at the end, in the order given: `prefix`
    // is the folder with the separator that goes before each name, and
    // each offset points at a NUL-ended name in `names`.
    void appendFolder(std::string_view prefix, std::string_view names, const std::vector<uint32_t> &offsets);
    // One picture at position `at` (0 to size()), the others moving on.
    void insert(int at, const QString &path);
    // Entry `at` out, the entries after it moving up one.
    void remove(int at);
    // Entry `at` out, the last entry taking its place.
    void replaceByLast(int at);

    // The position of the entry with this path, -1 when there is none.
    int indexOf(const QString &path) const;
    int indexOf(std::string_view folderPrefix, std::string_view name) const;

    // Entry i's folder, with the separator that goes before the name, and
    // its name, as the file system's bytes (i must be in the list).
    std::string_view folderAt(int i) const { return m_folders[m_entries[size_t(i)].folder]; }
    std::string_view nameAt(int i) const { return nameOf(m_entries[size_t(i)]); }
    // One picture at position `at`, as its folder prefix and name.
    void insert(int at, std::string_view folderPrefix, std::string_view name);
    // Takes out every entry `out` says so of, in one pass, the others
    // keeping their order; returns the positions they had, ascending.
    template <typename Out> std::vector<int> removeWhere(Out out);

    // What the list holds in memory, in bytes.
    size_t memoryBytes() const;

private:
    struct Entry {
        uint32_t folder;  // index in m_folders
        uint32_t length;  // of the name
        uint32_t block;   // index in m_names
        uint32_t at;      // offset in that block
    };
    // The folder's index; `lookBack` looks for it among all of them (a
    // walk hands each folder once and need not).
    uint32_t folderOf(std::string_view prefix, bool lookBack);
    void appendName(std::string_view name, uint32_t folder);
    std::string_view nameOf(const Entry &e) const
    {
        return std::string_view(m_names[e.block]).substr(e.at, e.length);
    }

    std::vector<std::string> m_folders;  // each with its closing separator
    // The names, in blocks that are filled and never moved: a growing list
    // never holds two copies of them, nor much room it does not use.
    std::vector<std::string> m_names;
    std::vector<Entry> m_entries;
    // Name bytes of entries taken out: a show that runs for days while
    // pictures come and go gives them back now and then.
    size_t m_deadNameBytes = 0;
    void forget(const Entry &e);
    void compactNames();
};

template <typename Out> std::vector<int> PictureList::removeWhere(Out out)
{
    std::vector<int> removed;
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (out(std::string_view(m_folders[m_entries[i].folder]), nameOf(m_entries[i]))) {
            removed.push_back(int(i));
            forget(m_entries[i]);
        } else {
            m_entries[kept++] = m_entries[i];
        }
    }
    m_entries.resize(kept);
    compactNames();
    return removed;
}

}  // namespace pictures
