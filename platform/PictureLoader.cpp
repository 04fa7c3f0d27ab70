#include "platform/PictureLoader.h"

#include "platform/ColourConvert.h"
#include "platform/ErrorTable.h"
#include "platform/JpegDecoder.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <limits>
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

// How much of an uncompressed BMP's pixels a file holds. A half-copied file
// keeps its first rows: the bottom of the picture, or its top when the rows
// are stored top down.
struct BmpRows {
    qint64 dataEnd = 0;   // where the pixels end by the header; 0 for other kinds
    int height = 0;
    int present = 0;      // whole rows in the file
    bool topDown = false;
    bool cut(qint64 fileSize) const { return dataEnd > fileSize; }
};

BmpRows bmpRowsOf(const QByteArray &head, qint64 fileSize)
{
    BmpRows r;
    if (head.size() < 34)
        return r;
    const auto *d = reinterpret_cast<const uchar *>(head.constData());
    const quint32 dataOffset = qFromLittleEndian<quint32>(d + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(d + 14);
    if (headerSize < 40)
        return r;
    const qint64 width = qFromLittleEndian<qint32>(d + 18);
    const qint64 signedHeight = qFromLittleEndian<qint32>(d + 22);
    const quint16 bpp = qFromLittleEndian<quint16>(d + 28);
    const quint32 compression = qFromLittleEndian<quint32>(d + 30);
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || width <= 0 || bpp == 0 || signedHeight == 0)
        return r;
    // In floating point: a made-up header must not overflow the arithmetic.
    const double rowBytes = std::floor((double(width) * bpp + 31) / 32) * 4;
    const double height = double(std::llabs(signedHeight));
    const double end = double(dataOffset) + rowBytes * height;
    r.dataEnd = end >= 9e18 ? std::numeric_limits<qint64>::max() : qint64(end);
    r.height = int(std::min(height, 2147483647.0));
    r.present = int(std::clamp(std::floor((double(fileSize) - dataOffset) / rowBytes), 0.0, double(r.height)));
    r.topDown = signedHeight < 0;
    return r;
}

// A BMP whose info header is the 56-byte kind (the 40-byte header with the
// red, green, blue and alpha masks inside it), as a kind Qt's reader takes:
// with bitfields the 108-byte header, which carries the same four masks, so
// that the alpha is kept; without them the 40-byte header. The rest of the
// file follows from behind the 56 bytes. Empty when the file is not of that
// kind.
QByteArray bmp56AsKnownHeader(const QByteArray &head)
{
    if (head.size() < 14 + 56)
        return {};
    const auto *d = reinterpret_cast<const uchar *>(head.constData());
    if (qFromLittleEndian<quint32>(d + 14) != 56)
        return {};
    const quint32 compression = qFromLittleEndian<quint32>(d + 30);
    if (compression != 0 && compression != 3)
        return {};
    const quint32 infoSize = compression == 3 ? 108 : 40;
    QByteArray out = head.left(14 + int(std::min<quint32>(infoSize, 56)));
    out.resize(14 + int(infoSize), '\0');
    auto *o = reinterpret_cast<uchar *>(out.data());
    const quint32 offset = qFromLittleEndian<quint32>(d + 10);
    const qint32 moved = qint32(infoSize) - 56;
    qToLittleEndian<quint32>(offset >= 14 + 56 ? quint32(qint32(offset) + moved) : offset, o + 10);
    qToLittleEndian<quint32>(infoSize, o + 14);
    if (infoSize == 108)
        qToLittleEndian<quint32>(0x73524742, o + 14 + 56);  // the colour space: sRGB
    return out;
}

// Whether a picture with an alpha channel has any pixel that is not wholly
// transparent. Writers of the 56-byte header that fill no alpha at all mean
// an opaque picture.
bool anyAlpha(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *px = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(px[x]) != 0)
                return true;
    }
    return false;
}

