#include "platform/BmpForQt.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform {
namespace {

// A BMP whose info header is the 56-byte kind (the 40-byte header with the
// red, green, blue and alpha masks inside it), as a kind Qt's reader takes:
// with bitfields the 108-byte header, which carries the same four masks, so
// that the alpha is kept; without them the 40-byte header. Empty when the
// file is not of that kind.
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

// Qt's reader scales a channel by 256 / (its largest value + 1), which is 0
// for a mask of more than 8 bits (the 11-11-10 layout): such a channel came
// out black. The mask's top 8 bits give the same colour to within the
// rounding of the bits below them.
quint32 atMost8Bits(quint32 mask)
{
    if (mask == 0)
        return mask;
    int low = 0;
    while (!(mask >> low & 1))
        ++low;
    int bits = 0;
    while (low + bits < 32 && (mask >> (low + bits) & 1))
        ++bits;
    if (bits <= 8 || (quint64(mask) >> (low + bits)) != 0)  // narrow enough, or not one run of bits
        return mask;
    return quint32(0xFF) << (low + bits - 8);
}

// Narrows the masks of a bitfields header in `header` (its info header of
// `infoSize` bytes starting at 14); false when none needed it.
bool narrowMasks(QByteArray &header, quint32 infoSize)
{
    auto *d = reinterpret_cast<uchar *>(header.data());
    const int count = infoSize >= 56 ? 4 : 3;  // the alpha mask from the 56-byte header on
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        uchar *at = d + 14 + 40 + i * 4;
        if (at + 4 > d + header.size())
            break;
        const quint32 mask = qFromLittleEndian<quint32>(at);
        const quint32 narrowed = atMost8Bits(mask);
        if (narrowed != mask) {
            qToLittleEndian<quint32>(narrowed, at);
            changed = true;
        }
    }
    return changed;
}

// The old OS/2 header with a colour table shorter than its depth can index
// (the table's length is only told by where the pixels start): Qt's reader
// takes the whole table and reads the pixels from the wrong place. Made a
// 40-byte header that names the entries there are.
BmpHeaderForQt os2WithShortTable(const QByteArray &head)
{
    const auto *d = reinterpret_cast<const uchar *>(head.constData());
    const quint16 bpp = qFromLittleEndian<quint16>(d + 24);
    if (bpp == 0 || bpp > 8)
        return {};
    const qint64 offset = qFromLittleEndian<quint32>(d + 10);
    const qint64 entries = std::min<qint64>((offset - 26) / 3, qint64(1) << bpp);
    if (entries <= 0 || entries == (qint64(1) << bpp) || head.size() < 26 + entries * 3)
        return {};
    QByteArray out = head.left(14);
    out.resize(14 + 40 + int(entries) * 4, '\0');
    auto *o = reinterpret_cast<uchar *>(out.data());
    qToLittleEndian<quint32>(quint32(out.size()), o + 10);
    qToLittleEndian<quint32>(40, o + 14);
    qToLittleEndian<qint32>(qFromLittleEndian<quint16>(d + 18), o + 18);
    qToLittleEndian<qint32>(qFromLittleEndian<quint16>(d + 20), o + 22);
    qToLittleEndian<quint16>(1, o + 26);
    qToLittleEndian<quint16>(bpp, o + 28);
    qToLittleEndian<quint32>(quint32(entries), o + 46);
    for (qint64 i = 0; i < entries; ++i)
        std::memcpy(o + 54 + i * 4, d + 26 + i * 3, 3);
    return {out, offset};
}

}  // namespace

BmpHeaderForQt bmpHeaderForQt(const QByteArray &head)
{
    if (head.size() < 26 || !head.startsWith("BM"))
        return {};
    const auto *d = reinterpret_cast<const uchar *>(head.constData());
    const quint32 infoSize = qFromLittleEndian<quint32>(d + 14);
    if (infoSize == 12)
        return os2WithShortTable(head);
    if (infoSize < 40 || head.size() < 54)
        return {};

    BmpHeaderForQt fix;
    QByteArray header = bmp56AsKnownHeader(head);
    bool changed = !header.isEmpty();
    quint32 size = infoSize;
    if (changed) {
        fix.resumeAt = 14 + 56;
        fix.fromBitfieldsV3 = qFromLittleEndian<quint32>(d + 30) == 3;
        size = qFromLittleEndian<quint32>(header.constData() + 14);
    } else {
        header = head.left(14 + int(std::min<quint32>(infoSize, 124)));
        fix.resumeAt = header.size();
    }
    const quint16 bpp = qFromLittleEndian<quint16>(d + 28);
    const quint32 compression = qFromLittleEndian<quint32>(d + 30);

    if (bpp >= 1 && bpp <= 8) {
        // A colour table shorter than the header names (or than the depth
        // can index, when it names none) ends where the pixels start: Qt's
        // reader would take the pixels' first bytes for the rest of the
        // table and read the pixels from behind them. Told the entries there
        // are, it makes an index past them black.
        const qint64 offset = qFromLittleEndian<quint32>(d + 10);
        const qint64 used = qFromLittleEndian<quint32>(d + 46);
        const qint64 full = qint64(1) << bpp;
        const qint64 named = used ? used : full;
        const qint64 room = offset >= 14 + qint64(infoSize) ? (offset - 14 - infoSize) / 4 : named;
        if (named <= full && room > 0 && room < named) {
            qToLittleEndian<quint32>(quint32(room), header.data() + 46);
            changed = true;
        }
    } else if ((bpp == 16 || bpp == 32) && compression == 3) {
        // The masks follow a 40-byte header, or are inside a longer one.
        if (size == 40 && fix.resumeAt == 14 + 40) {
            if (head.size() < 14 + 40 + 12)
                return {};
            header = head.left(14 + 40 + 12);
            fix.resumeAt = header.size();
        }
        changed = narrowMasks(header, size) || changed;
    }
    if (!changed)
        return {};
    fix.header = header;
    return fix;
}

