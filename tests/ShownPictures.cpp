#include "ShownPictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRect>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>
#include <functional>

extern "C" {
#include <jpeglib.h>
}

namespace shown {
namespace {

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255), kYellow = qRgb(255, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255), kBlack = qRgb(0, 0, 0);

void putLe32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b += char((v >> (8 * i)) & 0xFF);
}

// The rows of a picture as a BMP stores them: bottom row first unless top
// down, each padded to 4 bytes. `pixel` gives a palette index (8 bits) or
// an ARGB value (24 and 32 bits, stored as blue, green, red, alpha).
QByteArray bmpRows(QSize size, int bpp, bool topDown, const std::function<quint32(int x, int y)> &pixel)
{
    QByteArray out;
    for (int i = 0; i < size.height(); ++i) {
        const int y = topDown ? i : size.height() - 1 - i;
        QByteArray row;
        for (int x = 0; x < size.width(); ++x) {
            const quint32 v = pixel(x, y);
            if (bpp == 8) {
                row += char(v);
                continue;
            }
            row += char(qBlue(v));
            row += char(qGreen(v));
            row += char(qRed(v));
            if (bpp == 32)
                row += char(qAlpha(v));
        }
        while (row.size() % 4)
            row += '\0';
        out += row;
    }
    return out;
}

// A BMP file: the info header of `infoSize` bytes (40 or 56; a 56-byte one
// holds the red, green, blue and alpha masks), the palette, then `pixels`.
// A negative height stores the rows top down.
QByteArray bmpFile(QSize size, bool topDown, int bpp, quint32 compression, const QByteArray &pixels,
                   const QList<QRgb> &palette = {}, quint32 infoSize = 40)
{
    QByteArray info;
    putLe32(info, infoSize);
    putLe32(info, quint32(size.width()));
    putLe32(info, quint32(topDown ? -size.height() : size.height()));
    info += char(1);
    info += char(0);
    info += char(bpp);
    info += char(0);
    putLe32(info, compression);
    putLe32(info, quint32(pixels.size()));
    putLe32(info, 2835);
    putLe32(info, 2835);
    putLe32(info, quint32(palette.size()));
    putLe32(info, 0);
    if (infoSize >= 56) {
        putLe32(info, 0x00FF0000);
        putLe32(info, 0x0000FF00);
        putLe32(info, 0x000000FF);
        putLe32(info, 0xFF000000);
    }
    for (QRgb c : palette) {
        info += char(qBlue(c));
        info += char(qGreen(c));
        info += char(qRed(c));
        info += '\0';
    }
    QByteArray file("BM");
    const quint32 offset = 14 + quint32(info.size());
    putLe32(file, offset + quint32(pixels.size()));
    putLe32(file, 0);
    putLe32(file, offset);
    return file + info + pixels;
}

// Red above, blue below: which way up a picture came out shows at a glance.
quint32 redOverBlue(QSize size, int y)
{
    return y < size.height() / 2 ? kRed : kBlue;
}

// A JPEG's marker segments in order; for a start of scan, `data` is where
// its entropy-coded data begins and `end` where it ends.
struct Segment {
    uchar marker;
    int at;
    int data;
    int end;
};

std::vector<Segment> segmentsOf(const QByteArray &j)
{
    std::vector<Segment> out;
    const auto *d = reinterpret_cast<const uchar *>(j.constData());
    int i = 2;
    while (i + 4 <= j.size() && d[i] == 0xFF) {
        const uchar m = d[i + 1];
        if (m == 0xD9)
            break;
        const int data = i + 2 + ((d[i + 2] << 8) | d[i + 3]);
        int end = data;
        if (m == 0xDA) {
            // Up to the next marker that is not a stuffed byte or a restart.
            auto isMarker = [&](int at) {
                return d[at] == 0xFF && d[at + 1] != 0 && (d[at + 1] < 0xD0 || d[at + 1] > 0xD7);
            };
            while (end + 1 < j.size() && !isMarker(end))
                ++end;
        }
        out.push_back({m, i, data, end});
        i = end;
    }
    return out;
}

