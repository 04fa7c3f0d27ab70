/*
 * Builds colour-test inputs: ICC profiles made with Little CMS, an invented CMYK press among them,
 * plus JPEG, BMP and GIF files that carry those profiles, and expected pixels. `card` makes the
 * raw samples and `jpeg` compresses them with optional EXIF and ICC markers. `decodedRaw` reads a
 * JPEG back without any colour handling and `transformed` applies the source-to-screen conversion,
 * so together they give the reference a shown picture can be compared with. Each profile passes
 * through `saved`, which serialises and closes the handle, so profiles travel as byte arrays and
 * are reopened with `open` where needed.
 */
#include "ColourFixtures.h"
#include "ShownPictures.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <lcms2.h>
extern "C" {
#include <jpeglib.h>
}

namespace colourfix {
namespace {

QByteArray saved(cmsHPROFILE h)
{
    // Two calls to the same function: the first, with no buffer, asks only for the size, and the
    // second writes into a buffer of that size.
    cmsUInt32Number size = 0;
    QByteArray out;
    if (h && cmsSaveProfileToMem(h, nullptr, &size)) {
        out.resize(qsizetype(size));
        cmsSaveProfileToMem(h, out.data(), &size);
    }
    // The handle is closed whether or not saving worked, so every caller hands ownership over
    // here; a null handle gives an empty array.
    if (h)
        cmsCloseProfile(h);
    return out;
}

QByteArray rgb(cmsCIExyY white, cmsCIExyYTRIPLE primaries, double gamma)
{
    // One tone curve serves all three channels.
    cmsToneCurve *c = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve *curves[3] = {c, c, c};
    const QByteArray out = saved(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(c);
    return out;
}

cmsHPROFILE open(const QByteArray &icc)
{
    // An empty array opens as sRGB, so a profile that failed to save in `saved` turns into sRGB
    // here.
    return icc.isEmpty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
}

// A made-up press: each ink darkens its complement's light, black darkens
// all, and the ink is a little warmer than the plain formula.
int cmykSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    // The cargo is the sRGB-to-Lab transform built in `cmyk`, which lives until the CLUT is
    // sampled.
    auto toLab = static_cast<cmsHTRANSFORM>(cargo);
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    // Each ink scales its complementary channel and black scales every channel by 1 - 0.9k. For
    // example, c=1 with m=y=k=0 gives RGB (0.05, 0.9, 1.0).
    const double rgbIn[3] = {(1 - c * 0.95) * (1 - k * 0.9), (1 - m * 0.85) * (1 - k * 0.9) * (1 - c * 0.1),
                             (1 - y * 0.9) * (1 - k * 0.9) * (1 - m * 0.15)};
    cmsCIELab lab;
    cmsDoTransform(toLab, rgbIn, &lab, 1);
    // The output is encoded as version 2 Lab, to match the 2.1 version that `cmyk` sets on the
    // profile.
    cmsFloat2LabEncodedV2(out, &lab);
    // Returning TRUE lets the sampler go on to the next grid point.
    return TRUE;
}

QByteArray app(int marker, const QByteArray &body)
{
    QByteArray m;
    m += char(0xFF);
    m += char(marker);
    // The length field counts its own two bytes: a 14-byte body is written as 0x00 0x10, high byte
    // first.
    const int len = int(body.size()) + 2;
    m += char(len >> 8);
    m += char(len & 0xFF);
    return m + body;
}

// `pub` comes first, so the `cinfo->err` pointer that libjpeg passes back can be cast to the whole
// struct to reach `jump`.
struct JpegErr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr cinfo)
{
    // This takes the place of libjpeg's default error exit, which ends the process, and jumps back
    // to the setjmp in `jpeg` or `decodedRaw`.
    std::longjmp(reinterpret_cast<JpegErr *>(cinfo->err)->jump, 1);
}

}  // namespace

