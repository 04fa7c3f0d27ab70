#include "platform/Trash.h"

#include "platform/Fonts.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

ConfirmHook g_confirm;

// Memory file systems: whatever is trashed there is gone at the next boot.
constexpr unsigned long kTmpfsMagic = 0x01021994UL;
constexpr unsigned long kRamfsMagic = 0x858458f6UL;

QByteArray nameBytes(const QString &path)
{
    return QFile::encodeName(path);
}

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString joinPath(const QString &dir, const QString &name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

// The folder a path names, with every symbolic link in it resolved.
QString realFolder(const QString &dir)
{
    char buf[PATH_MAX];
    if (!::realpath(nameBytes(dir).constData(), buf))
        return {};
    return QFile::decodeName(QByteArray(buf));
}

// Where the file really is: its folder resolved, its own name kept (a link
// is trashed as the link, so the name itself is not resolved). Only plain
// files and links are taken; the show never trashes anything else.
bool locateFile(const QString &path, QString *full, struct stat *st, QString *why)
{
    if (path.isEmpty())
        return fail(why, QStringLiteral("no file named"));
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return fail(why, QStringLiteral("not a file name: %1").arg(path));
    if (::lstat(nameBytes(info.absoluteFilePath()).constData(), st) != 0)
        return fail(why, QStringLiteral("%1: %2").arg(path, errnoText(errno)));
    if (!S_ISREG(st->st_mode) && !S_ISLNK(st->st_mode))
        return fail(why, QStringLiteral("%1 is not a file").arg(path));
    const QString folder = realFolder(info.absolutePath());
    if (folder.isEmpty())
        return fail(why, QStringLiteral("%1: %2").arg(info.absolutePath(), errnoText(errno)));
    *full = joinPath(folder, name);
    return true;
}

// Makes a folder the user alone can enter, unless it is there already.
bool makePrivateDir(const QString &dir, QString *why)
{
    const QByteArray bytes = nameBytes(dir);
    struct stat st;
    if (::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    if (::mkdir(bytes.constData(), 0700) == 0) {
        // mkdir leaves out what the umask says; the trash wants exactly 0700.
        ::chmod(bytes.constData(), 0700);
        return true;
    }
    const int err = errno;
    // Someone else may have made it in the meantime.
    if (err == EEXIST && ::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    return fail(why, QStringLiteral("cannot make %1: %2").arg(dir, errnoText(err)));
}

// The same with every missing folder above it (a fresh home may not have
// .local/share yet); one step per folder in the path.
bool makePrivatePath(const QString &dir, QString *why)
{
    const QString clean = QDir::cleanPath(dir);
    for (qsizetype slash = clean.indexOf(QLatin1Char('/'), 1); slash > 0; slash = clean.indexOf(QLatin1Char('/'), slash + 1)) {
        if (!makePrivateDir(clean.left(slash), why))
            return false;
    }
    return makePrivateDir(clean, why);
}

// A folder of a trash on a mount: a real folder (no link someone else could
// point elsewhere) that belongs to the user, made 0700 when missing.
bool ownTrashFolder(const QString &dir, unsigned uid)
{
    const QByteArray bytes = nameBytes(dir);
    if (::mkdir(bytes.constData(), 0700) == 0)
        ::chmod(bytes.constData(), 0700);
    else if (errno != EEXIST)
        return false;
    struct stat st;
    return ::lstat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)
        && st.st_uid == uid;
}

QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.startsWith(QLatin1Char('/')))
        return home;
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return QFile::decodeName(QByteArray(pw->pw_dir));
    return {};
}

QString homeTrashDir()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!data.startsWith(QLatin1Char('/'))) {
        const QString home = homeFolder();
        if (home.isEmpty())
            return {};
        data = joinPath(home, QStringLiteral(".local/share"));
    }
    return joinPath(QDir::cleanPath(data), QStringLiteral("Trash"));
}

// The device a folder would be made on: that of its nearest existing folder.
bool deviceOfNearest(const QString &dir, dev_t *dev)
{
    QString at = dir;
    struct stat st;
    while (::stat(nameBytes(at).constData(), &st) != 0) {
        if (at == QLatin1String("/") || at.isEmpty())
            return false;
        at = QFileInfo(at).path();
    }
    *dev = st.st_dev;
    return true;
}

bool onMemoryFileSystem(const QString &path)
{
    struct statfs fs;
    if (::statfs(nameBytes(path).constData(), &fs) != 0)
        return false;
    const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xffffffffUL;
    return type == kTmpfsMagic || type == kRamfsMagic;
}

// RFC 2396 escaping: letters, digits, the marks - _ . ! ~ * ' ( ) and the
// folder separator stay, every other byte becomes %XX.
QByteArray escapedPath(const QString &path)
{
    return nameBytes(path).toPercentEncoding(QByteArray("/!*'()"));
}

QByteArray deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r alone need not look at TZ again; the date is local time.
    ::tzset();
    ::localtime_r(&now, &local);
    char buf[32];
    const size_t len = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return QByteArray(buf, int(len));
}

