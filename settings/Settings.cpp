#include "settings/Settings.h"

#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "settings/Module1.h"
#include "settings/SettingsFile.h"

#include <QFile>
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

}  // namespace

QString settingsPath()
{
    return platform::joinPath(platform::programFolder(), QStringLiteral("Lumivane.ini"));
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
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
    } else if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        reason = file.errorString();
        file.cancelWriting();
    } else if (!file.flush() || ::fsync(file.handle()) != 0) {
        // On the disk before it replaces the old file, so that a crash or a
        // power cut leaves the old settings or the new ones, never neither.
        reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
    } else if (!file.commit()) {
        reason = file.errorString();
    }
    if (reason.isEmpty())
        return true;
    platform::MsgBox(QStringLiteral("The settings could not be saved to %1: %2").arg(path, reason),
                     platform::MsgIcon::Exclamation);
    return false;
}

}  // namespace Settings
