#include "platform/ColourConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <lcms2.h>

namespace platform {
namespace {

// Between two matrix profiles (Adobe RGB, ProPhoto, Display P3 and most
// monitors' profiles) a colour goes through three curves, one 3 x 3 matrix
// and three more curves. Done with tables here it costs a fraction of
// littleCMS's general 8-bit path, which matters at a screen's worth of
// pixels per picture; it is used only where it gives littleCMS's own
// numbers (checked when it is made).
struct MatrixPath {
    // Linear light in 24 bits and the matrix in 20 (sums in 64 bits): near
    // black, where a display's curve is steepest, a coarser sum would be
    // off by several levels. The screen's table is indexed in 16 bits.
    static constexpr int kLinearBits = 24;
    static constexpr int kMatrixBits = 20;
    static constexpr int kDrop = kLinearBits + kMatrixBits - 16;
    qint64 linear[3][256];               // each channel's value, made linear
    qint64 matrix[3][3];                 // source linear RGB to screen linear RGB
    std::vector<uchar> encode[3];        // screen linear (0 to 65535) to its value

    void run(uchar *bgra, int width) const
    {
        const uchar *e0 = encode[0].data(), *e1 = encode[1].data(), *e2 = encode[2].data();
        auto clamp16 = [](qint64 v) { return v < 0 ? 0 : v > 65535 ? 65535 : int(v); };
        constexpr qint64 half = qint64(1) << (kDrop - 1);
        for (int x = 0; x < width; ++x, bgra += 4) {
            const qint64 r = linear[0][bgra[2]], g = linear[1][bgra[1]], b = linear[2][bgra[0]];
            const qint64 R = (matrix[0][0] * r + matrix[0][1] * g + matrix[0][2] * b + half) >> kDrop;
            const qint64 G = (matrix[1][0] * r + matrix[1][1] * g + matrix[1][2] * b + half) >> kDrop;
            const qint64 B = (matrix[2][0] * r + matrix[2][1] * g + matrix[2][2] * b + half) >> kDrop;
            bgra[0] = e2[clamp16(B)];
            bgra[1] = e1[clamp16(G)];
            bgra[2] = e0[clamp16(R)];
        }
    }
};

bool invert3(const double m[3][3], double inv[3][3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                       - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                       + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::fabs(det) > 1e-12))
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return true;
}

// The colorants of a matrix profile as the columns of a matrix.
bool colorantsOf(cmsHPROFILE h, double m[3][3])
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(h, tags[c]));
        if (!xyz)
            return false;
        m[0][c] = xyz->X;
        m[1][c] = xyz->Y;
        m[2][c] = xyz->Z;
    }
    return true;
}

std::unique_ptr<MatrixPath> matrixPathOf(cmsHPROFILE in, cmsHPROFILE out)
{
    if (!cmsIsMatrixShaper(in) || !cmsIsMatrixShaper(out) || cmsGetColorSpace(in) != cmsSigRgbData)
        return nullptr;
    double src[3][3], dst[3][3], dstInv[3][3];
    if (!colorantsOf(in, src) || !colorantsOf(out, dst) || !invert3(dst, dstInv))
        return nullptr;
    auto path = std::make_unique<MatrixPath>();
    const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const double m = dstInv[r][0] * src[0][c] + dstInv[r][1] * src[1][c] + dstInv[r][2] * src[2][c];
            // Far beyond any real pair of profiles; keeps the sums in range.
            if (!(std::fabs(m) < 1000))
                return nullptr;
            path->matrix[r][c] = qint64(std::llround(m * double(1 << MatrixPath::kMatrixBits)));
        }
    }
    for (int c = 0; c < 3; ++c) {
        const auto *curveIn = static_cast<const cmsToneCurve *>(cmsReadTag(in, trcs[c]));
        const auto *curveOut = static_cast<const cmsToneCurve *>(cmsReadTag(out, trcs[c]));
        cmsToneCurve *reverse = curveOut ? cmsReverseToneCurve(curveOut) : nullptr;
        if (!curveIn || !reverse)
            return nullptr;
        for (int v = 0; v < 256; ++v) {
            const double l = std::clamp(double(cmsEvalToneCurveFloat(curveIn, float(v / 255.0))), 0.0, 1.0);
            path->linear[c][v] = qint64(std::llround(l * double(1 << MatrixPath::kLinearBits)));
        }
        path->encode[c].resize(65536);
        for (int i = 0; i < 65536; ++i) {
            const float e = cmsEvalToneCurveFloat(reverse, float(i / 65535.0));
            path->encode[c][size_t(i)] = uchar(std::clamp(int(std::lround(e * 255.0f)), 0, 255));
        }
        cmsFreeToneCurve(reverse);
    }
    return path;
}