QByteArray adobeRgb()
{
    return rgb({0.3127, 0.3290, 1.0}, {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 563.0 / 256);
}

QByteArray proPhoto()
{
    return rgb({0.3457, 0.3585, 1.0}, {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}}, 1.8);
}

QByteArray srgb()
{
    return saved(cmsCreate_sRGBProfile());
}

QByteArray grey(double gamma)
{
    cmsToneCurve *c = cmsBuildGamma(nullptr, gamma);
    const QByteArray out = saved(cmsCreateGrayProfile(cmsD50_xyY(), c));
    cmsFreeToneCurve(c);
    return out;
}

QByteArray cmyk()
{
    cmsHPROFILE srgbIn = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgbIn, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.1);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsPipeline *lut = cmsPipelineAlloc(nullptr, 4, 3);
    // The grid has 9 points on each of the 4 ink axes, and each point holds 3 Lab outputs.
    cmsStage *clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(clut, cmykSampler, toLab, 0);
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, clut);
    // Only an AToB0 table is written, which gives the device-to-Lab direction that reading CMYK
    // pictures needs.
    cmsWriteTag(h, cmsSigAToB0Tag, lut);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU *desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", "test press");
    cmsWriteTag(h, cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
    cmsPipelineFree(lut);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgbIn);
    cmsCloseProfile(lab);
    return saved(h);
}

QByteArray card(QSize size, int components)
{
    QByteArray s;
    s.reserve(size.width() * size.height() * components);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Flat 8 x 8 blocks, so that the JPEG keeps the values closely.
            const int bx = x / 8, by = y / 8;
            // Every value depends only on the block, not the pixel. For example, x=10, y=3 is
            // block (1,0): v = {37, 53, 179, 7}, and a grey card takes v[(1+0)%3] = 53.
            const int v[4] = {(bx * 37 + by * 11) % 256, (bx * 13 + by * 71 + 40) % 256, (bx * 89 + by * 29 + 90) % 256,
                              (by * 53 + bx * 7) % 256};
            for (int c = 0; c < components; ++c)
                s += char(components == 1 ? v[(bx + by) % 3] : v[c]);
        }
    }
    return s;
}

