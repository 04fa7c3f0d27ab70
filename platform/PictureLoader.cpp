#include "platform/PictureLoader.h"

#include "platform/BmpForQt.h"
#include "platform/ColourConvert.h"
#include "platform/ErrorTable.h"
#include "platform/GifDecoder.h"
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

// Scaled to the screen, laid over black and in the screen's colours.
LoadedPicture finished(QImage image, QSize natural, QSize target, PictureFormat format, const QByteArray &head,
                       QFile &file, double dpr)
{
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

    if (format == PictureFormat::Gif) {
        // The logical screen is the picture; its first frame is read with
        // giflib onto a canvas of that size, after the header has shown that
        // the load fits the budget.
        // A screen given as empty takes the first image's size.
        PictureHeader header = gifHeaderOf(head);
        if (header.stored.isEmpty())
            header.stored = header.frame;
        const QSize natural = header.stored;
        if (header.format == PictureFormat::Unknown || natural.isEmpty())
            return failure(ErrInvalidPicture);
        const QSize target = targetFor(natural);
        const LoadPlan plan = loadBudgetOf(header, target);
        if (!plan.fits())
            return failure(ErrOutOfMemory);
        if (cancel && cancel->load())
            return LoadedPicture{{}, {}, 0, true};
        // What the plan counted for the first image's area is the room for
        // a copy of an area that an image asks to be restored.
        const QSize frame = header.frame.isEmpty() ? natural : header.frame.boundedTo(natural);
        const qint64 frameArea = qint64(frame.width()) * frame.height() * 4;
        GifLoad gif = readGifFirstFrame(&file, natural, loadBudgetBytes() - plan.bytes + frameArea, cancel);
        if (gif.cancelled)
            return LoadedPicture{{}, {}, 0, true};
        if (gif.error != 0)
            return failure(gif.error);
        return finished(std::move(gif.image), natural, target, format, head, file, dpr);
    }

    // BMP through Qt's reader, given a header it reads right. A cut-off file
    // is read as if the rest of its pixels were there, and the part it does
    // not hold is made black; one without a single row has nothing to show.
    const BmpHeaderForQt known = bmpHeaderForQt(head);
    const BmpReach reach = bmpReachOf(head, &file, st.st_size);
    if (reach.nothing())
        return failure(ErrInvalidPicture);
    if (!file.seek(0))
        return failure(ErrInvalidPicture);
    const bool cut = reach.cut;
    SplicedDevice spliced(&file, known.header, known.resumeAt, cut ? reach.readLength : qint64(st.st_size));
    QIODevice *device = &file;
    if (!known.header.isEmpty() || cut) {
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

    PictureHeader header = bmpHeaderOf(known.header.isEmpty() ? head : known.header);
    if (header.format == PictureFormat::Unknown)
        return failure(ErrInvalidPicture);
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
    if (known.fromBitfieldsV3 && image.format() == QImage::Format_ARGB32 && !anyAlpha(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    if (cut && image.height() == reach.height) {
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        blackenMissing(image, reach);
    }
    return finished(std::move(image), natural, target, format, head, file, dpr);
}

}  // namespace platform