// One converter from a source colour space to the screen's. `identity`
// marks a pair that turned out to give the same numbers (an sRGB profile
// on an sRGB screen), which is then not run at all.
struct Transform {
    cmsHTRANSFORM handle = nullptr;
    std::unique_ptr<MatrixPath> matrix;  // the same, faster, where it agrees
    ProfileKind kind = ProfileKind::Unusable;
    bool identity = false;
    ~Transform()
    {
        if (handle)
            cmsDeleteTransform(handle);
    }
    void run(uchar *row, int width) const
    {
        if (matrix)
            matrix->run(row, width);
        else
            cmsDoTransform(handle, row, row, cmsUInt32Number(width));
    }
};

ProfileKind kindOfSignature(cmsColorSpaceSignature s)
{
    switch (s) {
    case cmsSigRgbData: return ProfileKind::Rgb;
    case cmsSigGrayData: return ProfileKind::Grey;
    case cmsSigCmykData: return ProfileKind::Cmyk;
    default: return ProfileKind::Unusable;
    }
}

// The profile for `icc`, sRGB for an empty one; null when it is too large
// or littleCMS does not take it.
cmsHPROFILE openProfile(const QByteArray &icc)
{
    if (icc.isEmpty())
        return cmsCreate_sRGBProfile();
    if (icc.size() > kMaxProfileBytes || icc.size() < 128)
        return nullptr;
    return cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
}

cmsUInt32Number inputFormatOf(ProfileKind kind)
{
    switch (kind) {
    // The grey sits in each pixel's first byte, three more follow.
    case ProfileKind::Grey: return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3);
    case ProfileKind::Cmyk: return TYPE_CMYK_8_REV;
    default: return TYPE_BGRA_8;
    }
}

// A coarse grid of colours and every grey, as BGRA pixels.
std::vector<uchar> probeColours()
{
    std::vector<uchar> grid;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17)
                grid.insert(grid.end(), {uchar(b), uchar(g), uchar(r), uchar(255)});
    for (int v = 0; v < 256; ++v)
        grid.insert(grid.end(), {uchar(v), uchar(v), uchar(v), uchar(255)});
    return grid;
}

bool withinOneLevel(const std::vector<uchar> &a, const std::vector<uchar> &b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(int(a[i]) - int(b[i])) > 1)
            return false;
    return true;
}

