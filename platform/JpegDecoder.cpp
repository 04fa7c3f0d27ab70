#include "platform/JpegDecoder.h"

#include "platform/ColourConvert.h"
#include "platform/ErrorTable.h"

#include <QTransform>
#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <unistd.h>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace platform {
namespace {

constexpr size_t kReadChunk = 64 * 1024;

// Reads the file descriptor in chunks; past its end, an end-of-image marker
// so that a cut-off file shows what it holds (as libjpeg's own readers do).
struct FdSource {
    jpeg_source_mgr pub;
    int fd;
    JOCTET buffer[kReadChunk];
};

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    auto *src = reinterpret_cast<FdSource *>(cinfo->src);
    ssize_t n;
    do {
        n = ::read(src->fd, src->buffer, kReadChunk);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    auto *src = reinterpret_cast<FdSource *>(cinfo->src);
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        fillInput(cinfo);
    }
    if (count > 0) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
    }
}

void termSource(j_decompress_ptr) {}

enum class Stop { None, Failed, Cancelled };

// Everything the decode touches after setjmp lives here, in memory, so that
// it keeps its value across the jump back.
struct Context {
    jpeg_error_mgr err;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    const std::atomic<bool> *cancel = nullptr;
    Stop stop = Stop::None;
    int error = 0;
    QImage decoded;
    bool fileEnded = false;  // the source has run past the end of the file
    int cutScan = 0;         // the scan whose data the file's end cut off, 0 when none
    int cutImcuRow = 0;      // and the iMCU row of that scan it was in
    int wholeScans = 0;      // scans read to their end
    IccChunks icc;
    QByteArray colour, screen;   // the picture's profile, the screen's
    bool cmykByProfile = false;  // rows went from their ink to the screen
};

Context *contextOf(j_common_ptr cinfo)
{
    return static_cast<Context *>(cinfo->client_data);
}

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    Context *ctx = contextOf(cinfo);
    ctx->stop = Stop::Failed;
    const int code = cinfo->err->msg_code;
    // The decoder's memory limit, or an allocation that failed.
    ctx->error = (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE || code == JERR_TFILE_CREATE)
                     ? ErrOutOfMemory
                     : ErrInvalidPicture;
    std::longjmp(ctx->jump, 1);
}

void quietMessage(j_common_ptr) {}

// The decoder's warnings tell where a cut-off file ends: the source first
// runs past the file's end, then the decoder finds it has no data for the
// next block. A marker hit before the end is damage, not the end, and the
// decoder goes on after it.
void noteWarning(j_common_ptr cinfo, int level)
{
    if (level != -1 || !cinfo->is_decompressor)
        return;
    Context *ctx = contextOf(cinfo);
    const auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
        ctx->fileEnded = true;
    else if (cinfo->err->msg_code == JWRN_HIT_MARKER && ctx->fileEnded && ctx->cutScan == 0) {
        ctx->cutScan = d->input_scan_number;
        ctx->cutImcuRow = int(d->input_iMCU_row);
    }
}

void progressed(j_common_ptr cinfo)
{
    Context *ctx = contextOf(cinfo);
    // Called before each step of the input: a scan whose rows are all in
    // has been read whole, whatever comes after it.
    const auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_iMCU_row >= d->total_iMCU_rows && d->total_iMCU_rows > 0)
        ctx->wholeScans = std::max(ctx->wholeScans, d->input_scan_number);
    if (ctx->cancel && ctx->cancel->load(std::memory_order_relaxed)) {
        ctx->stop = Stop::Cancelled;
        std::longjmp(ctx->jump, 1);
    }
}

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// APP2 markers are read here rather than kept by the library, which would
// keep every one of them however many a file holds: an ICC profile's chunks
// are kept up to the profile bound, and everything else is passed over.
boolean readApp2(j_decompress_ptr cinfo)
{
    jpeg_source_mgr *src = cinfo->src;
    auto nextByte = [&]() -> int {
        if (src->bytes_in_buffer == 0)
            src->fill_input_buffer(cinfo);
        --src->bytes_in_buffer;
        return *src->next_input_byte++;
    };
    const int high = nextByte();
    long length = long((high << 8) | nextByte()) - 2;
    if (length <= 0)
        return TRUE;
    IccChunks &icc = contextOf(reinterpret_cast<j_common_ptr>(cinfo))->icc;
    if (!icc.wants(length)) {
        icc.refuse();
        src->skip_input_data(cinfo, length);
        return TRUE;
    }
    QByteArray body;
    body.reserve(length);
    while (length > 0) {
        if (src->bytes_in_buffer == 0)
            src->fill_input_buffer(cinfo);
        const long n = std::min<long>(length, long(src->bytes_in_buffer));
        body.append(reinterpret_cast<const char *>(src->next_input_byte), n);
        src->next_input_byte += n;
        src->bytes_in_buffer -= size_t(n);
        length -= n;
    }
    icc.add(body);
    return TRUE;
}

}  // namespace