// A file read through a replaced beginning: `prefix`, then the file from
// `resumeAt` on, and zeros from its end up to `length` bytes of the file.
// Lets Qt's BMP reader see a header it knows, and a cut-off file whole,
// without the file being copied.
class SplicedDevice : public QIODevice {
public:
    SplicedDevice(QIODevice *file, QByteArray prefix, qint64 resumeAt, qint64 length)
        : m_file(file), m_prefix(std::move(prefix)), m_resume(resumeAt), m_length(length)
    {
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_prefix.size() + std::max<qint64>(0, m_length - m_resume); }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 at = pos();
        if (at < m_prefix.size()) {
            const qint64 n = std::min<qint64>(max, m_prefix.size() - at);
            std::memcpy(data, m_prefix.constData() + at, size_t(n));
            return n;
        }
        const qint64 from = m_resume + at - m_prefix.size();
        if (from >= m_length)
            return -1;
        max = std::min(max, m_length - from);
        if (from >= m_file->size()) {
            std::memset(data, 0, size_t(max));
            return max;
        }
        if (!m_file->seek(from))
            return -1;
        const qint64 n = m_file->read(data, max);
        return n <= 0 ? -1 : n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_file;
    QByteArray m_prefix;
    qint64 m_resume;
    qint64 m_length;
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

    // A cut-off BMP is read as if the rest of its pixels were there, and the
    // rows it does not hold are made black; one without a single row has
    // nothing to show.
    const BmpRows rows = format == PictureFormat::Bmp ? bmpRowsOf(head, st.st_size) : BmpRows();
    const bool cut = rows.cut(st.st_size);
    if (cut && rows.present == 0)
        return failure(ErrInvalidPicture);

    // Qt's readers for BMP and GIF, after the header has shown that the
    // load fits the budget.
    const QByteArray known = format == PictureFormat::Bmp ? bmp56AsKnownHeader(head) : QByteArray();
    const qint64 resumeAt = known.isEmpty() ? 0 : 14 + 56;
    SplicedDevice spliced(&file, known, resumeAt, cut ? rows.dataEnd : qint64(st.st_size));
    QIODevice *device = &file;
    if (!known.isEmpty() || cut) {
        spliced.open(QIODevice::ReadOnly);
        device = &spliced;
    }
    QImageReader reader(device, formatName(format));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);

    // A BMP stored top down says so with a negative height.
    QSize raw = reader.size();
    raw.setHeight(std::abs(raw.height()));
    if (!raw.isValid() || raw.isEmpty())
        return failure(ErrInvalidPicture);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize natural = turned ? raw.transposed() : raw;
    const QSize target = targetFor(natural);

    PictureHeader header = format == PictureFormat::Bmp ? bmpHeaderOf(known.isEmpty() ? head : known)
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
    // natural size; a cut-off picture is blackened at its natural size first.
    if (!cut && (target.width() < natural.width() || target.height() < natural.height()))
        reader.setScaledSize(turned ? target.transposed() : target);

    QImage image;
    if (!reader.read(&image) || image.isNull())
        return failure(ErrInvalidPicture);
    if (!known.isEmpty() && image.format() == QImage::Format_ARGB32 && !anyAlpha(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    if (cut && image.height() == rows.height) {
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const int missing = rows.height - rows.present;
        const int from = rows.topDown ? rows.present : 0;
        for (int y = from; y < from + missing; ++y) {
            auto *px = reinterpret_cast<QRgb *>(image.scanLine(y));
            std::fill(px, px + image.width(), qRgb(0, 0, 0));
        }
    }
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // Transparent parts show the black screen behind them; flattening now
        // keeps the paint at the switch a plain copy. Over black a pixel is
        // its premultiplied colour, so this is done in place: a picture kept
        // at its natural size (a sliver too thin to scale) is never held twice.
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            auto *px = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                px[x] |= 0xff000000u;
        }
        image.reinterpretAsFormat(QImage::Format_RGB32);
    } else if (image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    // From the colours the file names (if any) to the screen's.
    const ReadAt readAt = [&file](qint64 at, qint64 n) { return file.seek(at) ? file.read(n) : QByteArray(); };
    convertToScreen(image, format == PictureFormat::Bmp ? bmpColourProfile(head, readAt) : gifColourProfile(readAt),
                    screenProfile());
    image.setDevicePixelRatio(dpr);

    LoadedPicture result;
    result.image = image;
    result.natural = natural;
    return result;
}

}  // namespace platform