// "photo.jpg", "photo.2.jpg", "photo.3.jpg", ...; the number goes before
// the extension so the file manager still knows the file's type.
QString candidateName(const QString &name, int attempt)
{
    if (attempt <= 1)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QLatin1Char('.') + QString::number(attempt);
    return dot > 0 ? name.left(dot) + number + name.mid(dot) : name + number;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Renames without ever replacing what is at `to`: 0, or the errno.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
#endif
    // A hard link never replaces anything either; the old name goes after.
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) == 0)
            return 0;
        const int err = errno;
        ::unlink(to.constData());
        return err;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return errno;
    // File systems without hard links: look first, then rename.
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

bool askToRecycle(const QString &question)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app && !g_confirm)
        return false;
    // The show may have hidden the pointer; the question must be clickable.
    const bool blank = app && QApplication::overrideCursor()
                    && QApplication::overrideCursor()->shape() == Qt::BlankCursor;
    if (blank)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    bool yes = false;
    if (g_confirm) {
        yes = g_confirm(question);
    } else {
        QMessageBox box(QMessageBox::Question, kAppTitle, question, QMessageBox::Yes | QMessageBox::No,
                        messageOwner());
        // A stray Enter or Escape must not cost the user a picture.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        box.setFont(dialogFont());
        yes = box.exec() == QMessageBox::Yes;
    }
    if (blank)
        QApplication::restoreOverrideCursor();
    return yes;
}

}  // namespace