int exifOrientation(const QByteArray &app1)
{
    if (app1.size() < 14 || !app1.startsWith(QByteArray("Exif\0\0", 6)))
        return 1;
    const auto *t = reinterpret_cast<const uchar *>(app1.constData()) + 6;
    const qsizetype len = app1.size() - 6;
    const bool big = t[0] == 'M' && t[1] == 'M';
    if (!big && !(t[0] == 'I' && t[1] == 'I'))
        return 1;
    auto u16 = [&](qsizetype at) -> quint32 {
        return big ? qFromBigEndian<quint16>(t + at) : qFromLittleEndian<quint16>(t + at);
    };
    auto u32 = [&](qsizetype at) -> quint32 {
        return big ? qFromBigEndian<quint32>(t + at) : qFromLittleEndian<quint32>(t + at);
    };
    const quint32 ifd = u32(4);
    if (ifd > quint32(len) || qsizetype(ifd) + 2 > len)
        return 1;
    const quint32 entries = u16(ifd);
    for (quint32 i = 0; i < entries; ++i) {
        const qsizetype at = qsizetype(ifd) + 2 + qsizetype(i) * 12;
        if (at + 12 > len)
            break;
        if (u16(at) != 0x0112)
            continue;
        // Written as a SHORT by most cameras, as a LONG or a signed LONG by
        // some; always one value, kept in the entry itself.
        const quint32 type = u16(at + 2);
        if (u32(at + 4) != 1 || (type != 3 && type != 4 && type != 9))
            return 1;
        const quint32 v = type == 3 ? u16(at + 8) : u32(at + 8);
        return v >= 1 && v <= 8 ? int(v) : 1;
    }
    return 1;
}

QImage uprightByExif(const QImage &stored, int orientation)
{
    // Mirror (2), turn half round (3), flip (4), flip and turn a quarter
    // clockwise (5), turn a quarter (6), mirror and turn (7), turn three
    // quarters (8): the order in which Qt's readers apply the tag.
    const bool mirror = orientation == 2 || orientation == 3 || orientation == 7;
    const bool flip = orientation == 3 || orientation == 4 || orientation == 5;
    const bool quarter = orientation == 5 || orientation == 6 || orientation == 7;
    if (orientation == 8)
        return stored.transformed(QTransform().rotate(270));
    QImage img = (mirror || flip) ? stored.mirrored(mirror, flip) : stored;
    if (quarter)
        img = img.transformed(QTransform().rotate(90));
    return img;
}

