/*
 * Builds large photo-library trees out of hard links, serves a folder slowly through the
 * lumivane_slowfs FUSE program, and times `find` over a tree. makePictureTree makes year, month
 * and day folders and links every file name to a few small originals kept beside the root;
 * removePictureTree deletes both with rm. SlowShare starts the daemon in the foreground as a child
 * process, polls /proc/self/mountinfo until the mount point appears, and unmount retries
 * fusermount3 before a lazy unmount and then ends the daemon. Every mount-table check compares a
 * path made by canonicalPathOf, so it matches the kernel's spelling. runFind is shared by both
 * find timings.
 */
#include "SlowShare.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace slowshare {

namespace {

QByteArray encodedImage(const QImage &img, const char *format)
{
    QByteArray bytes;
    // The image is encoded into memory through a QBuffer over the returned byte array.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter(&buf, format).write(img);
    return bytes;
}

QImage smallPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(40 + 12 * x, 90 + 10 * y, 160));
    return img;
}

// A 1 x 1 GIF89a: Qt reads GIF but cannot write it.
const QByteArray &tinyGif()
{
    // A function-local static, so the bytes are built on the first call and shared by every later
    // call.
    static const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");
    return gif;
}

// One kind of file in the tree: the bytes every link of it shares, and the
// original that the next links go to.
struct Kind {
    Kind(const char *e, const QByteArray &b) : ext(e), bytes(b) {}
    // Points at a string literal, which lives for the whole program.
    const char *ext;
    QByteArray bytes;
    std::string original;  // the current original's path
    int links = 0;         // links made to it so far
    int made = 0;          // originals made so far
};

bool writeWhole(const std::string &path, const QByteArray &bytes)
{
    // With O_EXCL the open fails when the file already exists, so an existing original is never
    // overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // Success needs a single write that took every byte, and a close that succeeded.
    return ::close(fd) == 0 && ok;
}

std::string errorText()
{
    // Reads errno when called, so it must come right after the failing call, before anything else
    // can change errno.
    return std::strerror(errno);
}

}  // namespace

