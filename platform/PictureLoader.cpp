#include "platform/PictureLoader.h"

#include "platform/ErrorTable.h"
#include "platform/JpegDecoder.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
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

// A BMP whose info header is the 56-byte kind (the 40-byte header with the
// red, green, blue and alpha masks inside it), as the 40-byte kind Qt's
// reader takes: the header, then the three colour masks for bitfields, and
// the rest of the file from behind the 56 bytes. Empty when the file is not
// of that kind.
QByteArray bmp56AsBmp40(const QByteArray &head)
{
    if (head.size() < 14 + 56)
        return {};
    const auto *d = reinterpret_cast<const uchar *>(head.constData());
    if (qFromLittleEndian<quint32>(d + 14) != 56)
        return {};
    const quint32 compression = qFromLittleEndian<quint32>(d + 30);
    if (compression != 0 && compression != 3)
        return {};
    const quint32 kept = compression == 3 ? 12 : 0;  // the masks that stay
    QByteArray out = head.left(14 + 40 + int(kept));
    auto *o = reinterpret_cast<uchar *>(out.data());
    const quint32 offset = qFromLittleEndian<quint32>(d + 10);
    const quint32 dropped = 16 - kept;
    qToLittleEndian<quint32>(offset >= 14 + 56 ? offset - dropped : offset, o + 10);
    qToLittleEndian<quint32>(40, o + 14);
    return out;
}

// A file read through a replaced beginning: `prefix`, then the file from
// `resumeAt` on. Lets Qt's BMP reader see a header it knows without the
// file being copied.
class SplicedDevice : public QIODevice {
public:
    SplicedDevice(QIODevice *file, QByteArray prefix, qint64 resumeAt)
        : m_file(file), m_prefix(std::move(prefix)), m_resume(resumeAt)
    {
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_prefix.size() + std::max<qint64>(0, m_file->size() - m_resume); }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 at = pos();
        if (at < m_prefix.size()) {
            const qint64 n = std::min<qint64>(max, m_prefix.size() - at);
            std::memcpy(data, m_prefix.constData() + at, size_t(n));
            return n;
        }
        if (!m_file->seek(m_resume + at - m_prefix.size()))
            return -1;
        const qint64 n = m_file->read(data, max);
        return n == 0 ? -1 : n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_file;
    QByteArray m_prefix;
    qint64 m_resume;
};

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

LoadedPicture loadPicture(const QString &path, const ShownSizeFn &shownSize, double dpr,
                          const std::atomic<bool> *cancel)
{
    if (path.isEmpty())
        return {};
    // Qt's own ceiling on any one image its readers allocate is the load
    // budget, so that it holds inside the BMP and GIF readers too. Set once,
    // before the first load (loads run on the decoding thread).
    static const bool limited = [] {
        QImageReader::setAllocationLimit(int(loadBudgetBytes() >> 20));
        return true;
    }();
    Q_UNUSED(limited);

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

    // The size the picture will take on the screen, in device pixels.
    auto targetFor = [&](QSize natural) {
        if (!shownSize)
            return natural;
        const QSizeF shown = shownSize(natural) * dpr;
        const QSize t(int(std::lround(shown.width())), int(std::lround(shown.height())));
        return t.width() > 0 && t.height() > 0 ? t : natural;
    };

    const QByteArray head = file.peek(64 * 1024);
    const PictureFormat format = sniffPictureFormat(head);
    if (format == PictureFormat::Unknown)
        return failure(ErrInvalidPicture);

    if (format == PictureFormat::Jpeg) {
        // From the start: peeking has moved the descriptor on.
        if (::lseek(fd, 0, SEEK_SET) != 0)
            return failure(ErrInvalidPicture);
        JpegLoad j = loadJpeg(fd, targetFor, cancel);
        LoadedPicture result;
        result.cancelled = j.cancelled;
        result.error = j.cancelled ? 0 : j.error;
        if (result.error == 0 && !j.cancelled) {
            j.image.setDevicePixelRatio(dpr);
            result.image = std::move(j.image);
            result.natural = j.natural;
        }
        return result;
    }

    if (format == PictureFormat::Bmp && bmpTooShort(head, st.st_size))
        return failure(ErrInvalidPicture);

    // Qt's readers for BMP and GIF, after the header has shown that the
    // load fits the budget.
    const QByteArray bmp40 = format == PictureFormat::Bmp ? bmp56AsBmp40(head) : QByteArray();
    SplicedDevice spliced(&file, bmp40, 14 + 56);
    QIODevice *device = &file;
    if (!bmp40.isEmpty()) {
        spliced.open(QIODevice::ReadOnly);
        device = &spliced;
    }
    QImageReader reader(device, formatName(format));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);

    const QSize raw = reader.size();
    if (!raw.isValid() || raw.isEmpty())
        return failure(ErrInvalidPicture);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize natural = turned ? raw.transposed() : raw;
    const QSize target = targetFor(natural);

    PictureHeader header = format == PictureFormat::Bmp ? bmpHeaderOf(bmp40.isEmpty() ? head : bmp40)
                                                        : gifHeaderOf(head);
    if (header.format == PictureFormat::Unknown)
        return failure(ErrInvalidPicture);
    // The reader may report a frame's size rather than the whole canvas.
    header.stored = header.stored.expandedTo(raw);
    if (!loadBudgetOf(header, turned ? target.transposed() : target).fits())
        return failure(ErrOutOfMemory);
    if (cancel && cancel->load())
        return LoadedPicture{{}, {}, 0, true};

    // Shrinking is done by the reader, an enlargement after it, from the
    // natural size.
    if (target.width() < natural.width() || target.height() < natural.height())
        reader.setScaledSize(turned ? target.transposed() : target);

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