QByteArray jpeg(QSize size, int components, const QByteArray &samples, const QByteArray &icc, bool exifAdobe,
                int chunk, bool littleEndianExif)
{
    jpeg_compress_struct cinfo{};
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegFail;
    unsigned char *mem = nullptr;
    unsigned long memSize = 0;
    // If libjpeg fails, control returns here: the compressor is destroyed, any output so far is
    // freed, and an empty array is returned.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(mem);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // With quality 100 and every sampling factor set to 1, colour is stored at full resolution,
    // which keeps decoded values close to `samples`.
    jpeg_set_quality(&cinfo, 100, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    // Markers have to be written after jpeg_start_compress and before the first scanline.
    if (exifAdobe) {
        // Big-endian TIFF: IFD0 with the EXIF pointer, the EXIF IFD with
        // ColorSpace and the Interoperability pointer, the Interoperability
        // IFD with its index.
        // Cameras write either byte order ("MM" big-endian, "II" little).
        QByteArray t = littleEndianExif ? QByteArray("II\x2A\0\x08\0\0\0", 8) : QByteArray("MM\0\x2A\0\0\0\x08", 8);
        // Little-endian writes the low byte first and big-endian the high byte first.
        auto u16 = [&](int v) {
            const char hi = char(v >> 8), lo = char(v & 0xFF);
            t += littleEndianExif ? lo : hi;
            t += littleEndianExif ? hi : lo;
        };
        auto u32 = [&](quint32 v) {
            if (littleEndianExif) {
                u16(int(v & 0xFFFF));
                u16(int(v >> 16));
            } else {
                u16(int(v >> 16));
                u16(int(v & 0xFFFF));
            }
        };
        // The next IFD follows at 8 + 2 (entry count) + 12 (one entry) + 4 (next-IFD link) = 26,
        // and the same sum for two entries gives 26 + 30 = 56.
        u16(1); u16(0x8769); u16(4); u32(1); u32(26); u32(0);           // IFD0 at 8, EXIF IFD at 26
        u16(2); u16(0xA001); u16(3); u32(1); u16(0xFFFF); u16(0);       // ColorSpace uncalibrated
        u16(0xA005); u16(4); u32(1); u32(56); u32(0);                   // Interoperability IFD at 56
        // The ASCII value is exactly 4 bytes, so it sits in the entry itself rather than at an
        // offset.
        u16(1); u16(0x0001); u16(2); u32(4); t += QByteArray("R03\0", 4); u32(0);
        const QByteArray body = QByteArray("Exif\0\0", 6) + t;
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(body.constData()),
                          unsigned(body.size()));
    }
    if (!icc.isEmpty()) {
        // Rounded-up division: a 1000-byte profile with chunk 400 gives count 3, in pieces of 400,
        // 400 and 200. Each marker carries its 1-based number and the total count.
        const int count = int((icc.size() + chunk - 1) / chunk);
        for (int i = 0; i < count; ++i) {
            QByteArray body("ICC_PROFILE\0", 12);
            body += char(i + 1);
            body += char(count);
            body += icc.mid(qsizetype(i) * chunk, chunk);
            jpeg_write_marker(&cinfo, JPEG_APP0 + 2, reinterpret_cast<const JOCTET *>(body.constData()),
                              unsigned(body.size()));
        }
    }
    // `samples` has to hold height × width × components bytes in top-down row order, as `card`
    // produces.
    const int stride = size.width() * components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const rows but only reads from them, so the const_cast does not change
        // `samples`.
        auto *row = reinterpret_cast<JSAMPROW>(const_cast<char *>(samples.constData())
                                               + qsizetype(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char *>(mem), qsizetype(memSize));
    free(mem);
    return out;
}

QImage decodedRaw(const QByteArray &bytes)
{
    jpeg_decompress_struct cinfo{};
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegFail;
    QImage img;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // No colour conversion is applied: CMYK comes out as raw ink bytes and everything else as
    // BGRX, both 4 bytes a pixel, which matches the rows of Format_RGB32.
    cinfo.out_color_space = cinfo.jpeg_color_space == JCS_CMYK ? JCS_CMYK : JCS_EXT_BGRX;
    // The integer "slow" DCT is chosen explicitly rather than left to the library default.
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    img = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = img.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return img;
}

QImage transformed(const QImage &pixels, const QByteArray &source, const QByteArray &screen, bool perceptual)
{
    cmsHPROFILE in = open(source), out = open(screen);
    const cmsColorSpaceSignature space = cmsGetColorSpace(in);
    // Each input is a 4-byte pixel from `decodedRaw`. Grey reads only the first byte and skips the
    // other 3, and `_REV` makes Little CMS read every ink as its complement.
    const cmsUInt32Number inFormat = space == cmsSigCmykData ? TYPE_CMYK_8_REV
                                     : space == cmsSigGrayData
                                         ? (COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3))
                                         : TYPE_BGRA_8;
    cmsHTRANSFORM t = cmsCreateTransform(in, inFormat, out, TYPE_BGRA_8,
                                         perceptual ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC,
                                         perceptual ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION);
    QImage img(pixels.size(), QImage::Format_RGB32);
    // Filling first gives every pixel a defined fourth byte, since the transform is given no flag
    // to copy extra channels.
    img.fill(Qt::black);
    for (int y = 0; y < img.height(); ++y)
        cmsDoTransform(t, pixels.constScanLine(y), img.scanLine(y), cmsUInt32Number(img.width()));
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return img;
}