PictureTree makePictureTree(const QString &root, long pictures, int dayFolders, int linksPerOriginal)
{
    PictureTree tree;
    // The originals folder is a sibling of the root, named after it with ".originals" added, so
    // walking the tree never finds them.
    tree.root = QDir::cleanPath(QDir(root).absolutePath());
    tree.originals = tree.root + QStringLiteral(".originals");
    // Bad counts return an error before anything is created.
    if (pictures < 0 || dayFolders < 1 || linksPerOriginal < 1) {
        tree.error = QStringLiteral("no tree of %1 pictures in %2 folders").arg(pictures).arg(dayFolders);
        return tree;
    }
    const std::string rootPath = QFile::encodeName(tree.root).toStdString();
    const std::string origPath = QFile::encodeName(tree.originals).toStdString();
    // mkdir fails when the root exists, which is the precondition. Because of short-circuiting,
    // the originals folder is not made when the root fails.
    if (::mkdir(rootPath.c_str(), 0755) != 0 || ::mkdir(origPath.c_str(), 0755) != 0) {
        tree.error = QStringLiteral("cannot create %1: %2").arg(tree.root, QString::fromStdString(errorText()));
        return tree;
    }

    // Mostly camera JPEGs (some with the upper-case extension cameras write),
    // a scanned BMP and a GIF now and then.
    std::vector<Kind> kinds = {
        {"jpg", encodedImage(smallPicture(16, 12), "jpeg")},
        {"JPG", {}},
        {"bmp", encodedImage(smallPicture(4, 3), "bmp")},
        {"gif", tinyGif()},
        {"db", QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + QByteArray(504, '\0')},
        {"ini", QByteArrayLiteral("[.ShellClassInfo]\r\nIconResource=C:\\Windows\\system32\\imageres.dll,-3\r\n")},
        {"xmp", QByteArrayLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n")},
    };
    // The upper-case kind reuses the JPEG bytes, but it is its own Kind, so its originals are
    // separate files such as "0.JPG".
    kinds[1].bytes = kinds[0].bytes;
    // These names index kinds in the order of its entries.
    enum { Jpg, JpgUpper, Bmp, Gif, ThumbsDb, DesktopIni, Sidecar };

    // Links `name` in the open folder `dirFd` to the current original of
    // `kind`, starting a new original when that one has had its share.
    auto link = [&](int dirFd, const char *name, Kind &kind) {
        // A new original is written when the kind has none yet or when its current one has reached
        // linksPerOriginal. At 50000, the 50001st link of a kind writes original 1.
        if (kind.original.empty() || kind.links >= linksPerOriginal) {
            kind.original = origPath + '/' + std::to_string(kind.made) + '.' + kind.ext;
            if (!writeWhole(kind.original, kind.bytes))
                return false;
            ++kind.made;
            kind.links = 0;
        }
        // The original's path is absolute and the new name is relative to the open day folder.
        if (::linkat(AT_FDCWD, kind.original.c_str(), dirFd, name, 0) != 0)
            return false;
        ++kind.links;
        return true;
    };

    // Days per month such that a tree of a few hundred folders spans some
    // years and a large one some decades, ending in 2025.
    const int days = std::min(28, std::max(1, int(std::ceil(dayFolders / 120.0))));
    // days = ceil(dayFolders / 120), kept between 1 and 28, so every day number is valid in every
    // month. For 2000 folders: 17 days, perYear 204, and ceil(2000/204) = 10 year folders.
    // firstYear steps back that many years from a fixed year.
    const int perYear = 12 * days;
    const int years = (dayFolders + perYear - 1) / perYear;
    const int firstYear = 2026 - years;

    char dir[PATH_MAX];
    char name[64];
    long made = 0;
    // For days 17, leaf 20 gives year offset 0, month 20/17+1 = 2 and day 20%17+1 = 4. Month never
    // passes 12 because (perYear-1)/days is 11.
    for (int leaf = 0; leaf < dayFolders; ++leaf) {
        const int year = firstYear + leaf / perYear;
        const int month = (leaf % perYear) / days + 1;
        const int day = leaf % days + 1;
        bool ok = true;
        // perYear is a multiple of days, so the start of a year is also the start of a month, and
        // the year folder is made before its month folder.
        if (leaf % perYear == 0) {
            std::snprintf(dir, sizeof dir, "%s/%04d", rootPath.c_str(), year);
            ok = ::mkdir(dir, 0755) == 0;
            ++tree.folders;
        }
        if (ok && leaf % days == 0) {
            std::snprintf(dir, sizeof dir, "%s/%04d/%02d", rootPath.c_str(), year, month);
            ok = ::mkdir(dir, 0755) == 0;
            ++tree.folders;
        }
        std::snprintf(dir, sizeof dir, "%s/%04d/%02d/%02d", rootPath.c_str(), year, month, day);
        ok = ok && ::mkdir(dir, 0755) == 0;
        // The day folder is opened once so that each link in it can be made relative to it.
        const int dirFd = ok ? ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        if (dirFd < 0) {
            tree.error = QStringLiteral("cannot create %1: %2")
                             .arg(QFile::decodeName(dir), QString::fromStdString(errorText()));
            return tree;
        }
        ++tree.folders;
        ++tree.dayFolders;
        // The first folders take one picture more, so the total comes out exact.
        const long here = pictures / dayFolders + (leaf < pictures % dayFolders ? 1 : 0);
        const long firstHere = made;
        for (long i = 0; ok && i < here; ++i, ++made) {
            // The choice uses the counter across the whole tree. In every 40 pictures there is 1
            // BMP (17), 1 GIF (29), 4 upper-case JPG (3, 13, 23, 33) and 34 jpg.
            const int kind = made % 40 == 17 ? Bmp : made % 40 == 29 ? Gif : made % 10 == 3 ? JpgUpper : Jpg;
            // The seven-digit number comes from the same counter, so every picture name is unique
            // across the tree.
            std::snprintf(name, sizeof name, "IMG_%07ld.%s", made, kinds[kind].ext);
            ok = link(dirFd, name, kinds[kind]);
        }
        if (ok) {
            // The sidecar takes the number of the folder's first picture. A folder with no
            // pictures still gets its three other files.
            std::snprintf(name, sizeof name, "IMG_%07ld.xmp", firstHere);
            ok = link(dirFd, "Thumbs.db", kinds[ThumbsDb]) && link(dirFd, "desktop.ini", kinds[DesktopIni])
                && link(dirFd, name, kinds[Sidecar]);
            if (ok)
                tree.otherFiles += 3;
        }
        // What was made stays on disk, and the counter so far is stored in pictures.
        if (!ok) {
            tree.error = QStringLiteral("cannot create a file in %1: %2")
                             .arg(QFile::decodeName(dir), QString::fromStdString(errorText()));
            ::close(dirFd);
            tree.pictures = made;
            return tree;
        }
        ::close(dirFd);
    }
    tree.pictures = made;
    return tree;
}

bool removePictureTree(const PictureTree &tree)
{
    // rm unlinks a million names several times faster than a walk in Qt.
    bool ok = true;
    for (const QString &path : {tree.root, tree.originals}) {
        // Empty or missing paths are skipped, so a tree that failed early can still be removed.
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        // rm runs before ok is tested, so the originals are removed even when removing the root
        // failed. "--" stops a path that starts with '-' from being read as an option.
        ok = QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), path}) == 0
            && ok;
    }
    return ok;
}