std::vector<Segment> scansOf(const QByteArray &j)
{
    std::vector<Segment> scans;
    for (const Segment &s : segmentsOf(j))
        if (s.marker == 0xDA)
            scans.push_back(s);
    return scans;
}

// Red quarter top left, green top right, blue bottom right, yellow bottom
// left.
QImage quarters(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    const int w = size.width(), h = size.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kYellow : kBlue));
    return img;
}

// A baseline JPEG with a restart marker after every row of blocks, as
// cameras write them; Qt's writer sets no restart interval.
QByteArray jpegWithRestarts(const QImage &img)
{
    const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.restart_in_rows = 1;
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < rgb.height(); ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(y));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray out(reinterpret_cast<const char *>(mem), int(memSize));
    std::free(mem);
    return out;
}

// The centres of an upright picture's quarters, clockwise from its top
// left, with the colours named.
std::vector<Probe> quarterProbes(QSize size, std::initializer_list<QRgb> clockwise)
{
    const int w = size.width(), h = size.height();
    const QPoint at[] = {{w / 4, h / 4}, {w * 3 / 4, h / 4}, {w * 3 / 4, h * 3 / 4}, {w / 4, h * 3 / 4}};
    std::vector<Probe> probes;
    int i = 0;
    for (QRgb c : clockwise)
        probes.push_back({at[i++], c, 40});
    return probes;
}

// EXIF type codes of the orientation tag.
enum ExifType : quint16 { Short = 3, Long = 4, SLong = 9 };

QByteArray withOrientation(const QByteArray &jpeg, bool bigEndian, ExifType type, quint32 value)
{
    auto u16 = [&](quint16 v) {
        return bigEndian ? QByteArray(1, char(v >> 8)) + char(v & 0xFF) : QByteArray(1, char(v & 0xFF)) + char(v >> 8);
    };
    auto u32 = [&](quint32 v) {
        return bigEndian ? u16(quint16(v >> 16)) + u16(quint16(v)) : u16(quint16(v)) + u16(quint16(v >> 16));
    };
    QByteArray body("Exif\0\0", 6);
    body += bigEndian ? "MM" : "II";
    body += u16(42) + u32(8) + u16(1);
    body += u16(0x0112) + u16(type) + u32(1);
    body += type == Short ? u16(quint16(value)) + QByteArray(2, '\0') : u32(value);
    body += u32(0);
    const int len = body.size() + 2;
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + char(len >> 8) + char(len & 0xFF) + body + jpeg.mid(2);
}

// A picture with enough detail that each of its scans is long enough to be
// cut part-way: a flat red strip down the left, then blocks white on their
// left half and black on their right (detail that only the scans after the
// first bring in), then blocks of many colours.
QImage stripAndBlocks(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const quint32 k = quint32((x / 8) * 7919 + (y / 8) * 104729) * 2654435761u;
            img.setPixel(x, y, x < 16 ? kRed
                               : x < 32 ? (x % 8 < 4 ? kWhite : kBlack)
                                        : qRgb(int(k >> 24), int((k >> 16) & 255), int((k >> 8) & 255)));
        }
    return img;
}

// The red strip at the top and the bottom, and, when later scans are in, the
// light and dark halves of a block.
std::vector<Probe> stripProbes(bool detail)
{
    std::vector<Probe> probes = {{{4, 4}, kRed, 24}, {{4, 124}, kRed, 24}};
    if (detail) {
        probes.push_back({{16, 100}, qRgb(224, 224, 224), 48});
        probes.push_back({{23, 100}, qRgb(32, 32, 32), 48});
    }
    return probes;
}

// A flat image of one palette index.
std::function<int(int, int)> flat(int index)
{
    return [index](int, int) { return index; };
}

}  // namespace