QByteArray bmpV5(const QImage &rgb, quint32 csType, const QByteArray &icc, const double endpoints[9], double gamma)
{
    const int w = rgb.width(), h = rgb.height();
    // Rows are padded to 4 bytes: a width of 5 needs 15 bytes and is stored in 16.
    const int rowBytes = (w * 3 + 3) & ~3;
    // 14 bytes of file header followed by 124 bytes of V5 info header; any field not written below
    // stays zero from the zero-filled buffer.
    const quint32 pixelsAt = 14 + 124;
    const quint32 profileAt = pixelsAt + quint32(rowBytes * h);
    QByteArray b(int(profileAt), '\0');
    auto *d = reinterpret_cast<uchar *>(b.data());
    d[0] = 'B';
    d[1] = 'M';
    // The file size counts the profile that is appended after the pixels.
    qToLittleEndian<quint32>(profileAt + quint32(icc.size()), d + 2);
    qToLittleEndian<quint32>(pixelsAt, d + 10);
    uchar *info = d + 14;
    qToLittleEndian<quint32>(124, info);
    qToLittleEndian<qint32>(w, info + 4);
    qToLittleEndian<qint32>(h, info + 8);
    qToLittleEndian<quint16>(1, info + 12);
    qToLittleEndian<quint16>(24, info + 14);
    qToLittleEndian<quint32>(quint32(rowBytes * h), info + 20);
    qToLittleEndian<quint32>(csType, info + 56);
    if (endpoints) {
        for (int i = 0; i < 9; ++i)
            qToLittleEndian<qint32>(qint32(std::lround(endpoints[i] * (1 << 30))), info + 60 + i * 4);
        for (int i = 0; i < 3; ++i)
            qToLittleEndian<quint32>(quint32(std::lround(gamma * 65536)), info + 96 + i * 4);
    }
    qToLittleEndian<quint32>(4, info + 108);  // pictures
    if (!icc.isEmpty()) {
        // The V5 profile offset counts from the start of the info header, not from the start of
        // the file, hence the 14 taken off.
        qToLittleEndian<quint32>(profileAt - 14, info + 112);
        qToLittleEndian<quint32>(quint32(icc.size()), info + 116);
    }
    for (int y = 0; y < h; ++y) {
        // The height is positive, so rows are stored bottom-up and picture row y goes to stored
        // row h-1-y.
        uchar *row = d + pixelsAt + (h - 1 - y) * rowBytes;
        for (int x = 0; x < w; ++x) {
            const QRgb p = rgb.pixel(x, y);
            row[x * 3] = uchar(qBlue(p));
            row[x * 3 + 1] = uchar(qGreen(p));
            row[x * 3 + 2] = uchar(qRed(p));
        }
    }
    return b + icc;
}

QByteArray gif(const QImage &rgb, const QByteArray &icc)
{
    QList<QRgb> palette;
    QByteArray indices;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            // Alpha is forced to opaque, so colours that differ only in alpha share one entry.
            const QRgb p = rgb.pixel(x, y) | 0xFF000000;
            qsizetype at = palette.indexOf(p);
            if (at < 0) {
                // With at most 128 entries, each index stays below 128, so `int(indices[...])`
                // never goes negative even where char is signed. A picture with more colours
                // returns an empty array.
                if (palette.size() == 128)
                    return {};
                at = palette.size();
                palette.append(p);
            }
            indices += char(at);
        }
    }
    const int w = rgb.width();
    return shown::gifFile(rgb.size(), palette, 0,
                          {{QRect(QPoint(0, 0), rgb.size()), [&](int x, int y) { return int(indices[y * w + x]); }}},
                          false, icc);
}

QByteArray rgbProfile(QPointF white, const QPointF primaries[3], double gamma)
{
    return rgb({white.x(), white.y(), 1.0},
               {{primaries[0].x(), primaries[0].y(), 1.0}, {primaries[1].x(), primaries[1].y(), 1.0},
                {primaries[2].x(), primaries[2].y(), 1.0}},
               gamma);
}

}  // namespace colourfix
