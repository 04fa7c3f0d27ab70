/*
 * Writes small picture files whose headers claim far more pixels than they hold, and a few honest
 * ones, then measures loading one in a separate process. Each entry of cases() builds its bytes
 * with jpeg, jpegLayout and withJpegFrameSize, bmp or gif, and writes them through writeBytes.
 * measureInChild starts the program with the child flag. childMain caps its own address space,
 * loads the file and prints one LOAD line. measureInChild parses that line into a Measured, so the
 * printf in childMain and the sscanf in measureInChild must stay in step.
 */
#include "CraftedPictures.h"
#include "ShownPictures.h"

#include "platform/PictureLoader.h"
#include "show/Placement.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

#include <jpeglib.h>

namespace crafted {
namespace {

// Fails on an open error or a short write. A non-negative fullLength then extends the file. For
// the 9000 x 8000 BMP case, 54 bytes are written and the file becomes 54 + 27000 * 8000 =
// 216,000,054 bytes, with each row 9000 * 3 bytes and no padding needed.
bool writeBytes(const QString &path, const QByteArray &bytes, qint64 fullLength = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    // A file as long as its header says, without taking the disk: the rest
    // is a hole that reads as zeros.
    return fullLength < 0 || f.resize(fullLength);
}

// Plain RLE8 data: `rows` rows of one run of `width` pixels (in runs of at
// most 255) and the end-of-bitmap mark.
QByteArray rle8Rows(int width, int rows)
{
    // Each run is a count byte followed by colour index 1; a row ends with 0 0 and the bitmap ends
    // with 0 1. For width 16000, a row is 62 runs of 255 and one of 190: 126 bytes plus the row
    // end.
    QByteArray d;
    for (int y = 0; y < rows; ++y) {
        for (int left = width; left > 0; left -= 255) {
            d += char(std::min(left, 255));
            d += char(1);
        }
        d += QByteArray("\0\0", 2);
    }
    d += QByteArray("\0\1", 2);
    return d;
}

}  // namespace

// Parses the number after the first place the key appears. atol skips the blanks and stops at the
// unit, so "VmRSS:   51234 kB" gives 51234. The result is -1 when the file cannot be opened or the
// key is absent.
long procStatusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray all = f.readAll();
    const int at = all.indexOf(key);
    return at < 0 ? -1 : std::atol(all.constData() + at + std::strlen(key));
}

// These are the same pixels as the rows jpegLayout writes. Each channel wraps at 256, so x = 40
// gives red 280 & 255 = 24.
QByteArray jpeg(QSize size, bool progressive, int quality)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
    return shown::jpegOf(img, progressive, quality);
}