QString slowfsProgram()
{
    // The lumivane_slowfs program is looked for in the folder of the running program.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lumivane_slowfs");
}

QString fuseUnavailable(const QString &program)
{
    // The checks run in order and the first one that fails gives the reason. /dev/fuse is opened
    // only as a test and closed at once.
    if (!QFileInfo(program).isExecutable())
        return QStringLiteral("%1 is not built (it needs libfuse3-dev)").arg(program);
    if (QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty())
        return QStringLiteral("fusermount3 is missing (package fuse3)");
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("/dev/fuse cannot be opened: %1").arg(QString::fromStdString(errorText()));
    ::close(fd);
    return {};
}

namespace {

// The kernel writes a blank, tab, newline and backslash in a mount table
// path as an octal escape.
QByteArray unescapeMountPath(const QByteArray &field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // The escape is a backslash and three octal digits, so "\040" becomes a blank (32). A
        // backslash that starts no valid escape is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(c);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The path as the mount table writes it: absolute, with the links of its
// folder resolved (the mount point itself may be an unreachable mount).
QString canonicalPathOf(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    // Only the parent folder is resolved, because the mount point may be a dead mount. When the
    // parent cannot be resolved, the absolute path is used as it is.
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    return parent.isEmpty() ? info.absoluteFilePath() : QDir::cleanPath(parent + QLatin1Char('/') + info.fileName());
}

bool inMountTable(const QString &canonical)
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = QFile::encodeName(canonical);
    // Read whole: the table is made as it is read and is no regular file.
    const QByteArray table = f.readAll();
    // The fifth field of a mountinfo line is the mount point. The size check skips the empty part
    // after the last newline.
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && unescapeMountPath(fields[4]) == wanted)
            return true;
    }
    return false;
}

}  // namespace

bool isMountPoint(const QString &path)
{
    return inMountTable(canonicalPathOf(path));
}

SlowShare::SlowShare(const QString &source, const QString &mountPoint, long delayUs, bool entryTypes,
                     const QString &program)
    : mountPoint_(QDir::cleanPath(QDir(mountPoint).absolutePath()))
{
    // Each failure sets error_ and returns, which leaves mounted_ false.
    if (const QString why = fuseUnavailable(program); !why.isEmpty()) {
        error_ = why;
        return;
    }
    if (!QFileInfo(mountPoint_).isDir()) {
        if (!QDir().mkpath(mountPoint_)) {
            error_ = QStringLiteral("cannot create the mount point %1").arg(mountPoint_);
            return;
        }
        // Recorded so that unmount removes the folder again, and only a folder that was made here.
        madeMountPoint_ = true;
    }
    canonicalMountPoint_ = canonicalPathOf(mountPoint_);
    // An existing mount is refused before the daemon starts. With no daemon running and mounted_
    // false, unmount later leaves that mount alone.
    if (inMountTable(canonicalMountPoint_)) {
        error_ = QStringLiteral("%1 is already a mount point").arg(mountPoint_);
        return;
    }
    QStringList args{QStringLiteral("--delay-us"), QString::number(delayUs)};
    if (!entryTypes)
        args << QStringLiteral("--no-entry-types");
    // In the foreground, as our child: it ends when the share is unmounted,
    // and a share that cannot be unmounted can still be ended by its id.
    args << source << mountPoint_ << QStringLiteral("-f");
    // Merged channels let the daemon's messages reach the error text if it ends early.
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.start(program, args);
    if (!daemon_.waitForStarted(10000)) {
        error_ = QStringLiteral("%1 did not start: %2").arg(program, daemon_.errorString());
        return;
    }
    QElapsedTimer waited;
    waited.start();
    while (!inMountTable(canonicalMountPoint_)) {
        // Each pass waits up to 20 ms for the daemon to end, so the table is read again about
        // every 20 ms for up to 30 s.
        if (daemon_.waitForFinished(20) || daemon_.state() == QProcess::NotRunning) {
            error_ = QStringLiteral("%1 ended: %2")
                         .arg(QFileInfo(program).fileName(), QString::fromLocal8Bit(daemon_.readAll().trimmed()));
            return;
        }
        if (waited.elapsed() > 30000) {
            error_ = QStringLiteral("%1 did not mount %2 within 30 s").arg(QFileInfo(program).fileName(), mountPoint_);
            // The daemon is still running here, so unmount treats the share as ours and ends the
            // daemon.
            unmount();
            return;
        }
    }
    mounted_ = true;
}

