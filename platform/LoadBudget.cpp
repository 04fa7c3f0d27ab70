#include "platform/LoadBudget.h"

#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace platform {
namespace {

qint64 divUp(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

// 32-bit rows of a QImage of `bytesPerPixel`, as Qt lays them out.
qint64 imageBytes(QSize s, int bytesPerPixel)
{
    return divUp(qint64(std::max(0, s.width())) * bytesPerPixel, 4) * 4 * qint64(std::max(0, s.height()));
}

constexpr qint64 kSlack = qint64(2) << 20;  // small tables, line buffers, the reader itself

qint64 physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

std::atomic<qint64> g_chosenBudget{0};

}  // namespace

qint64 loadBudgetFor(qint64 physicalBytes)
{
    return std::clamp(physicalBytes / 16, kMinLoadBudget, kMaxLoadBudget);
}

qint64 loadBudgetBytes()
{
    static const qint64 machine = loadBudgetFor(physicalMemoryBytes());
    const qint64 chosen = g_chosenBudget.load(std::memory_order_relaxed);
    return chosen > 0 ? chosen : machine;
}

void setLoadBudgetBytes(qint64 bytes)
{
    g_chosenBudget.store(bytes, std::memory_order_relaxed);
    // Qt's readers (BMP, GIF) are held to the same figure.
    QImageReader::setAllocationLimit(int(loadBudgetBytes() >> 20));
}

int jpegScaleDenomFor(QSize stored, QSize target)
{
    for (int d : {8, 4, 2}) {
        if (stored.width() / d >= target.width() && stored.height() / d >= target.height())
            return d;
    }
    return 1;
}

LoadPlan loadBudgetOf(const PictureHeader &h, QSize target)
{
    LoadPlan plan;
    const QSize stored = h.stored;
    if (stored.width() <= 0 || stored.height() <= 0) {
        plan.bytes = kSlack;
        return plan;
    }
    if (target.width() <= 0 || target.height() <= 0)
        target = stored;
    // The shown picture is made twice at most: scaled, then turned upright
    // or flattened onto black.
    const qint64 shown = 2 * imageBytes(target, 4);

    switch (h.format) {
    case PictureFormat::Jpeg: {
        const int denom = jpegScaleDenomFor(stored, target);
        plan.jpegScaleDenom = denom;
        plan.decoded = QSize(int(divUp(stored.width(), denom)), int(divUp(stored.height(), denom)));
        const int comps = std::clamp(h.components, 1, 4);
        int maxH = 1, maxV = 1;
        for (int c = 0; c < comps; ++c) {
            maxH = std::max(maxH, h.sampling[size_t(c)].width());
            maxV = std::max(maxV, h.sampling[size_t(c)].height());
        }
        qint64 library = kSlack;
        if (h.wholeImageCoefficients) {
            // 64 coefficients of 2 bytes per 8 x 8 block of each component,
            // for the whole picture, padded to whole blocks and MCUs.
            for (int c = 0; c < comps; ++c) {
                const QSize f = h.sampling[size_t(c)].isValid() ? h.sampling[size_t(c)] : QSize(1, 1);
                const qint64 bw = divUp(divUp(qint64(stored.width()) * f.width(), maxH), 8) + f.width();
                const qint64 bh = divUp(divUp(qint64(stored.height()) * f.height(), maxV), 8) + f.height();
                library += bw * bh * 128;
            }
        }
        // Sample rows of each component for an MCU row and its context, and
        // the upsampler's rows, at the output width.
        library += qint64(plan.decoded.width() + 16) * comps * maxV * 8 * 4;
        plan.jpegLibraryBytes = library;
        plan.bytes = library + imageBytes(plan.decoded, 4) + shown;
        break;
    }
    case PictureFormat::Bmp: {
        plan.decoded = stored;
        // Up to 8 bits per pixel the reader decodes to one byte a pixel,
        // and scaling works on a 32-bit copy of it; deeper pictures decode
        // to 32 bits directly.
        const bool indexed = h.bitsPerPixel > 0 && h.bitsPerPixel <= 8;
        const qint64 decode = imageBytes(stored, indexed ? 1 : 4) + (indexed ? imageBytes(stored, 4) : 0);
        plan.bytes = kSlack + decode + shown + qint64(stored.width()) * 4;
        break;
    }
    case PictureFormat::Gif: {
        // The reader paints each frame, cut to the logical screen, on a
        // canvas of the screen's size, and may keep a copy of the frame's
        // area to restore.
        const QSize canvas = stored;
        const QSize frame = h.frame.isValid() && !h.frame.isEmpty() ? h.frame.boundedTo(canvas) : canvas;
        plan.decoded = stored;
        plan.bytes = kSlack + imageBytes(canvas, 4) + imageBytes(frame, 4) + shown;
        break;
    }
    case PictureFormat::Unknown:
        plan.bytes = kSlack;
        break;
    }
    return plan;
}

PictureHeader bmpHeaderOf(const QByteArray &head)
{
    PictureHeader h;
    if (head.size() < 26 || !head.startsWith("BM"))
        return h;
    const auto *d = reinterpret_cast<const uchar *>(head.constData());
    const quint32 infoSize = qFromLittleEndian<quint32>(d + 14);
    if (infoSize == 12) {
        // The old OS/2 header: 16-bit sizes.
        h.stored = QSize(qFromLittleEndian<quint16>(d + 18), qFromLittleEndian<quint16>(d + 20));
        h.bitsPerPixel = qFromLittleEndian<quint16>(d + 24);
    } else {
        if (head.size() < 34)
            return h;
        const qint64 w = std::llabs(qint64(qFromLittleEndian<qint32>(d + 18)));
        const qint64 ht = std::llabs(qint64(qFromLittleEndian<qint32>(d + 22)));
        // Larger than any QSize can hold: as large as it can say.
        h.stored = QSize(int(std::min<qint64>(w, 0x7fffffff)), int(std::min<qint64>(ht, 0x7fffffff)));
        h.bitsPerPixel = qFromLittleEndian<quint16>(d + 28);
        h.compression = qFromLittleEndian<quint32>(d + 30);
    }
    h.format = PictureFormat::Bmp;
    return h;
}

PictureHeader gifHeaderOf(const QByteArray &head)
{
    PictureHeader h;
    if (head.size() < 13 || !(head.startsWith("GIF87a") || head.startsWith("GIF89a")))
        return h;
    const auto *d = reinterpret_cast<const uchar *>(head.constData());
    h.format = PictureFormat::Gif;
    h.stored = QSize(qFromLittleEndian<quint16>(d + 6), qFromLittleEndian<quint16>(d + 8));
    qsizetype at = 13;
    if (d[10] & 0x80)
        at += 3 * (qsizetype(2) << (d[10] & 7));
    // Extensions (each a chain of sub-blocks) up to the first image.
    while (at < head.size()) {
        const uchar kind = d[at];
        if (kind == ',') {
            if (at + 9 <= head.size())
                h.frame = QSize(qFromLittleEndian<quint16>(d + at + 5), qFromLittleEndian<quint16>(d + at + 7));
            break;
        }
        if (kind != '!' || at + 2 >= head.size())
            break;
        at += 2;
        while (at < head.size() && d[at] != 0)
            at += 1 + d[at];
        at += 1;
    }
    return h;
}

}  // namespace platform