// libjpeg allocates the output buffer; it is copied into the QByteArray and then freed.
// jpeg_set_defaults must come before the sampling factors and the scan setup, since it resets
// both. With JpegScans::One neither branch runs, and the defaults give one sequential scan.
QByteArray jpegLayout(QSize size, QSize lumaSampling, JpegScans scans)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.comp_info[0].h_samp_factor = lumaSampling.width();
    cinfo.comp_info[0].v_samp_factor = lumaSampling.height();
    // Sequential, each component in a scan of its own.
    jpeg_scan_info perComponent[3];
    // perComponent lives at function scope because libjpeg keeps the scan_info pointer and reads
    // the script while compressing, up to jpeg_finish_compress.
    if (scans == JpegScans::Progressive) {
        jpeg_simple_progression(&cinfo);
    } else if (scans == JpegScans::OnePerComponent) {
        for (int c = 0; c < 3; ++c)
            perComponent[c] = jpeg_scan_info{1, {c, 0, 0, 0}, 0, 63, 0, 0};
        cinfo.scan_info = perComponent;
        cinfo.num_scans = 3;
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(size_t(size.width()) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < size.width(); ++x) {
            row[size_t(x) * 3] = uchar((x * 7) & 255);
            row[size_t(x) * 3 + 1] = uchar((y * 5) & 255);
            row[size_t(x) * 3 + 2] = uchar(((x ^ y) * 3) & 255);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

// Starts at offset 2, past the start-of-image marker, and patches only the first FF C0, C1 or C2
// pair; when there is none, the bytes come back unchanged. Height sits at i + 5 and width at i +
// 7, after the marker, length and precision, and i + 9 < size keeps both inside the array. The
// sizes are 16-bit, so claims stop at 65535.
QByteArray withJpegFrameSize(QByteArray j, quint16 width, quint16 height)
{
    // The first start-of-frame marker: FF C0..C2, length, precision,
    // height, width (big-endian).
    for (int i = 2; i + 9 < j.size(); ++i) {
        const uchar a = uchar(j[i]), b = uchar(j[i + 1]);
        if (a == 0xFF && (b == 0xC0 || b == 0xC1 || b == 0xC2)) {
            auto *d = reinterpret_cast<uchar *>(j.data()) + i + 5;
            qToBigEndian<quint16>(height, d);
            qToBigEndian<quint16>(width, d + 2);
            break;
        }
    }
    return j;
}

// The pixel offset counts both headers, plus 12 bytes of separate masks when bitfields follow a
// 40-byte header, plus 4 bytes per palette entry when bpp is 8 or less. So 24-bit gives 14 + 40 =
// 54, 16-bit bitfields give 66 and 8-bit gives 1078. 54 and 66 are the figures the full-length
// cases add to their row bytes.
QByteArray bmp(qint32 width, qint32 height, quint16 bpp, quint32 compression, const QByteArray &pixels,
               quint32 infoSize)
{
    const int colours = bpp <= 8 ? (1 << bpp) : 0;
    const bool separateMasks = compression == 3 && infoSize == 40;
    const quint32 offset = 14 + infoSize + (separateMasks ? 12 : 0) + colours * 4;
    QByteArray b(int(offset), '\0');
    auto *d = reinterpret_cast<uchar *>(b.data());
    d[0] = 'B';
    d[1] = 'M';
    qToLittleEndian<quint32>(offset + quint32(pixels.size()), d + 2);
    qToLittleEndian<quint32>(offset, d + 10);
    qToLittleEndian<quint32>(infoSize, d + 14);
    qToLittleEndian<qint32>(width, d + 18);
    qToLittleEndian<qint32>(height, d + 22);
    qToLittleEndian<quint16>(1, d + 26);
    qToLittleEndian<quint16>(bpp, d + 28);
    qToLittleEndian<quint32>(compression, d + 30);
    qToLittleEndian<quint32>(quint32(pixels.size()), d + 34);
    // The masks start 40 bytes into the info header: they are the separate 12 bytes after a short
    // header, or the mask fields inside the 56-byte one. 16 bpp gets 5-6-5 masks; deeper pixels
    // get 8 bits per channel.
    if (compression == 3 || infoSize >= 56) {
        // Red, green, blue (and, in the longer header, alpha) masks.
        uchar *m = d + 14 + 40;
        qToLittleEndian<quint32>(bpp == 16 ? 0xF800 : 0x00FF0000, m);
        qToLittleEndian<quint32>(bpp == 16 ? 0x07E0 : 0x0000FF00, m + 4);
        qToLittleEndian<quint32>(bpp == 16 ? 0x001F : 0x000000FF, m + 8);
    }
    // The palette ends where the pixels begin. Entries are blue, green, red and a zero byte, each
    // wrapping as a byte, so entry 100 is 155, 100 and 300 mod 256 = 44.
    for (int i = 0; i < colours; ++i) {
        uchar *c = d + offset - colours * 4 + i * 4;
        c[0] = uchar(255 - i);  // blue
        c[1] = uchar(i);        // green
        c[2] = uchar(i * 3);    // red
    }
    return b + pixels;
}

QByteArray gif(QSize screen, QSize frame)
{
    auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    QByteArray b("GIF89a");
    b += le16(screen.width()) + le16(screen.height());
    b += QByteArray("\x80\0\0", 3);                  // global colour table of 2
    b += QByteArray("\0\0\0\xff\xff\xff", 6);
    b += ',';
    b += le16(0) + le16(0) + le16(frame.width()) + le16(frame.height());
    b += QByteArray("\0\x02\x02\x4c\x01\0;", 7);    // one pixel of colour 1, then the end
    return b;
}

// The table is built once, on the first call. A fourth value gives the outcome under the largest
// budget where it differs. The JPEG claims start from a 64 x 48 picture, and only the frame
// header's size is raised.
const std::vector<Case> &cases()
{
    using O = Outcome;
    static const std::vector<Case> table = {
        {"jpeg progressive claims 64000 x 64000", O::OutOfMemory,
         [](const QString &p) { return writeBytes(p, withJpegFrameSize(jpeg({64, 48}, true), 64000, 64000)); }},
        {"jpeg progressive claims 12000 x 8400", O::OutOfMemory,
         [](const QString &p) { return writeBytes(p, withJpegFrameSize(jpeg({64, 48}, true), 12000, 8400)); },
         O::Shown},
        {"jpeg progressive claims 6000 x 4000", O::Shown,
         [](const QString &p) { return writeBytes(p, withJpegFrameSize(jpeg({64, 48}, true), 6000, 4000)); }},
        {"jpeg baseline claims 65000 x 65000", O::OutOfMemory,
         [](const QString &p) { return writeBytes(p, withJpegFrameSize(jpeg({64, 48}, false), 65000, 65000)); },
         O::Shown},
        {"jpeg baseline claims 20000 x 15000", O::Shown,
         [](const QString &p) { return writeBytes(p, withJpegFrameSize(jpeg({64, 48}, false), 20000, 15000)); }},
        // The decoder keeps every coefficient of these: the budget it is
        // given must count them all, on each axis by its own sampling, or
        // the load fails for want of memory.
        {"jpeg progressive 4:2:2 claims 6000 x 4000", O::Shown,
         [](const QString &p) {
             // Luma 2 x 1 against chroma 1 x 1: the chroma keeps every row but only half the
             // columns.
             return writeBytes(p, withJpegFrameSize(jpegLayout({64, 48}, {2, 1}, JpegScans::Progressive), 6000, 4000));
         }},
        {"jpeg progressive 4:4:0 claims 4000 x 6000", O::Shown,
         [](const QString &p) {
             // This is the 4:2:2 case turned on its side: the picture, the claimed size and the
             // sampling factors are all swapped, so the vertical factor is the 2.
             return writeBytes(p, withJpegFrameSize(jpegLayout({48, 64}, {1, 2}, JpegScans::Progressive), 4000, 6000));
         }},
        {"jpeg sequential, a scan per component, claims 6000 x 4000", O::Shown,
         [](const QString &p) {
             // Luma 2 x 2, with each component written in a sequential scan of its own.
             return writeBytes(p, withJpegFrameSize(jpegLayout({64, 48}, {2, 2}, JpegScans::OnePerComponent), 6000, 4000));
         }},
        {"jpeg progressive 2400 x 1800, whole", O::Shown,
         [](const QString &p) { return writeBytes(p, jpeg({2400, 1800}, true)); }},
        {"gif screen 16383 x 16383, frame 1 x 1", O::OutOfMemory,
         [](const QString &p) { return writeBytes(p, gif({16383, 16383}, {1, 1})); }},
        {"gif screen 1 x 1, frame 16383 x 16383", O::Shown,
         [](const QString &p) { return writeBytes(p, gif({1, 1}, {16383, 16383})); }},
        {"gif screen 0 x 0, frame 16383 x 16383", O::OutOfMemory,
         [](const QString &p) { return writeBytes(p, gif({0, 0}, {16383, 16383})); }},
        {"gif screen 4000 x 3000, frame 1 x 1", O::Shown,
         [](const QString &p) { return writeBytes(p, gif({4000, 3000}, {1, 1})); }},
        {"bmp rle8 claims 16000 x 16000", O::OutOfMemory,
         [](const QString &p) { return writeBytes(p, bmp(16000, 16000, 8, 1, rle8Rows(16000, 2))); }},
        {"bmp rle4 claims 12000 x 12000", O::OutOfMemory,
         [](const QString &p) { return writeBytes(p, bmp(12000, 12000, 4, 2, QByteArray("\0\1", 2))); },
         O::Shown},
        {"bmp rle8 4000 x 3000", O::Shown,
         [](const QString &p) { return writeBytes(p, bmp(4000, 3000, 8, 1, rle8Rows(4000, 3000))); }},
        {"bmp bitfields claims 30000 x 30000, no pixels", O::InvalidPicture,
         [](const QString &p) { return writeBytes(p, bmp(30000, 30000, 32, 3, QByteArray(64, '\0'))); }},
        {"bmp 24-bit 9000 x 8000, full length", O::OutOfMemory,
         [](const QString &p) { return writeBytes(p, bmp(9000, 8000, 24, 0, {}), 54 + 27000LL * 8000); },
         O::Shown},
        // Decoded, it takes more than half of the smallest budget: the image
        // reader's own limit must be the whole budget, not less.
        {"bmp 24-bit 8000 x 5500, full length", O::Shown,
         [](const QString &p) { return writeBytes(p, bmp(8000, 5500, 24, 0, {}), 54 + 24000LL * 5500); }},
        {"bmp 24-bit 6000 x 4000, full length", O::Shown,
         [](const QString &p) { return writeBytes(p, bmp(6000, 4000, 24, 0, {}), 54 + 18000LL * 4000); }},
        {"bmp 16-bit bitfields 4000 x 3000, full length", O::Shown,
         [](const QString &p) { return writeBytes(p, bmp(4000, 3000, 16, 3, {}), 66 + 8000LL * 3000); }},
        {"bmp 56-byte header, 32-bit bitfields", O::Shown,
         [](const QString &p) { return writeBytes(p, bmp(40, 30, 32, 3, QByteArray(40 * 30 * 4, '\x7f'), 56)); }},
        {"bmp 56-byte header, 24-bit", O::Shown,
         [](const QString &p) { return writeBytes(p, bmp(40, 30, 24, 0, QByteArray(120 * 30, '\x40'), 56)); }},
    };
    return table;
}

// The ceiling outcome applies only when one is given and the budget is at least
// platform::kMaxLoadBudget.
Outcome Case::expectedUnder(qint64 budgetBytes) const
{
    return budgetBytes >= platform::kMaxLoadBudget && atCeiling ? *atCeiling : expected;
}

// The arguments go in the order childMain reads them. Standard error is merged so that a crash
// message reaches output. A child that does not finish in time is killed, and ran stays false;
// waitForFinished also fails when the program cannot start, so that case ends here too. Of the
// LOAD lines, the last with all seven fields wins, and top and bottom are set only when both parse
// as hex.
Measured measureInChild(const QString &exe, const QString &childFlag, const QString &path, QSize screen,
                        int limitMiB, int timeoutMs, int budgetMiB)
{
    Measured m;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, {childFlag, path, QString::number(screen.width()), QString::number(screen.height()),
                  QString::number(limitMiB), QString::number(budgetMiB)});
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        m.output = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        return m;
    }
    m.output = QString::fromLocal8Bit(p.readAll());
    for (const QString &line : m.output.split('\n')) {
        if (!line.startsWith(QLatin1String("LOAD ")))
            continue;
        int error = 0, nw = 0, nh = 0, iw = 0, ih = 0;
        double peak = 0, ms = 0;
        if (std::sscanf(line.toLatin1().constData(), "LOAD error=%d natural=%dx%d image=%dx%d peakMiB=%lf ms=%lf",
                        &error, &nw, &nh, &iw, &ih, &peak, &ms)
            == 7) {
            m.ran = true;
            m.error = error;
            m.natural = QSize(nw, nh);
            m.image = QSize(iw, ih);
            m.peakMiB = peak;
            m.ms = ms;
            unsigned top = 0, bottom = 0;
            if (std::sscanf(line.toLatin1().constData() + line.indexOf(QLatin1String(" top=")), " top=%x bottom=%x",
                            &top, &bottom)
                == 2) {
                m.top = top;
                m.bottom = bottom;
            }
        }
    }
    return m;
}