BmpReach bmpReachOf(const QByteArray &head, QIODevice *file, qint64 fileSize)
{
    BmpReach r;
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
    if (width <= 0 || bpp == 0 || signedHeight == 0)
        return r;
    const double height = double(std::llabs(signedHeight));
    r.height = int(std::min(height, 2147483647.0));
    r.topDown = signedHeight < 0;

    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (uncompressed) {
        // In floating point: a made-up header must not overflow the arithmetic.
        const double rowBytes = std::floor((double(width) * bpp + 31) / 32) * 4;
        const double end = double(dataOffset) + rowBytes * height;
        r.readLength = end >= 9e18 ? std::numeric_limits<qint64>::max() : qint64(end);
        r.cut = r.readLength > fileSize;
        r.wholeRows =
            int(std::clamp(std::floor((double(fileSize) - dataOffset) / rowBytes), 0.0, double(r.height)));
        return r;
    }

    const bool rle8 = compression == 1 && bpp == 8, rle4 = compression == 2 && bpp == 4;
    if (!(rle8 || rle4) || !file || !file->seek(dataOffset))
        return r;
    // Follow the codes up to the end of the picture; a file that ends
    // before it is cut where its last whole code leaves off.
    QByteArray chunk;
    qint64 at = 0;  // in chunk
    auto byte = [&](int &out) {
        if (at >= chunk.size()) {
            chunk = file->read(64 * 1024);
            at = 0;
            if (chunk.isEmpty())
                return false;
        }
        out = uchar(chunk[at++]);
        return true;
    };
    auto skip = [&](qint64 n) {
        int b;
        while (n-- > 0)
            if (!byte(b))
                return false;
        return true;
    };
    qint64 x = 0, y = 0;
    for (;;) {
        if (y >= r.height)
            return r;  // every row is there
        int count, code;
        if (!byte(count) || !byte(code))
            break;
        if (count > 0) {
            x = std::min(x + count, width);
            continue;
        }
        if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            return r;  // the end of the picture
        } else if (code == 2) {
            int dx, dy;
            if (!byte(dx) || !byte(dy))
                break;
            x = std::min(x + dx, width);
            y += dy;
        } else {
            const qint64 bytes = rle8 ? code : (code + 1) / 2;
            if (!skip(bytes + (bytes & 1)))
                break;
            x = std::min(x + code, width);
        }
    }
    r.cut = true;
    // Zeros behind the end are ends of lines: Qt's reader runs out of rows
    // rather than out of file, which it takes for a broken one.
    r.readLength = fileSize + 2 * qint64(r.height) + 1024;
    r.wholeRows = int(std::min<qint64>(y, r.height));
    r.pixelsOfNextRow = y < r.height ? int(x) : 0;
    return r;
}

void blackenMissing(QImage &image, const BmpReach &reach)
{
    const int h = image.height();
    for (int stored = reach.wholeRows; stored < h; ++stored) {
        const int row = reach.topDown ? stored : h - 1 - stored;
        auto *px = reinterpret_cast<QRgb *>(image.scanLine(row));
        const int from = stored == reach.wholeRows ? std::min(reach.pixelsOfNextRow, image.width()) : 0;
        std::fill(px + from, px + image.width(), qRgb(0, 0, 0));
    }
}

SplicedDevice::SplicedDevice(QIODevice *file, QByteArray prefix, qint64 resumeAt, qint64 length)
    : m_file(file), m_prefix(std::move(prefix)), m_resume(resumeAt), m_length(length)
{
}

qint64 SplicedDevice::size() const
{
    return m_prefix.size() + std::max<qint64>(0, m_length - m_resume);
}

qint64 SplicedDevice::readData(char *data, qint64 max)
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

}  // namespace platform
