/*
 * Widgets of the folder chooser: a combo box of mounted volumes, a list of the current folder's
 * ancestors and subfolders, and a list of its picture files. Each one reads the disk at once
 * through pictures::listDirectory when it is given a path, and normalFolder first puts every path
 * in the same absolute, clean form. DriveList gets its volumes through the volumeSource function
 * pointer, which can be replaced and by default filters QStorageInfo's mounts. FolderList stores
 * each entry's full path under Qt::UserRole and its depth under kDepthRole. IndentDelegate reads
 * that depth to indent the entry, and activating an entry calls setPath with its stored path.
 */
#include "pictures/DirectoryLists.h"

#include "pictures/Lister.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// File systems that hold no files of the user's: kernel views and the like.
bool isPseudo(const QStorageInfo &v)
{
    // A volume whose file system type is in this list is left out, wherever it is mounted.
    static const QList<QByteArray> pseudo = {
        "proc", "sysfs", "devpts", "devtmpfs", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs",
        "pstore", "bpf", "configfs", "fusectl", "mqueue", "hugetlbfs", "autofs", "binfmt_misc", "efivarfs",
        "nsfs", "rpc_pipefs", "nfsd", "squashfs", "ramfs"};
    if (pseudo.contains(v.fileSystemType()))
        return true;
    const QString root = v.rootPath();
    // tmpfs is kept only when it is mounted elsewhere, such as /tmp; under /run, /dev or /sys it
    // is left out.
    if (v.fileSystemType() == "tmpfs"
        && (root.startsWith(QLatin1String("/run")) || root.startsWith(QLatin1String("/dev"))
            || root.startsWith(QLatin1String("/sys"))))
        return true;
    // Mount points under these trees are left out, whatever their type.
    return root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys/"))
        || root.startsWith(QLatin1String("/snap/"));
}

// Item data role for an entry's depth, set by FolderList::setPath and read by IndentDelegate; each
// level adds kIndentPixels, so depth 3 shifts the entry by 24 pixels.
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 8;

// Indents a folder entry, icon and all, by its depth below the root, so the
// way down from the root reads as a staircase.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted(option);
        // Shifting the whole cell rect moves the icon along with the text; at depth 2 the left
        // edge moves right by 16 pixels.
        shifted.rect.adjust(index.data(kDepthRole).toInt() * kIndentPixels, 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The hint widens by the same shift, so the indented text is not clipped.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(index.data(kDepthRole).toInt() * kIndentPixels, 0);
    }
};

}  // namespace

QString normalFolder(const QString &path)
{
    if (path.isEmpty())
        return path;
    // absolutePath resolves a relative path against the current directory, and cleanPath drops
    // '.', '..', doubled and trailing separators, so '/home/a/../b/' becomes '/home/b'.
    QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (clean.isEmpty())
        clean = QStringLiteral("/");
    return clean;
}

DriveList::DriveList(QWidget *parent) : QComboBox(parent)
{
    // The combo is filled before the signal is connected, so the first fill emits no driveChanged.
    refresh();
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::driveChanged);
}

void DriveList::refresh()
{
    // The selection is kept by its text because clear() drops the items; setDrive finds it again
    // by that text, or by the longest mount point that holds it.
    const QString selected = currentText();
    clear();
    for (const Volume &v : volumes())
        addItem(v.text, v.root);
    if (!selected.isEmpty())
        setDrive(selected);
}

QList<DriveList::Volume> DriveList::volumes()
{
    return volumeSource();
}

// Default source: valid, ready, non-pseudo volumes, one per mount point with the first seen kept.
// '/' is added when no mount reported it, and the list is sorted by root, which puts '/' first.
QList<DriveList::Volume> (*DriveList::volumeSource)() = [] {
    QList<Volume> out;
    bool haveRoot = false;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || isPseudo(v))
            continue;
        const QString root = v.rootPath();
        if (std::any_of(out.cbegin(), out.cend(), [&](const Volume &o) { return o.root == root; }))
            continue;
        const QString label = v.name();
        // The text is the root alone, or 'root [label]' when the volume has a label.
        out.append({root, label.isEmpty() ? root : QStringLiteral("%1 [%2]").arg(root, label)});
        haveRoot |= root == QLatin1String("/");
    }
    if (!haveRoot)
        out.prepend({QStringLiteral("/"), QStringLiteral("/")});
    std::sort(out.begin(), out.end(), [](const Volume &a, const Volume &b) { return a.root < b.root; });
    return out;
};