int childMain(const QStringList &args)
{
    if (args.size() < 4)
        return 2;
    const QString path = args[0];
    const QSize screen(args[1].toInt(), args[2].toInt());
    const long limitMiB = args[3].toLong();
    // An absent, zero or non-numeric budget leaves the loader's own budget; otherwise MiB become
    // bytes, so 512 << 20 = 536,870,912.
    if (args.size() > 4 && args[4].toLongLong() > 0)
        platform::setLoadBudgetBytes(args[4].toLongLong() << 20);
    // What the process holds before the load, and a ceiling above it so that
    // a broken bound fails here instead of taking the machine's memory.
    const long vmKb = procStatusKb("VmSize:");
    if (vmKb < 0)
        return 3;
    rlimit lim{};
    // The soft and hard limits are both the current virtual size plus limitMiB, in bytes. For
    // example, VmSize 300000 kB and 1024 MiB give (300000 + 1048576) * 1024 = 1,380,941,824.
    lim.rlim_cur = lim.rlim_max = rlim_t(vmKb + limitMiB * 1024) * 1024;
    if (setrlimit(RLIMIT_AS, &lim) != 0)
        return 4;
    // The peak is read from the kernel's high-water mark, reset here: the
    // one getrusage reports still holds the parent's size at the fork.
    const bool resetPeak = [] {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
    }();
    // The reported peak is the high-water mark minus this: 250000 kB against 50000 kB prints 195.3
    // MiB.
    const long startKb = procStatusKb("VmRSS:");
    const ScreenMetrics metrics{screen.width() * 15.0, screen.height() * 15.0, 15, 15};
    QElapsedTimer t;
    t.start();
    // The callback maps the natural size to the size of the pixel rectangle that
    // placePicturePixels gives it under these metrics.
    const platform::LoadedPicture p = platform::loadPicture(
        path, [&](QSize n) { return QSizeF(toPixelRect(placePicturePixels(n, metrics, false)).size()); }, 1.0);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    long peakKb = procStatusKb("VmHWM:");
    if (!resetPeak || peakKb < 0) {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        // ru_maxrss is in kB on Linux, the same unit as VmHWM.
        peakKb = ru.ru_maxrss;
    }
    // Samples the middle column a quarter from the top and a quarter from the bottom, with alpha
    // masked off; a 400-row picture gives rows 100 and 299. An image of width 0 reports 0 for
    // both.
    const int w = p.image.width(), h = p.image.height();
    const QRgb top = w > 0 ? p.image.pixel(w / 2, h / 4) & 0xffffff : 0;
    const QRgb bottom = w > 0 ? p.image.pixel(w / 2, h - 1 - h / 4) & 0xffffff : 0;
    std::printf("LOAD error=%d natural=%dx%d image=%dx%d peakMiB=%.1f ms=%.1f top=%06x bottom=%06x\n", p.error,
                p.natural.width(), p.natural.height(), w, h, double(peakKb - startKb) / 1024.0, ms, top, bottom);
    // stdout is a pipe here and so fully buffered; flushing sends the line now.
    std::fflush(stdout);
    return 0;
}

}  // namespace crafted