SlowShare::~SlowShare()
{
    // After an earlier unmount that succeeded, this call only tries to remove a mount point that
    // was made here.
    unmount();
}

bool SlowShare::unmount()
{
    const QString fusermount = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
    // Only a mount of our own: a share refused over another one leaves that
    // one alone.
    const bool ours = mounted_ || daemon_.state() != QProcess::NotRunning;
    // Gone from the start when the share is not ours or no longer in the table.
    bool gone = !ours || !inMountTable(canonicalMountPoint_);
    // A walker that has just let go may still hold the share for a moment.
    for (int attempt = 0; !gone && attempt < 50; ++attempt) {
        QProcess::execute(fusermount, {QStringLiteral("-u"), QStringLiteral("-q"), mountPoint_});
        gone = !inMountTable(canonicalMountPoint_);
        if (!gone)
            QThread::msleep(100);
    }
    if (!gone) {
        // Still held: detached now, gone when the last user lets go.
        QProcess::execute(fusermount, {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint_});
        gone = !inMountTable(canonicalMountPoint_);
    }
    // The daemon should end once it is unmounted. After 10 s it gets SIGTERM, and SIGKILL 5 s
    // after that.
    if (daemon_.state() != QProcess::NotRunning && !daemon_.waitForFinished(10000)) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    // rmdir removes only an empty folder, and only when nothing is mounted on it any more.
    if (gone && madeMountPoint_ && QDir().rmdir(mountPoint_))
        madeMountPoint_ = false;
    mounted_ = mounted_ && !gone;
    return gone;
}

namespace {

FindResult runFind(const QString &root, const QStringList &tests, bool capture)
{
    FindResult r;
    QProcess find;
    // Without capture the output goes to the null device. With capture it comes through a pipe,
    // where it is counted and its start is kept.
    if (!capture)
        find.setStandardOutputFile(QProcess::nullDevice());
    QByteArray firstLine;
    long lines = 0;
    QElapsedTimer t;
    // The timer starts before the process does, so start-up time is included in ms.
    t.start();
    find.start(QStringLiteral("find"), QStringList{root} + tests);
    if (!find.waitForStarted(10000)) {
        r.error = QStringLiteral("find did not start: %1").arg(find.errorString());
        return r;
    }
    if (capture) {
        // Returns false once find has ended and no more output will arrive.
        while (find.waitForReadyRead(-1)) {
            const QByteArray chunk = find.readAllStandardOutput();
            lines += chunk.count('\n');
            // Each chunk adds at most 4096 bytes, and adding stops once the buffer holds 4096, so
            // it stays under 8192 bytes.
            if (firstLine.size() < 4096)
                firstLine += chunk.left(4096);
        }
    }
    find.waitForFinished(-1);
    r.ms = double(t.nsecsElapsed()) / 1e6;
    if (capture) {
        // Output still buffered when find ended, which the loop did not read.
        const QByteArray rest = find.readAllStandardOutput();
        lines += rest.count('\n');
        firstLine += rest.left(4096);
        r.files = lines;
        // With no newline in the kept bytes, indexOf gives -1 and left(-1) keeps the whole buffer.
        r.first = QFile::decodeName(firstLine.left(firstLine.indexOf('\n')));
    }
    // A non-zero exit, for example from a folder that cannot be read, sets error but keeps the
    // time.
    if (find.exitStatus() != QProcess::NormalExit || find.exitCode() != 0)
        r.error = QStringLiteral("find %1 failed: %2")
                      .arg(root, QString::fromLocal8Bit(find.readAllStandardError().trimmed().left(300)));
    return r;
}

}  // namespace

FindResult timeFind(const QString &root, bool countFiles)
{
    return runFind(root, {QStringLiteral("-type"), QStringLiteral("f")}, countFiles);
}

FindResult timeFindFirstPicture(const QString &root)
{
    // -quit stops find after it prints the first match, so ms is the time to the first picture.
    FindResult r = runFind(root,
                           {QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("("), QStringLiteral("-iname"),
                            QStringLiteral("*.jpg"), QStringLiteral("-o"), QStringLiteral("-iname"),
                            QStringLiteral("*.bmp"), QStringLiteral("-o"), QStringLiteral("-iname"),
                            QStringLiteral("*.gif"), QStringLiteral(")"), QStringLiteral("-print"),
                            QStringLiteral("-quit")},
                           true);
    // The count means nothing when the walk stops early, so files is reset to -1.
    r.files = -1;
    if (r.error.isEmpty() && r.first.isEmpty())
        r.error = QStringLiteral("find found no picture under %1").arg(root);
    return r;
}

}  // namespace slowshare
