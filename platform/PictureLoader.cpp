#include "platform/PictureLoader.h"

#include "platform/ErrorTable.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QByteArray formatName(PictureFormat f)
{
    switch (f) {
    case PictureFormat::Jpeg: return QByteArrayLiteral("jpeg");
    case PictureFormat::Bmp: return QByteArrayLiteral("bmp");
    case PictureFormat::Gif: return QByteArrayLiteral("gif");
    default: return {};
    }
}

LoadedPicture failure(int error)
{
    LoadedPicture p;
    p.error = error;
    return p;
}

// An uncompressed BMP must hold every row of pixels; a shorter file cannot
// be read, so it is refused before its (claimed) size is allocated.
bool bmpTooShort(const QByteArray &head, qint64 fileSize)
{
    if (head.size() < 34)
        return false;
    const auto *d = reinterpret_cast<const uchar *>(head.constData());
    const quint32 dataOffset = qFromLittleEndian<quint32>(d + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(d + 14);
    if (headerSize < 40)
        return false;
    const qint64 width = qFromLittleEndian<qint32>(d + 18);
    const qint64 height = std::llabs(qint64(qFromLittleEndian<qint32>(d + 22)));
    const quint16 bpp = qFromLittleEndian<quint16>(d + 28);
    const quint32 compression = qFromLittleEndian<quint32>(d + 30);
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || width <= 0 || bpp == 0)
        return false;
    // In floating point: a made-up header must not overflow the arithmetic.
    const double rowBytes = std::floor((double(width) * bpp + 31) / 32) * 4;
    return double(dataOffset) + rowBytes * double(height) > double(fileSize);
}

// The size the JPEG reader decodes at for a requested size: libjpeg scales
// by 1/2, 1/4 or 1/8 while it decodes, never below the request.
QSize jpegDecodeSize(QSize raw, QSize requested)
{
    int denom = 1;
    for (int d : {8, 4, 2}) {
        if (raw.width() / d >= requested.width() && raw.height() / d >= requested.height()) {
            denom = d;
            break;
        }
    }
    return QSize((raw.width() + denom - 1) / denom, (raw.height() + denom - 1) / denom);
}

}  // namespace

PictureFormat sniffPictureFormat(const QByteArray &head)
{
    if (head.size() >= 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF)
        return PictureFormat::Jpeg;
    if (head.startsWith("BM"))
        return PictureFormat::Bmp;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return PictureFormat::Gif;
    return PictureFormat::Unknown;
}

LoadedPicture loadPicture(const QString &path, const ShownSizeFn &shownSize, double dpr)
{
    if (path.isEmpty())
        return {};
    QImageReader::setAllocationLimit(kAllocationLimitMB);

    // Opened without blocking, so that a pipe under a picture's name cannot
    // hang the show, and checked to be a plain file before it is read.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failure(errorFromErrno(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(ErrPathFileAccess);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(ErrPathFileAccess);
    }

    const QByteArray head = file.peek(64);
    const PictureFormat format = sniffPictureFormat(head);
    if (format == PictureFormat::Unknown)
        return failure(ErrInvalidPicture);
    if (format == PictureFormat::Bmp && bmpTooShort(head, st.st_size))
        return failure(ErrInvalidPicture);

    QImageReader reader(&file, formatName(format));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);

    const QSize raw = reader.size();
    if (!raw.isValid() || raw.isEmpty())
        return failure(ErrInvalidPicture);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize natural = turned ? raw.transposed() : raw;

    // The size the picture will take on the screen, in device pixels.
    QSize target = natural;
    if (shownSize) {
        const QSizeF shown = shownSize(natural) * dpr;
        const QSize t(int(std::lround(shown.width())), int(std::lround(shown.height())));
        if (t.width() > 0 && t.height() > 0)
            target = t;
    }

    // Shrinking is done while decoding (JPEG scales in its decoder), an
    // enlargement after it, from the natural size.
    QSize decodeRaw = raw;
    if (target.width() < natural.width() || target.height() < natural.height()) {
        const QSize scaledRaw = turned ? target.transposed() : target;
        reader.setScaledSize(scaledRaw);
        if (format == PictureFormat::Jpeg)
            decodeRaw = jpegDecodeSize(raw, scaledRaw);
    }
    const double bytes = double(decodeRaw.width()) * double(decodeRaw.height()) * 4.0;
    if (bytes > double(kAllocationLimitMB) * 1024.0 * 1024.0)
        return failure(ErrOutOfMemory);

    QImage image;
    if (!reader.read(&image) || image.isNull())
        return failure(ErrInvalidPicture);
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // Transparent parts show the black screen behind them; flattening now
        // keeps the paint at the switch a plain copy.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::black);
        QPainter p(&flat);
        p.drawImage(0, 0, image);
        p.end();
        image = flat;
    } else if (image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    image.setDevicePixelRatio(dpr);

    LoadedPicture result;
    result.image = image;
    result.natural = natural;
    return result;
}

}  // namespace platform