// Codes of 7 + 1 bits, one per byte: a clear code often enough that the
// code table never grows to need a ninth bit.
QByteArray gifFile(QSize screen, const QList<QRgb> &palette, int background, const std::vector<GifImage> &images,
                   bool loops, const QByteArray &icc)
{
    auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    auto blocks = [](const QByteArray &data) {
        QByteArray out;
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const QByteArray part = data.mid(i, 255);
            out += char(part.size());
            out += part;
        }
        return out + '\0';
    };
    QByteArray b("GIF89a");
    b += le16(screen.width()) + le16(screen.height());
    b += char(0xF6);  // a global table of 128 colours
    b += char(background);
    b += '\0';
    for (int i = 0; i < 128; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : kBlack;
        b += char(qRed(c));
        b += char(qGreen(c));
        b += char(qBlue(c));
    }
    if (loops)
        b += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0", 19);
    if (!icc.isEmpty())
        b += QByteArray("\x21\xFF\x0B", 3) + "ICCRGBG1012" + blocks(icc);
    for (const GifImage &img : images) {
        if (img.delay >= 0) {
            b += QByteArray("\x21\xF9\x04", 3);
            b += char((img.disposal << 2) | (img.transparent >= 0 ? 1 : 0));
            b += le16(img.delay);
            b += char(std::max(img.transparent, 0));
            b += '\0';
        }
        b += ',';
        b += le16(img.area.x()) + le16(img.area.y()) + le16(img.area.width()) + le16(img.area.height());
        b += char(img.interlaced ? 0x40 : 0);
        b += char(7);
        std::vector<int> order;  // the rows as stored
        const int h = img.area.height();
        if (img.interlaced) {
            for (int start : {0, 4, 2, 1})
                for (int y = start; y < h; y += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)
                    order.push_back(y);
        } else {
            for (int y = 0; y < h; ++y)
                order.push_back(y);
        }
        QByteArray codes;
        int n = 0;
        for (int y : order)
            for (int x = 0; x < img.area.width(); ++x) {
                if (n++ % 100 == 0)
                    codes += char(128);
                codes += char(img.index(x, y));
            }
        if (codes.isEmpty())
            codes += char(128);
        codes += char(129);
        b += blocks(codes);
    }
    b += ';';
    return b;
}

QByteArray jpegOf(const QImage &img, bool progressive, int quality)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setQuality(quality);
    w.setProgressiveScanWrite(progressive);
    w.write(img);
    return bytes;
}