std::shared_ptr<Transform> makeTransform(const QByteArray &source, const QByteArray &screen)
{
    auto t = std::make_shared<Transform>();
    cmsHPROFILE out = openProfile(screen);
    if (!out || cmsGetColorSpace(out) != cmsSigRgbData) {
        if (out)
            cmsCloseProfile(out);
        out = cmsCreate_sRGBProfile();
    }
    cmsHPROFILE in = openProfile(source);
    if (in && kindOfSignature(cmsGetColorSpace(in)) == ProfileKind::Unusable) {
        cmsCloseProfile(in);
        in = nullptr;
    }
    for (int attempt = 0; attempt < 2 && !t->handle; ++attempt) {
        // A profile that cannot be used, now or when the converter is
        // built, leaves the picture taken as sRGB.
        if (!in || attempt == 1) {
            if (in)
                cmsCloseProfile(in);
            in = cmsCreate_sRGBProfile();
        }
        t->kind = kindOfSignature(cmsGetColorSpace(in));
        // A profile with a perceptual table of its own knows best how to
        // bring its colours in; a plain matrix profile has none, and then
        // colours are kept as they are with the blacks matched.
        const bool perceptual = cmsIsCLUT(in, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT);
        t->handle = cmsCreateTransform(in, inputFormatOf(t->kind), out, TYPE_BGRA_8,
                                       perceptual ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOCACHE | (perceptual ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION));
    }
    if (t->handle && t->kind == ProfileKind::Rgb) {
        const std::vector<uchar> probe = probeColours();
        std::vector<uchar> byLcms(probe);
        cmsDoTransform(t->handle, probe.data(), byLcms.data(), cmsUInt32Number(probe.size() / 4));
        t->identity = withinOneLevel(probe, byLcms);
        if (!t->identity && !cmsIsCLUT(in, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
            t->matrix = matrixPathOf(in, out);
            std::vector<uchar> byMatrix(probe);
            if (t->matrix) {
                t->matrix->run(byMatrix.data(), int(probe.size() / 4));
                if (!withinOneLevel(byMatrix, byLcms))
                    t->matrix.reset();
            }
        }
    }
    if (in)
        cmsCloseProfile(in);
    cmsCloseProfile(out);
    if (!t->handle)
        t->identity = true;
    return t;
}

// One converter per (source, screen) pair, the most recently used first.
// A show of photos from one camera on one screen uses one or two; the
// bound keeps a folder of pictures with a different profile each from
// holding a converter for every one of them.
constexpr size_t kCachedTransforms = 16;

struct CacheEntry {
    QByteArray source, screen;
    std::shared_ptr<Transform> transform;
};

std::shared_ptr<Transform> transformFor(const QByteArray &source, const QByteArray &screen)
{
    static std::mutex mutex;
    static std::vector<CacheEntry> cache;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->source == source && it->screen == screen) {
            std::rotate(cache.begin(), it, it + 1);
            return cache.front().transform;
        }
    }
    auto t = makeTransform(source, screen);
    cache.insert(cache.begin(), CacheEntry{source, screen, t});
    if (cache.size() > kCachedTransforms)
        cache.pop_back();
    return t;
}

std::mutex g_screenMutex;
QByteArray g_screenProfile;

}  // namespace

QByteArray screenProfileProperty(int monitor)
{
    return monitor <= 0 ? QByteArrayLiteral("_ICC_PROFILE") : "_ICC_PROFILE_" + QByteArray::number(monitor);
}

void setScreenProfile(const QByteArray &icc)
{
    std::lock_guard<std::mutex> lock(g_screenMutex);
    g_screenProfile = icc.size() <= kMaxProfileBytes ? icc : QByteArray();
}

QByteArray screenProfile()
{
    std::lock_guard<std::mutex> lock(g_screenMutex);
    return g_screenProfile;
}

void convertToScreen(QImage &image, const QByteArray &source, const QByteArray &screen)
{
    if (source == screen || image.isNull())
        return;
    const std::shared_ptr<Transform> t = transformFor(source, screen);
    if (t->identity || t->kind == ProfileKind::Cmyk)
        return;
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y)
        t->run(image.scanLine(y), width);
}

ConvertPath convertPathOf(const QByteArray &source, const QByteArray &screen)
{
    if (source == screen)
        return ConvertPath::None;
    const std::shared_ptr<Transform> t = transformFor(source, screen);
    return t->identity ? ConvertPath::None : t->matrix ? ConvertPath::Tables : ConvertPath::LittleCms;
}

bool convertCmykRowToScreen(uchar *row, int width, const QByteArray &source, const QByteArray &screen)
{
    if (profileKindOf(source) != ProfileKind::Cmyk)
        return false;
    const std::shared_ptr<Transform> t = transformFor(source, screen);
    if (t->kind != ProfileKind::Cmyk || !t->handle)
        return false;
    cmsDoTransform(t->handle, row, row, cmsUInt32Number(width));
    // The fourth byte held the black ink; the pixel is now opaque RGB.
    for (int x = 0; x < width; ++x)
        row[x * 4 + 3] = 0xFF;
    return true;
}

}  // namespace platform
