#include "settings/Settings.h"

#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "settings/Module1.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace Settings {
namespace {

// Eight short values never come near this; a larger file is read only this
// far, so a stray huge file cannot exhaust memory.
constexpr qint64 kMaxSettingsBytes = 1 << 20;

std::string toBytes(const QString &s)
{
    return QFile::encodeName(s).toStdString();
}

QString fromBytes(const std::string &s)
{
    return QFile::decodeName(QByteArray::fromStdString(s));
}

// A save that was killed half-way leaves its temporary file; nothing else
// would ever remove it.
void clearLeftovers(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        if (isLeftoverSaveName(name) && platform::isOwnRegularFile(path))
            QFile::remove(path);
    }
}

// The bytes written over the file itself: for a file the user may write in
// a folder where a new file cannot be made or renamed. Not atomic, so it is
// the second choice. Returns why it failed, or nothing.
QString writeInPlace(const QString &path, const std::string &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly))
        return file.errorString();
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        return file.errorString();
    if (!file.flush() || ::fsync(file.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

// The new file is written beside the old one and renamed over it, so that a
// crash or a power cut leaves the old settings or the new ones, never
// neither. Returns why it failed, or nothing.
QString writeReplacing(const QString &path, const std::string &bytes)
{
    QSaveFile file(path);
    QString reason;
    bool renameRefused = false;
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
        renameRefused = !platform::userCanWriteFolder(QFileInfo(path).absolutePath());
    } else if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        reason = file.errorString();
        file.cancelWriting();
    } else if (!file.flush() || ::fsync(file.handle()) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
        renameRefused = file.error() == QFileDevice::RenameError;
    }
    // Only a refused rename falls back to writing in place: after a full
    // disk or a failed write, the old file is better left whole.
    if (!reason.isEmpty() && renameRefused && platform::userCanWriteFile(path))
        reason = writeInPlace(path, bytes);
    return reason;
}

}  // namespace

QString installBindir()
{
#ifdef LUMIVANE_INSTALL_BINDIR
    return QStringLiteral(LUMIVANE_INSTALL_BINDIR);
#else
    return QString();
#endif
}

QString settingsPath()
{
    // Decided once for a run: the file read at start-up is the file written
    // at the end, even if the folder's permissions change in between.
    static QString s_key;
    static QString s_path;
    SettingsPlaceFacts facts;
    facts.programFolder = platform::programFolder();
    facts.installBindir = installBindir();
    facts.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    facts.home = QDir::homePath();
    const QString key = facts.programFolder + QLatin1Char('\n') + facts.xdgConfigHome + QLatin1Char('\n') + facts.home;
    if (s_path.isEmpty() || key != s_key) {
        // The folder as the kernel names it, so that a link to the bin
        // folder still counts as the bin folder.
        const QString canonical = QFileInfo(facts.programFolder).canonicalFilePath();
        if (!canonical.isEmpty())
            facts.programFolder = canonical;
        const QString canonicalBindir = QFileInfo(facts.installBindir).canonicalFilePath();
        if (!canonicalBindir.isEmpty())
            facts.installBindir = canonicalBindir;
        facts.programFolderWritable = platform::userCanWriteFolder(facts.programFolder);
        s_key = key;
        s_path = settingsFilePath(facts);
    }
    return s_path;
}

LoadResult LoadSettings()
{
    using namespace Module1;
    const QByteArray path = QFile::encodeName(settingsPath());
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        if (RunCount < std::numeric_limits<int32_t>::max())
            ++RunCount;
        PicSeconds = 5;
        return LoadResult::FirstRun;
    }

    std::string bytes;
    if (fd >= 0) {
        char buf[65536];
        while (qint64(bytes.size()) < kMaxSettingsBytes) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            bytes.append(buf, size_t(n));
        }
        ::close(fd);
        if (qint64(bytes.size()) > kMaxSettingsBytes)
            bytes.resize(size_t(kMaxSettingsBytes));
    }

    settingsfile::Values v;
    v.NextPic = NextPic;
    v.RandomOrder = RandomOrder;
    v.SubFolders = SubFolders;
    v.ZoomPics = ZoomPics;
    v.PicSeconds = PicSeconds;
    v.PicFolder = toBytes(PicFolder);
    v.PicDrive = toBytes(PicDrive);
    v.RunCount = RunCount;
    settingsfile::parse(bytes, v);
    NextPic = v.NextPic;
    RandomOrder = v.RandomOrder;
    SubFolders = v.SubFolders;
    ZoomPics = v.ZoomPics;
    PicSeconds = v.PicSeconds;
    PicFolder = fromBytes(v.PicFolder);
    PicDrive = fromBytes(v.PicDrive);
    RunCount = v.RunCount;
    if (RunCount < std::numeric_limits<int32_t>::max())
        ++RunCount;
    return LoadResult::Loaded;
}

bool SaveSettings()
{
    using namespace Module1;
    settingsfile::Values v;
    v.NextPic = NextPic;
    v.RandomOrder = RandomOrder;
    v.SubFolders = SubFolders;
    v.ZoomPics = ZoomPics;
    v.PicSeconds = PicSeconds;
    v.PicFolder = toBytes(PicFolder);
    v.PicDrive = toBytes(PicDrive);
    v.RunCount = RunCount;
    const std::string bytes = settingsfile::format(v);

    const QString path = settingsPath();
    const QString folder = QFileInfo(path).absolutePath();
    QString reason;
    if (!platform::makePrivateFolders(folder)) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        clearLeftovers(folder);
        reason = writeReplacing(path, bytes);
    }
    if (reason.isEmpty())
        return true;
    platform::MsgBox(QStringLiteral("The settings could not be saved to %1: %2").arg(path, reason),
                     platform::MsgIcon::Exclamation);
    return false;
}

}  // namespace Settings