std::vector<Fixture> fixtures()
{
    std::vector<Fixture> all;
    const QSize small(24, 16);
    const auto rowsRedOverBlue = [&](int bpp, bool topDown) {
        return bmpRows(small, bpp, topDown,
                       [&](int, int y) { return bpp == 8 ? (y < 8 ? 1u : 2u) : redOverBlue(small, y); });
    };
    const std::vector<Probe> redTopBlueBottom = {{{12, 2}, kRed, 0}, {{12, 13}, kBlue, 0}};
    const QList<QRgb> palette = {kWhite, kRed, kBlue, kBlack};

    // Top down: the header's height is negative.
    all.push_back({"bmp 24-bit top down", bmpFile(small, true, 24, 0, rowsRedOverBlue(24, true)), small,
                   redTopBlueBottom});
    all.push_back({"bmp 8-bit top down", bmpFile(small, true, 8, 0, rowsRedOverBlue(8, true), palette), small,
                   redTopBlueBottom});
    {
        // Each row one run of its colour, then the end of the line; the end of
        // the picture after the last.
        QByteArray rle;
        for (int y = 0; y < small.height(); ++y)
            rle += char(small.width()) + QByteArray(1, char(y < 8 ? 1 : 2)) + QByteArray("\0\0", 2);
        rle += QByteArray("\0\1", 2);
        all.push_back({"bmp rle8 top down", bmpFile(small, true, 8, 1, rle, palette), small, redTopBlueBottom});
    }

    // Cut off: the rows the file holds, black for the rest. A bottom-up file
    // holds the picture's bottom rows; 10.5 of 16 rows are left.
    const auto cutTo = [](const QByteArray &bmp, double rows, int rowBytes) {
        const int offset = qFromLittleEndian<quint32>(bmp.constData() + 10);
        return bmp.left(offset + int(rows * rowBytes));
    };
    all.push_back({"bmp 24-bit cut off", cutTo(bmpFile(small, false, 24, 0, rowsRedOverBlue(24, false)), 10.5, 72),
                   small,
                   {{{12, 5}, kBlack, 0}, {{12, 6}, kRed, 0}, {{12, 7}, kRed, 0}, {{12, 15}, kBlue, 0}}});
    all.push_back({"bmp 24-bit top down, cut off",
                   cutTo(bmpFile(small, true, 24, 0, rowsRedOverBlue(24, true)), 10.5, 72), small,
                   {{{12, 0}, kRed, 0}, {{12, 9}, kBlue, 0}, {{12, 10}, kBlack, 0}, {{12, 15}, kBlack, 0}}});
    // The palette's first colour is white: the missing rows are black all the same.
    all.push_back({"bmp 8-bit cut off",
                   cutTo(bmpFile(small, false, 8, 0, rowsRedOverBlue(8, false), palette), 10.5, 24),
                   small,
                   {{{12, 0}, kBlack, 0}, {{12, 5}, kBlack, 0}, {{12, 6}, kRed, 0}, {{12, 15}, kBlue, 0}}});

    // The 56-byte header with an alpha mask: laid over black. Columns of
    // half-transparent orange, opaque green, and wholly transparent white.
    const auto bands = [&](int x, int) -> quint32 {
        return x < 8 ? qRgba(200, 100, 50, 128) : x < 16 ? qRgba(10, 250, 90, 255) : qRgba(255, 255, 255, 0);
    };
    all.push_back({"bmp 56-byte header with alpha",
                   bmpFile(small, false, 32, 3, bmpRows(small, 32, false, bands), {}, 56),
                   small,
                   {{{3, 3}, qRgb(100, 50, 25), 1}, {{12, 3}, qRgb(10, 250, 90), 0}, {{20, 12}, kBlack, 0}}});
    // A writer that gives the mask but leaves every alpha 0 means it opaque.
    const auto noAlpha = [&](int, int y) { return redOverBlue(small, y) & 0x00FFFFFFu; };
    all.push_back({"bmp 56-byte header, alpha mask but no alpha",
                   bmpFile(small, false, 32, 3, bmpRows(small, 32, false, noAlpha), {}, 56), small, redTopBlueBottom});

    // Pixels that start a few bytes after the header, as writers that align
    // them leave them: read from where the header says, not from its end.
    const auto withGap = [](QByteArray bmp, int gap) {
        const quint32 offset = qFromLittleEndian<quint32>(bmp.constData() + 10);
        bmp.insert(int(offset), QByteArray(gap, '\x7f'));
        qToLittleEndian<quint32>(offset + quint32(gap), bmp.data() + 10);
        qToLittleEndian<quint32>(quint32(bmp.size()), bmp.data() + 2);
        return bmp;
    };
    all.push_back({"bmp 56-byte header, 24-bit, pixels after a gap",
                   withGap(bmpFile(small, false, 24, 0, rowsRedOverBlue(24, false), {}, 56), 6), small,
                   redTopBlueBottom});
    all.push_back({"bmp 56-byte header, 32-bit bitfields, pixels after a gap",
                   withGap(bmpFile(small, false, 32, 3, bmpRows(small, 32, false, noAlpha), {}, 56), 6), small,
                   redTopBlueBottom});

    // Bitfields of 11, 11 and 10 bits (after a 40-byte header): red and
    // blue at full strength, not black.
    {
        QByteArray bmp = bmpFile(small, false, 32, 3, bmpRows(small, 32, false, [&](int, int y) -> quint32 {
            const quint32 v = y < 8 ? 0xFFE00000u : 0x000003FFu;  // the top and the bottom, as stored
            return qRgba(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int(v >> 24));
        }));
        QByteArray masks;
        for (quint32 m : {0xFFE00000u, 0x001FFC00u, 0x000003FFu})
            putLe32(masks, m);
        bmp.insert(14 + 40, masks);
        qToLittleEndian<quint32>(14 + 40 + 12, bmp.data() + 10);
        qToLittleEndian<quint32>(quint32(bmp.size()), bmp.data() + 2);
        all.push_back({"bmp 32-bit bitfields 11-11-10", bmp, small, {{{12, 2}, kRed, 1}, {{12, 13}, kBlue, 1}}});
    }

    // Colour tables shorter than the depth can index: the pixels start
    // where the table ends, and an index past it is black. The old OS/2
    // header (3 bytes an entry), whose table's length only the pixels'
    // place tells, and the 40-byte header that names no count.
    const auto shortTable = [&](int x, int y) { return x >= 20 ? 7u : y < 8 ? 1u : 2u; };
    const std::vector<Probe> shortTableProbes = {{{6, 2}, kRed, 0}, {{6, 13}, kBlue, 0}, {{22, 3}, kBlack, 0}};
    {
        QByteArray os2("BM");
        const QByteArray pixels = bmpRows(small, 8, false, shortTable);
        const quint32 offset = 14 + 12 + 3 * 3;
        putLe32(os2, offset + quint32(pixels.size()));
        putLe32(os2, 0);
        putLe32(os2, offset);
        putLe32(os2, 12);
        os2 += char(small.width()) + QByteArray(1, '\0') + char(small.height()) + QByteArray(1, '\0');
        os2 += QByteArray("\x01\0\x08\0", 4);
        for (QRgb c : {kWhite, kRed, kBlue})
            os2 += QByteArray(1, char(qBlue(c))) + char(qGreen(c)) + char(qRed(c));
        all.push_back({"bmp OS/2 header, colour table of 3 for 8 bits", os2 + pixels, small, shortTableProbes});
    }
    {
        QByteArray v3 = bmpFile(small, false, 8, 0, bmpRows(small, 8, false, shortTable), {kWhite, kRed, kBlue});
        qToLittleEndian<quint32>(0, v3.data() + 46);  // no count: the depth's 256 would be read
        all.push_back({"bmp colour table of 3 for 8 bits, no count", v3, small, shortTableProbes});
    }

    // Run-length coded and cut off: the rows the file holds (the bottom of
    // the picture), black above them, as for an uncompressed file; the
    // colour table's first entry is white.
    {
        QByteArray runs, literal;
        for (int stored = 0; stored < small.height(); ++stored) {
            const char index = stored < 8 ? 2 : 1;  // blue at the bottom
            runs += char(small.width()) + QByteArray(1, index) + QByteArray("\0\0", 2);
            literal += QByteArray(1, '\0') + char(small.width()) + QByteArray(small.width(), index) + QByteArray("\0\0", 2);
        }
        runs += QByteArray("\0\1", 2);
        const std::vector<Probe> tenRows = {{{12, 2}, kBlack, 0}, {{12, 5}, kBlack, 0}, {{12, 6}, kRed, 0},
                                            {{12, 13}, kBlue, 0}};
        const QList<QRgb> whiteFirst = {kWhite, kRed, kBlue};
        all.push_back({"bmp rle8 cut off", bmpFile(small, false, 8, 1, runs.left(10 * 4 + 1), whiteFirst), small,
                       tenRows});
        // Cut inside a row's literal pixels: that row is lost with them.
        all.push_back({"bmp rle8 cut off in a literal run",
                       bmpFile(small, false, 8, 1, literal.left(10 * 28 + 2 + 12), whiteFirst), small,
                       {{{12, 2}, kBlack, 0}, {{12, 5}, kBlack, 0}, {{12, 6}, kRed, 0}, {{12, 13}, kBlue, 0}}});
        QByteArray runs4;
        for (int stored = 0; stored < small.height(); ++stored)
            runs4 += char(small.width()) + QByteArray(1, stored < 8 ? '\x22' : '\x11') + QByteArray("\0\0", 2);
        all.push_back({"bmp rle4 cut off", bmpFile(small, false, 4, 2, runs4.left(10 * 4 + 1), whiteFirst), small,
                       tenRows});
    }

    // GIF: the first frame is every image up to the first with a delay,
    // each cut to the logical screen; where no image drew, the screen is
    // transparent, so black, whatever the background colour says.
    {
        const QList<QRgb> colours = {kWhite, kRed, kGreen, kBlue, kYellow};
        const QSize screen(24, 16);
        all.push_back({"gif four images without delays make one picture",
                       gifFile(screen, colours, 0,
                               {{QRect(0, 0, 12, 8), flat(1)}, {QRect(12, 0, 12, 8), flat(2)},
                                {QRect(12, 8, 12, 8), flat(3)}, {QRect(0, 8, 12, 8), flat(4)}}),
                       screen, quarterProbes(screen, {kRed, kGreen, kBlue, kYellow})});
        all.push_back({"gif image inside a white-background screen",
                       gifFile(screen, colours, 0, {{QRect(4, 4, 8, 8), flat(1)}}), screen,
                       {{{6, 6}, kRed, 0}, {{20, 12}, kBlack, 0}, {{1, 1}, kBlack, 0}}});
        all.push_back({"gif image of no pixels", gifFile(screen, colours, 0, {{QRect(0, 0, 0, 0), flat(1)}}), screen,
                       {{{12, 8}, kBlack, 0}}});
        // The same as the last thing in the file, which ends in the image's
        // descriptor (its colour table said but not there), as the GIF test
        // suite has it.
        {
            QByteArray cut = gifFile(screen, colours, 0, {});
            cut.chop(1);
            cut += QByteArray(",\0\0\0\0\0\0\0\0\x80;", 11);
            all.push_back({"gif image of no pixels ends the file", cut, screen, {{{12, 8}, kBlack, 0}}});
        }
        // A colour table of 4 where an image's codes reach further: an
        // index past the table is opaque black, over the red image below.
        {
            QByteArray four = gifFile(screen, colours, 0,
                                      {{QRect(0, 0, 24, 16), flat(1)},
                                       {QRect(0, 0, 24, 16), [](int x, int) { return x < 12 ? 1 : 9; }}});
            four[10] = char(0xF1);
            four.remove(13 + 4 * 3, (128 - 4) * 3);
            all.push_back({"gif index past its colour table", four, screen, {{{4, 8}, kRed, 0}, {{20, 8}, kBlack, 0}}});
        }
        // Only the first image is shown for a while; the second comes later.
        all.push_back({"gif a delay ends the first frame",
                       gifFile(screen, colours, 0,
                               {{QRect(0, 0, 24, 16), flat(1), 50}, {QRect(0, 0, 24, 16), flat(3), 50}}),
                       screen, {{{12, 8}, kRed, 0}}});
        // A file that declares itself an animation but has no delay at all
        // is played image by image: its first image is its first frame.
        all.push_back({"gif animation without delays",
                       gifFile(screen, colours, 0, {{QRect(0, 0, 24, 16), flat(1)}, {QRect(0, 0, 24, 16), flat(3)}},
                               true),
                       screen, {{{12, 8}, kRed, 0}}});
        // Within the first frame each image leaves as it asks: cleared to
        // transparent, or the screen before it put back; a transparent
        // index lets the image below show.
        all.push_back({"gif disposal within the first frame",
                       gifFile(screen, colours, 0,
                               {{QRect(0, 0, 12, 16), flat(1), 0, 2},      // red, then cleared
                                {QRect(12, 0, 12, 16), flat(2), 0, 1},     // green, kept
                                {QRect(12, 0, 6, 8), flat(3), 0, 3},       // blue, then the green put back
                                {QRect(0, 8, 24, 8), [](int x, int) { return x < 12 ? 4 : 9; }, 50, 0, 9}}),
                       screen,
                       {{{4, 2}, kBlack, 0}, {{14, 2}, kGreen, 0}, {{4, 12}, kYellow, 0}, {{20, 12}, kGreen, 0}}});
        all.push_back({"gif interlaced",
                       gifFile(screen, colours, 0,
                               {{QRect(0, 0, 24, 16), [](int, int y) { return y < 8 ? 1 : 3; }, -1, 0, -1, true}}),
                       screen, {{{12, 1}, kRed, 0}, {{12, 7}, kRed, 0}, {{12, 8}, kBlue, 0}, {{12, 15}, kBlue, 0}}});
    }

    // EXIF orientation written as a LONG or a signed LONG.
    const QSize stored(48, 32), turned(32, 48);
    const QByteArray plain = jpegOf(quarters(stored), false);
    all.push_back({"jpeg exif orientation 6 as SLONG, big-endian", withOrientation(plain, true, SLong, 6), turned,
                   quarterProbes(turned, {kYellow, kRed, kGreen, kBlue})});
    all.push_back({"jpeg exif orientation 8 as LONG, little-endian", withOrientation(plain, false, Long, 8), turned,
                   quarterProbes(turned, {kGreen, kBlue, kYellow, kRed})});
    all.push_back({"jpeg exif orientation 3 as SLONG, little-endian", withOrientation(plain, false, SLong, 3), stored,
                   quarterProbes(stored, {kBlue, kYellow, kRed, kGreen})});
    all.push_back({"jpeg exif orientation 6 as SHORT, little-endian", withOrientation(plain, false, Short, 6), turned,
                   quarterProbes(turned, {kYellow, kRed, kGreen, kBlue})});

    // A baseline JPEG cut off 40 % into its data: the top shows, the rows it
    // does not reach are black.
    {
        QImage img(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                img.setPixel(x, y, y < 32 ? kRed : kBlue);
        const QByteArray full = jpegOf(img, false);
        const Segment scan = scansOf(full).front();
        all.push_back({"jpeg baseline cut off", full.left(scan.data + (scan.end - scan.data) * 2 / 5), QSize(64, 64),
                       {{{32, 4}, kRed, 24}, {{32, 60}, kBlack, 0}, {{4, 63}, kBlack, 0}}});
    }

    // Damage inside the data, not the end of the file: the second row of
    // blocks lost its data, and at the next restart marker the decoder picks
    // up again, so every row after the damage shows.
    {
        QImage img(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                img.setPixel(x, y, y < 32 ? kRed : kBlue);
        const QByteArray whole = jpegWithRestarts(img);
        const Segment scan = scansOf(whole).front();
        std::vector<int> restarts;  // where each restart marker ends
        for (int i = scan.data; i + 1 < scan.end; ++i)
            if (uchar(whole[i]) == 0xFF && uchar(whole[i + 1]) >= 0xD0 && uchar(whole[i + 1]) <= 0xD7)
                restarts.push_back(i + 2);
        if (restarts.size() >= 2) {
            QByteArray damaged = whole;
            damaged.remove(restarts[0], restarts[1] - 2 - restarts[0]);
            all.push_back({"jpeg with restart markers, one row of blocks damaged", damaged, QSize(64, 64),
                           {{{32, 4}, kRed, 24}, {{32, 40}, kBlue, 24}, {{4, 60}, kBlue, 24}}});
        }
    }

    // Progressive: the first scan brings every row in, the later ones sharpen.
    const QSize tall(64, 128);
    const QByteArray progressive = jpegOf(stripAndBlocks(tall), true, 75);
    const std::vector<Segment> scans = scansOf(progressive);
    if (scans.size() >= 4) {
        all.push_back({"jpeg progressive cut off in its first scan",
                       progressive.left(scans[0].data + (scans[0].end - scans[0].data) / 2), tall,
                       {{{4, 4}, kRed, 24}, {{4, 124}, kBlack, 0}, {{40, 127}, kBlack, 0}}});
        all.push_back({"jpeg progressive cut off in a later scan",
                       progressive.left(scans[2].data + (scans[2].end - scans[2].data) / 2), tall,
                       stripProbes(true)});
        // Cut inside the tables before the second or the third scan: the
        // whole scans before show.
        for (int next : {1, 2}) {
            int cut = scans[size_t(next)].at + 6;
            for (const Segment &s : segmentsOf(progressive))
                if (s.marker == 0xC4 && s.at > scans[size_t(next) - 1].end && s.at < scans[size_t(next)].at)
                    cut = s.at + 8;
            all.push_back({next == 1 ? "jpeg progressive cut off after its first scan"
                                     : "jpeg progressive cut off between later scans",
                           progressive.left(cut), tall, stripProbes(next == 2)});
        }
        // The fourth scan's band is impossible (it ends before it starts):
        // the three scans before it show.
        QByteArray broken = progressive;
        const int ns = uchar(broken[scans[3].at + 4]);
        const int ss = scans[3].at + 5 + 2 * ns;
        broken[ss] = char(9);
        broken[ss + 1] = char(3);
        all.push_back({"jpeg progressive with a broken later scan", broken, tall, stripProbes(true)});
    }
    return all;
}

}  // namespace shown