namespace trash {

QString mountTopDir(const QString &path)
{
    const QFileInfo info(path);
    QString at = realFolder(info.absolutePath());
    if (at.isEmpty())
        return {};
    struct stat st;
    if (::lstat(nameBytes(joinPath(at, info.fileName())).constData(), &st) != 0
        && ::stat(nameBytes(at).constData(), &st) != 0)
        return {};
    const dev_t dev = st.st_dev;
    while (at != QLatin1String("/")) {
        const QString up = QFileInfo(at).path();
        if (::stat(nameBytes(up).constData(), &st) != 0 || st.st_dev != dev)
            break;
        at = up;
    }
    return at;
}

QString mountTrashDir(const QString &topdir, unsigned uid)
{
    if (topdir.isEmpty())
        return {};
    const QString id = QString::number(uid);
    // A shared .Trash is trusted only as a real sticky folder: there nobody
    // can remove or swap another user's folder.
    const QString shared = joinPath(topdir, QStringLiteral(".Trash"));
    struct stat st;
    if (::lstat(nameBytes(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString mine = joinPath(shared, id);
        if (ownTrashFolder(mine, uid))
            return mine;
    }
    const QString own = joinPath(topdir, QStringLiteral(".Trash-") + id);
    if (ownTrashFolder(own, uid))
        return own;
    return {};
}

bool mountTrashAvailable(const QString &topdir, unsigned uid, QString *why)
{
    if (topdir.isEmpty())
        return fail(why, QStringLiteral("the mount's top folder cannot be reached"));
    const QString id = QString::number(uid);
    struct stat st;
    // A folder that is there must be the user's own real folder; one that
    // is missing must be one the user may make.
    const auto usable = [&](const QString &dir, const QString &parent) {
        if (::lstat(nameBytes(dir).constData(), &st) == 0)
            return S_ISDIR(st.st_mode) && st.st_uid == uid;
        return errno == ENOENT && ::access(nameBytes(parent).constData(), W_OK | X_OK) == 0;
    };
    const QString shared = joinPath(topdir, QStringLiteral(".Trash"));
    if (::lstat(nameBytes(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
        && usable(joinPath(shared, id), shared))
        return true;
    if (usable(joinPath(topdir, QStringLiteral(".Trash-") + id), topdir))
        return true;
    const int err = errno;
    return fail(why, QStringLiteral("The file system at %1 has no trash that can be used%2.")
                         .arg(QDir::toNativeSeparators(topdir),
                              err == EROFS   ? QStringLiteral(": it is read-only")
                              : err == EACCES ? QStringLiteral(": you may not write in its top folder")
                                              : QString()));
}

bool moveIntoTrashDir(const QString &path, const QString &trashDir, const QString &topdir,
                      QString *trashedPath, QString *infoPath, QString *why)
{
    QString full;
    struct stat st;
    if (!locateFile(path, &full, &st, why))
        return false;

    // Path= is where the file manager puts the file back: absolute for the
    // home trash, relative to the mount's top for a mount's own trash, as
    // the mount may be found elsewhere next time.
    QString recorded = full;
    if (!topdir.isEmpty()) {
        const QString top = realFolder(topdir);
        if (top.isEmpty())
            return fail(why, QStringLiteral("%1: %2").arg(topdir, errnoText(errno)));
        const QString prefix = joinPath(top, QString());
        if (!full.startsWith(prefix))
            return fail(why, QStringLiteral("%1 is not under %2").arg(full, top));
        recorded = full.mid(prefix.size());
    }

    const QString filesDir = joinPath(trashDir, QStringLiteral("files"));
    const QString infoDir = joinPath(trashDir, QStringLiteral("info"));
    if (!makePrivateDir(filesDir, why) || !makePrivateDir(infoDir, why))
        return false;

    const QByteArray content = QByteArray("[Trash Info]\nPath=") + escapedPath(recorded)
                             + "\nDeletionDate=" + deletionDate() + "\n";
    const QByteArray from = nameBytes(full);
    const QString name = QFileInfo(full).fileName();

    for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
        const QString trashName = candidateName(name, attempt);
        const QString info = joinPath(infoDir, trashName + QStringLiteral(".trashinfo"));
        const QString dest = joinPath(filesDir, trashName);
        const QByteArray infoBytes = nameBytes(info);
        const QByteArray destBytes = nameBytes(dest);

        // The .trashinfo comes first and exclusively: whoever creates it owns
        // the name, so two programs trashing at once never share one.
        const int fd = ::open(infoBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(why, QStringLiteral("cannot write %1: %2").arg(info, errnoText(errno)));
        }
        // A file left in files/ without its .trashinfo still is somebody's.
        struct stat there;
        if (::lstat(destBytes.constData(), &there) == 0) {
            ::close(fd);
            ::unlink(infoBytes.constData());
            continue;
        }
        const bool written = writeAll(fd, content);
        const int writeErr = errno;
        if (::close(fd) != 0 || !written) {
            const int err = written ? errno : writeErr;
            ::unlink(infoBytes.constData());
            return fail(why, QStringLiteral("cannot write %1: %2").arg(info, errnoText(err)));
        }

        const int err = renameNoReplace(from, destBytes);
        if (err == EEXIST || err == ENOTEMPTY) {
            ::unlink(infoBytes.constData());
            continue;
        }
        if (err != 0) {
            ::unlink(infoBytes.constData());
            return fail(why, QStringLiteral("cannot move %1 to %2: %3").arg(full, dest, errnoText(err)));
        }
        if (::lstat(destBytes.constData(), &there) != 0)
            return fail(why, QStringLiteral("%1 is not in the trash after the move").arg(full));
        if (trashedPath)
            *trashedPath = dest;
        if (infoPath)
            *infoPath = info;
        return true;
    }
    return fail(why, QStringLiteral("too many files named %1 in the trash").arg(name));
}

}  // namespace trash

void setConfirmHook(ConfirmHook hook)
{
    g_confirm = std::move(hook);
}

QString recycleQuestion(const QString &path)
{
    const QFileInfo info(path);
    return QStringLiteral("Are you sure you want to move '%1' to the trash?\nFolder: %2")
        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
}

namespace {

// Which trash takes the file at `full` (on device `dev`): the home trash
// for a file on its device, else the trash of the file's own mount. With
// `make` false nothing is made and only whether one can be had is told.
bool chooseTrash(const QString &full, dev_t dev, bool make, QString *trashDir, QString *topdir, QString *why)
{
    // The home trash takes whatever it can take by a rename, that is every
    // file on its own device.
    const QString home = homeTrashDir();
    dev_t homeDev = 0;
    if (!home.isEmpty() && deviceOfNearest(home, &homeDev) && homeDev == dev) {
        if (make && !makePrivatePath(home, why))
            return false;
        *trashDir = home;
        topdir->clear();
        return true;
    }
    // Anything else stays on its own mount: a copy to the home trash could
    // take long, fill the disk, and leave two half files on a failure.
    if (onMemoryFileSystem(QFileInfo(full).path()))
        return fail(why, QStringLiteral("%1 is on a file system in memory, which keeps no trash: what is moved "
                                        "there is lost when the computer stops.")
                             .arg(QDir::toNativeSeparators(QFileInfo(full).path())));
    *topdir = trash::mountTopDir(full);
    if (!make)
        return trash::mountTrashAvailable(*topdir, ::getuid(), why);
    *trashDir = trash::mountTrashDir(*topdir, ::getuid());
    if (trashDir->isEmpty())
        return fail(why, QStringLiteral("no trash can be had on the mount at %1").arg(*topdir));
    return true;
}

}  // namespace

bool moveToTrash(const QString &path, QString *trashedPath, QString *infoPath, QString *why)
{
    QString full;
    struct stat st;
    if (!locateFile(path, &full, &st, why))
        return false;
    QString trashDir;
    QString top;
    if (!chooseTrash(full, st.st_dev, true, &trashDir, &top, why))
        return false;
    return trash::moveIntoTrashDir(full, trashDir, top, trashedPath, infoPath, why);
}

RecycleResult RecycleFile(const QString &path, QString *why)
{
    // Whatever can be known before the question is told at once: asking
    // first and refusing after would waste the user's answer.
    QString full;
    struct stat st;
    QString trashDir;
    QString top;
    if (!locateFile(path, &full, &st, why) || !chooseTrash(full, st.st_dev, false, &trashDir, &top, why))
        return RecycleResult::Failed;
    if (!askToRecycle(recycleQuestion(path)))
        return RecycleResult::Declined;
    return moveToTrash(path, nullptr, nullptr, why) ? RecycleResult::Recycled : RecycleResult::Failed;
}

}  // namespace platform