QString DriveList::drive() const
{
    return currentText();
}

QString DriveList::rootPath() const
{
    return currentData().toString();
}

void DriveList::setDrive(const QString &text)
{
    // A drive whose text matches exactly wins at once; otherwise the longest root that holds the
    // text wins. With roots '/' and '/home', the text '/home/me/pics' picks '/home'.
    int best = -1;
    int bestLen = -1;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i) == text) {
            best = i;
            break;
        }
        const QString root = itemData(i).toString();
        // '/' holds every text, and 'root ' followed by a space matches a 'root [label]' text even
        // when the label differs.
        const bool holds = text == root || root == QLatin1String("/")
                        || text.startsWith(root + QLatin1Char('/')) || text.startsWith(root + QLatin1Char(' '));
        if (holds && root.size() > bestLen) {
            best = i;
            bestLen = int(root.size());
        }
    }
    // When nothing holds the text, the selection is left as it was.
    if (best >= 0)
        setCurrentIndex(best);
}

FolderList::FolderList(QWidget *parent) : QListWidget(parent)
{
    // The delegate is parented to the list, which deletes it.
    setItemDelegate(new IndentDelegate(this));
    connect(this, &QListWidget::itemActivated, this, &FolderList::openItem);
}

QString FolderList::list(int i) const
{
    // Indices count the subfolders only, not the ancestor entries above them; an index out of
    // range gives an empty string.
    if (i < 0 || i >= m_subfolders.size())
        return QString();
    return pictures::childPath(m_path, m_subfolders.at(i));
}

bool FolderList::setPath(const QString &folder)
{
    const QString target = normalFolder(folder);
    // Nothing changes before this check, so a false return leaves the path, the subfolders and the
    // items as they were.
    if (target.isEmpty() || !QFileInfo(target).isDir())
        return false;
    const pictures::Listing listing = pictures::listDirectory(target);
    m_path = target;
    // A folder that exists but cannot be read still becomes the path, with no subfolders listed.
    m_subfolders = listing.ok ? listing.folders : QStringList();

    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The way down from the root, one step further indented each time.
    QStringList parts = m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString walked = QStringLiteral("/");
    int depth = 0;
    // The full path stored under Qt::UserRole is what openItem opens.
    auto addEntry = [&](const QString &text, const QString &full, const QIcon &icon, int indent) {
        auto *item = new QListWidgetItem(icon, text, this);
        item->setData(Qt::UserRole, full);
        item->setData(kDepthRole, indent);
        item->setToolTip(full);
        return item;
    };
    QListWidgetItem *current = addEntry(QStringLiteral("/"), walked, open, depth++);
    for (const QString &part : parts) {
        walked = pictures::childPath(walked, part);
        current = addEntry(part, walked, open, depth++);
    }
    for (const QString &name : m_subfolders)
        addEntry(name, pictures::childPath(m_path, name), closed, depth);
    setCurrentItem(current);
    emit pathChanged();
    return true;
}

void FolderList::openItem(QListWidgetItem *item)
{
    if (item)
        setPath(item->data(Qt::UserRole).toString());
}

void FolderList::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentItem()) {
        // Enter opens the folder here rather than pressing the dialog's
        // default button.
        openItem(currentItem());
        e->accept();
        return;
    }
    // Other keys keep the list's own navigation.
    QListWidget::keyPressEvent(e);
}

FileList::FileList(QWidget *parent) : QListWidget(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void FileList::setPath(const QString &folder)
{
    // Unlike FolderList::setPath this takes any path; a folder that cannot be read lists no files.
    m_path = normalFolder(folder);
    refresh();
}

void FileList::refresh()
{
    const pictures::Listing listing = pictures::listDirectory(m_path);
    m_names = listing.ok ? listing.pictures : QStringList();
    clear();
    addItems(m_names);
}
