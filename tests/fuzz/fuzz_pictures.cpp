// Fuzz target for the picture loader: any bytes, read as a picture file for
// a 1024 x 768 screen, must load or fail with an error number without a
// crash, undefined behaviour, or an allocation beyond the load budget (the
// run's malloc and RSS limits are set at the budget).
#include "platform/ColourProfile.h"
#include "platform/LoadBudget.h"
#include "platform/PictureLoader.h"

#include <QCoreApplication>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {
int g_fd = -1;
QString g_path;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // An application object, as the program has, for Qt's BMP reader.
    static QCoreApplication app(*argc, *argv);
    // The smallest budget, whatever this machine's memory: the run's malloc
    // and RSS limits are set from it.
    platform::setLoadBudgetBytes(platform::kMinLoadBudget);
    g_fd = memfd_create("picture", 0);
    if (g_fd < 0)
        std::abort();
    g_path = QStringLiteral("/proc/self/fd/%1").arg(g_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (ftruncate(g_fd, 0) != 0 || pwrite(g_fd, data, size, 0) != ssize_t(size))
        std::abort();
    const platform::LoadedPicture p = platform::loadPicture(g_path, [](QSize n) {
        // Shrunk to fit 1024 x 768, as the show places a picture.
        const double k = std::min({1.0, 1024.0 / n.width(), 768.0 / n.height()});
        return QSizeF(n.width() * k, n.height() * k);
    });
    // Never more pixels than the screen, or than the picture itself (a
    // sliver too thin to scale is kept at its natural size).
    const qint64 pixels = qint64(p.image.width()) * p.image.height();
    if (pixels > std::max<qint64>(1024 * 768, qint64(p.natural.width()) * p.natural.height()))
        std::abort();
    if (p.error != 0 && !p.image.isNull())
        std::abort();

    // The colour profile readers on the same bytes, whatever the loader
    // made of them: none may read past the bytes or keep more than the
    // profile bound.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const platform::ReadAt readAt = [&](qint64 at, qint64 n) { return bytes.mid(at, n); };
    const QByteArray profiles[] = {platform::bmpColourProfile(bytes, readAt), platform::gifColourProfile(readAt)};
    for (const QByteArray &icc : profiles)
        if (icc.size() > platform::kMaxProfileBytes)
            std::abort();
    platform::exifSaysAdobeRgb(bytes);
    platform::IccChunks chunks;
    chunks.add(bytes);
    if (chunks.profile().size() > platform::kMaxProfileBytes)
        std::abort();
    return 0;
}
