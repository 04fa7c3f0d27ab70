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
#include <limits>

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
    const QString unsynced = platform::syncToDisk(file);
    if (!unsynced.isEmpty())
        return unsynced;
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
    } else if (!(reason = platform::syncToDisk(file)).isEmpty()) {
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
    std::string bytes;
    // A file that is there but cannot be read counts as there: its fields
    // fail one by one, as far as its bytes do not reach.
    if (platform::readSmallFile(settingsPath(), kMaxSettingsBytes, bytes) == platform::ReadResult::Missing) {
        if (RunCount < std::numeric_limits<int32_t>::max())
            ++RunCount;
        PicSeconds = 5;
        return LoadResult::FirstRun;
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
        reason = platform::lastSystemError();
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