namespace {

// One decode of the file from the descriptor's position. `lastScan` above 0
// reads the scans up to that one and no further; `wholeScans` (may be null)
// receives how many scans were read to their end.
JpegLoad decodeJpeg(int fd, const std::function<QSize(QSize natural)> &targetFor, const std::atomic<bool> *cancel,
                    int lastScan, int *wholeScans)
{
    JpegLoad out;
    jpeg_decompress_struct cinfo{};
    auto ctx = std::make_unique<Context>();
    auto src = std::make_unique<FdSource>();
    ctx->cancel = cancel;
    cinfo.err = jpeg_std_error(&ctx->err);
    ctx->err.error_exit = errorExit;
    ctx->err.output_message = quietMessage;

    ctx->err.emit_message = noteWarning;

    if (setjmp(ctx->jump)) {
        jpeg_destroy_decompress(&cinfo);
        out = {};
        if (ctx->stop == Stop::Cancelled) {
            out.cancelled = true;
            out.error = ErrInvalidPicture;
            return out;
        }
        if (wholeScans)
            *wholeScans = ctx->wholeScans;
        out.error = ctx->error ? ctx->error : ErrInvalidPicture;
        return out;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.client_data = ctx.get();
    src->fd = fd;
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillInput;
    src->pub.skip_input_data = skipInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    cinfo.src = &src->pub;
    ctx->progress.progress_monitor = progressed;
    cinfo.progress = &ctx->progress;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 2, readApp2);
    jpeg_read_header(&cinfo, TRUE);

    int orientation = 1;
    bool exifAdobeRgb = false;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            const QByteArray app1 = QByteArray::fromRawData(reinterpret_cast<const char *>(m->data),
                                                            int(m->data_length));
            exifAdobeRgb = exifAdobeRgb || exifSaysAdobeRgb(app1);
            const int o = exifOrientation(app1);
            if (o != 1 && orientation == 1)
                orientation = o;
        }
    }
    ctx->colour = jpegColourProfile(ctx->icc.profile(), exifAdobeRgb, cinfo.num_components);
    ctx->screen = screenProfile();
    const bool turned = orientation >= 5;
    const QSize stored(int(cinfo.image_width), int(cinfo.image_height));
    const QSize natural = turned ? stored.transposed() : stored;
    if (stored.isEmpty()) {
        jpeg_destroy_decompress(&cinfo);
        out.error = ErrInvalidPicture;
        return out;
    }
    const QSize target = targetFor(natural);
    const QSize storedTarget = turned ? target.transposed() : target;

    PictureHeader header;
    header.format = PictureFormat::Jpeg;
    header.stored = stored;
    header.components = cinfo.num_components;
    for (int c = 0; c < cinfo.num_components && c < 4; ++c)
        header.sampling[size_t(c)] = QSize(cinfo.comp_info[c].h_samp_factor, cinfo.comp_info[c].v_samp_factor);
    header.wholeImageCoefficients = cinfo.progressive_mode || jpeg_has_multiple_scans(&cinfo);
    const LoadPlan plan = loadBudgetOf(header, storedTarget);
    if (!plan.fits() || cinfo.num_components > 4) {
        jpeg_destroy_decompress(&cinfo);
        out.error = plan.fits() ? ErrInvalidPicture : ErrOutOfMemory;
        return out;
    }
    // The decoder's own allocations are held to what the plan counted for
    // it; with no backing store, going over fails the load instead of
    // growing (should the header have understated anything).
    cinfo.mem->max_memory_to_use = long(plan.jpegLibraryBytes);

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(plan.jpegScaleDenom);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.buffered_image = lastScan > 0;
    // Block smoothing would read on past the last scan asked for, into what
    // failed, to smooth a picture of the first scan alone.
    cinfo.do_block_smoothing = lastScan == 0;
    jpeg_start_decompress(&cinfo);
    if (lastScan > 0) {
        int step;
        do {
            if (cancelled(cancel)) {
                ctx->stop = Stop::Cancelled;
                std::longjmp(ctx->jump, 1);
            }
            step = jpeg_consume_input(&cinfo);
        } while (step != JPEG_REACHED_EOI && !(step == JPEG_SCAN_COMPLETED && cinfo.input_scan_number >= lastScan));
        jpeg_start_output(&cinfo, cinfo.input_scan_number);
    }

    ctx->decoded = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (ctx->decoded.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        out.error = ErrOutOfMemory;
        return out;
    }
    // Rows the decoder does not hand over stay black.
    ctx->decoded.fill(Qt::black);
    while (cinfo.output_scanline < cinfo.output_height) {
        if (cancelled(cancel)) {
            ctx->stop = Stop::Cancelled;
            std::longjmp(ctx->jump, 1);
        }
        JSAMPROW row = ctx->decoded.scanLine(int(cinfo.output_scanline));
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        if (cmyk && convertCmykRowToScreen(row, int(cinfo.output_width), ctx->colour, ctx->screen)) {
            ctx->cmykByProfile = true;
        } else if (cmyk) {
            // Adobe's inverted CMYK, as Qt's reader converts it.
            auto *px = reinterpret_cast<QRgb *>(row);
            const uchar *in = row;
            for (unsigned x = 0; x < cinfo.output_width; ++x, in += 4) {
                const int k = in[3];
                px[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
            }
        }
    }
    // Rows that the file's end left out are black, like the screen around
    // the picture, not the decoder's mid-grey. Only the first scan brings a
    // row in; a later one only sharpens rows that are there.
    if (ctx->cutScan == 1) {
        const int imcuRows = cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size;
        const int height = int(cinfo.output_height);
        for (int y = std::min(ctx->cutImcuRow * imcuRows, height); y < height; ++y) {
            auto *px = reinterpret_cast<QRgb *>(ctx->decoded.scanLine(y));
            std::fill(px, px + ctx->decoded.width(), qRgb(0, 0, 0));
        }
    }
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    QImage img = std::move(ctx->decoded);
    if (img.size() != storedTarget)
        img = img.scaled(storedTarget, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (orientation != 1)
        img = uprightByExif(img, orientation);
    // CMYK through its profile is in the screen's colours already; without
    // one, it was turned into sRGB.
    convertToScreen(img, ctx->cmykByProfile ? ctx->screen : cmyk ? QByteArray() : ctx->colour, ctx->screen);
    out.image = std::move(img);
    out.natural = natural;
    return out;
}

}  // namespace

JpegLoad loadJpeg(int fd, const std::function<QSize(QSize natural)> &targetFor, const std::atomic<bool> *cancel)
{
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    int wholeScans = 0;
    JpegLoad out = decodeJpeg(fd, targetFor, cancel, 0, &wholeScans);
    // Damaged scan data only makes the decoder warn, so a load fails either
    // before the picture's first rows (an unreadable picture), or in a file
    // of several scans, on what comes after a scan that has brought in every
    // row (a progressive file cut off or broken in the tables between its
    // scans). Then the scans read whole are shown, as if the file ended
    // after them: decoded again, up to them.
    if (out.error == ErrInvalidPicture && !out.cancelled && wholeScans > 0 && start >= 0
        && ::lseek(fd, start, SEEK_SET) == start)
        out = decodeJpeg(fd, targetFor, cancel, wholeScans, nullptr);
    return out;
}

}  // namespace platform
