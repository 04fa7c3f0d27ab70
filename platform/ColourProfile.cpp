#include "platform/ColourProfile.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

#include <lcms2.h>

namespace platform {
namespace {

// Profiles made here carry no creation date, so that the same profile is
// the same bytes each time it is made (and meets its cached transform).
QByteArray savedProfile(cmsHPROFILE h)
{
    QByteArray out;
    cmsUInt32Number size = 0;
    if (h && cmsSaveProfileToMem(h, nullptr, &size) && size > 128) {
        out.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(h, out.data(), &size))
            out.clear();
        else
            std::memset(out.data() + 24, 0, 12);
    }
    return out;
}

QByteArray rgbProfileOf(const cmsCIExyY &white, const cmsCIExyYTRIPLE &primaries, const double gamma[3])
{
    cmsToneCurve *curves[3] = {cmsBuildGamma(nullptr, gamma[0]), cmsBuildGamma(nullptr, gamma[1]),
                               cmsBuildGamma(nullptr, gamma[2])};
    QByteArray out;
    if (curves[0] && curves[1] && curves[2]) {
        cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
        out = savedProfile(h);
        if (h)
            cmsCloseProfile(h);
    }
    for (cmsToneCurve *c : curves)
        if (c)
            cmsFreeToneCurve(c);
    return out;
}

// Reads a file forward through a window, so that walking a GIF's blocks
// does not cost a read per byte.
class ForwardReader {
public:
    explicit ForwardReader(const ReadAt &readAt) : m_readAt(readAt) {}
    // The byte at `at`, or -1 past the end.
    int byteAt(qint64 at)
    {
        if (at < m_start || at >= m_start + m_window.size()) {
            m_start = at;
            m_window = m_readAt(at, 64 * 1024);
            if (m_window.isEmpty())
                return -1;
        }
        return uchar(m_window[qsizetype(at - m_start)]);
    }
    QByteArray bytes(qint64 at, qint64 length)
    {
        QByteArray out;
        for (qint64 i = 0; i < length; ++i) {
            const int b = byteAt(at + i);
            if (b < 0)
                break;
            out += char(b);
        }
        return out;
    }

private:
    const ReadAt &m_readAt;
    qint64 m_start = 0;
    QByteArray m_window;
};

// A v4 or v5 BMP's calibrated RGB. Writers fill these fields in two ways.
// Some give each endpoint as the CIE XYZ of its primary at full strength,
// so that the three add up to the white. Others (ImageMagick, the BMP test
// suite) give each primary's chromaticity x, y, z, whose three parts add up
// to 1: that says nothing of the white, which is then taken as D65, sRGB's.
// The gamma is the display's exponent (2.2) for some writers and the
// file's (its inverse, 0.4545, as ImageMagick keeps it) for others; no
// picture is stored with a curve below 1, so such a value is inverted.
// sRGB's own primaries with a gamma of 2.2 are what writers put there for
// an sRGB picture, and are taken as sRGB itself.
QByteArray calibratedRgbProfile(const double xyz[3][3], const double fileGamma[3])
{
    double gamma[3];
    for (int c = 0; c < 3; ++c) {
        gamma[c] = fileGamma[c] > 0 && fileGamma[c] < 1 ? 1 / fileGamma[c] : fileGamma[c];
        if (!(gamma[c] > 0.1 && gamma[c] < 10))
            return {};
    }
    auto xyY = [](double X, double Y, double Z, cmsCIExyY &out) {
        const double sum = X + Y + Z;
        if (!(sum > 1e-6) || !(Y > 0))
            return false;
        out = cmsCIExyY{X / sum, Y / sum, 1.0};
        return true;
    };
    cmsCIExyYTRIPLE primaries;
    cmsCIExyY white;
    if (!xyY(xyz[0][0], xyz[0][1], xyz[0][2], primaries.Red)
        || !xyY(xyz[1][0], xyz[1][1], xyz[1][2], primaries.Green)
        || !xyY(xyz[2][0], xyz[2][1], xyz[2][2], primaries.Blue))
        return {};
    bool chromaticities = true;
    for (int p = 0; p < 3; ++p)
        chromaticities = chromaticities && std::abs(xyz[p][0] + xyz[p][1] + xyz[p][2] - 1) < 1e-3;
    if (chromaticities)
        white = cmsCIExyY{0.3127, 0.3290, 1.0};
    else if (!xyY(xyz[0][0] + xyz[1][0] + xyz[2][0], xyz[0][1] + xyz[1][1] + xyz[2][1],
                  xyz[0][2] + xyz[1][2] + xyz[2][2], white))
        return {};
    const double srgb[4][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}};
    const cmsCIExyY *given[4] = {&primaries.Red, &primaries.Green, &primaries.Blue, &white};
    bool isSrgb = true;
    for (int p = 0; p < 4; ++p)
        isSrgb = isSrgb && std::abs(given[p]->x - srgb[p][0]) < 1e-3 && std::abs(given[p]->y - srgb[p][1]) < 1e-3;
    for (int c = 0; c < 3; ++c)
        isSrgb = isSrgb && std::abs(gamma[c] - 2.2) < 0.01;
    if (isSrgb)
        return {};
    return rgbProfileOf(white, primaries, gamma);
}

}  // namespace

ProfileKind profileKindOf(const QByteArray &icc)
{
    if (icc.size() < 128)
        return ProfileKind::Unusable;
    const QByteArray space = icc.mid(16, 4);
    if (space == "RGB ")
        return ProfileKind::Rgb;
    if (space == "GRAY")
        return ProfileKind::Grey;
    if (space == "CMYK")
        return ProfileKind::Cmyk;
    return ProfileKind::Unusable;
}

void IccChunks::add(const QByteArray &body)
{
    static const QByteArray tag("ICC_PROFILE\0", 12);
    if (m_overflow || body.size() < 14 || !body.startsWith(tag))
        return;
    const qint64 data = body.size() - 14;
    if (m_kept + data > kMaxProfileBytes) {
        m_overflow = true;
        m_chunks.clear();
        return;
    }
    m_kept += data;
    m_chunks.push_back(body);
}

QByteArray IccChunks::profile() const
{
    if (m_overflow || m_chunks.empty())
        return {};
    // Each chunk says its number (from 1) and how many there are.
    const int count = uchar(m_chunks.front()[13]);
    if (count == 0 || size_t(count) != m_chunks.size())
        return {};
    std::vector<const QByteArray *> ordered(size_t(count), nullptr);
    for (const QByteArray &c : m_chunks) {
        const int seq = uchar(c[12]);
        if (uchar(c[13]) != count || seq < 1 || seq > count || ordered[size_t(seq - 1)])
            return {};
        ordered[size_t(seq - 1)] = &c;
    }
    QByteArray out;
    out.reserve(qsizetype(m_kept));
    for (const QByteArray *c : ordered)
        out += c->mid(14);
    return out;
}

bool exifSaysAdobeRgb(const QByteArray &app1)
{
    if (app1.size() < 14 || !app1.startsWith(QByteArray("Exif\0\0", 6)))
        return false;
    const auto *t = reinterpret_cast<const uchar *>(app1.constData()) + 6;
    const qint64 len = app1.size() - 6;
    const bool big = t[0] == 'M' && t[1] == 'M';
    if (!big && !(t[0] == 'I' && t[1] == 'I'))
        return false;
    auto u16 = [&](qint64 at) -> quint32 {
        return big ? qFromBigEndian<quint16>(t + at) : qFromLittleEndian<quint16>(t + at);
    };
    auto u32 = [&](qint64 at) -> quint32 {
        return big ? qFromBigEndian<quint32>(t + at) : qFromLittleEndian<quint32>(t + at);
    };
    // The offset of tag `tag`'s 4-byte value field in the IFD at `ifd`, or -1.
    auto find = [&](qint64 ifd, quint32 tag) -> qint64 {
        if (ifd < 8 || ifd + 2 > len)
            return -1;
        const quint32 entries = u16(ifd);
        for (quint32 i = 0; i < entries; ++i) {
            const qint64 at = ifd + 2 + qint64(i) * 12;
            if (at + 12 > len)
                break;
            if (u16(at) == tag)
                return at + 8;
        }
        return -1;
    };
    const qint64 exifAt = find(u32(4), 0x8769);
    if (exifAt < 0)
        return false;
    const qint64 exifIfd = u32(exifAt);
    const qint64 colourSpace = find(exifIfd, 0xA001);
    if (colourSpace < 0 || u16(colourSpace) != 0xFFFF)
        return false;
    const qint64 interopAt = find(exifIfd, 0xA005);
    if (interopAt < 0)
        return false;
    const qint64 index = find(u32(interopAt), 0x0001);
    // "R03" with its terminating zero fits in the value field itself.
    return index >= 0 && std::memcmp(t + index, "R03", 3) == 0;
}

const QByteArray &adobeRgbProfile()
{
    static const QByteArray profile = [] {
        const cmsCIExyY d65{0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE primaries{{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
        const double gamma[3] = {563.0 / 256, 563.0 / 256, 563.0 / 256};
        return rgbProfileOf(d65, primaries, gamma);
    }();
    return profile;
}

QByteArray jpegColourProfile(const QByteArray &icc, bool exifAdobeRgb, int components)
{
    const ProfileKind kind = profileKindOf(icc);
    // A grey picture is decoded to grey RGB, so an RGB profile fits it too.
    const bool fits = (components == 1 && (kind == ProfileKind::Grey || kind == ProfileKind::Rgb))
                      || (components == 3 && kind == ProfileKind::Rgb)
                      || (components == 4 && kind == ProfileKind::Cmyk);
    if (fits)
        return icc;
    if (exifAdobeRgb && components == 3)
        return adobeRgbProfile();
    return {};
}

QByteArray bmpColourProfile(const QByteArray &head, const ReadAt &readAt)
{
    if (head.size() < 14 + 108)
        return {};
    const auto *d = reinterpret_cast<const uchar *>(head.constData());
    const quint32 infoSize = qFromLittleEndian<quint32>(d + 14);
    if (infoSize < 108)
        return {};
    const uchar *info = d + 14;
    const quint32 csType = qFromLittleEndian<quint32>(info + 56);
    constexpr quint32 kCalibratedRgb = 0;
    constexpr quint32 kEmbedded = 0x4D424544;  // 'MBED'
    if (csType == kCalibratedRgb) {
        // Three endpoints in 2.30 fixed point, then three gammas in 16.16.
        double xyz[3][3];
        for (int p = 0; p < 3; ++p)
            for (int c = 0; c < 3; ++c)
                xyz[p][c] = qFromLittleEndian<qint32>(info + 60 + (p * 3 + c) * 4) / double(1 << 30);
        double gamma[3];
        for (int c = 0; c < 3; ++c)
            gamma[c] = qFromLittleEndian<quint32>(info + 96 + c * 4) / 65536.0;
        return calibratedRgbProfile(xyz, gamma);
    }
    if (csType == kEmbedded && infoSize >= 124 && head.size() >= 14 + 124) {
        // The profile's place is counted from the start of the info header.
        const qint64 offset = 14 + qint64(qFromLittleEndian<quint32>(info + 112));
        const qint64 size = qFromLittleEndian<quint32>(info + 116);
        if (size < 128 || size > kMaxProfileBytes)
            return {};
        const QByteArray icc = readAt(offset, size);
        return icc.size() == size && profileKindOf(icc) == ProfileKind::Rgb ? icc : QByteArray();
    }
    // sRGB, the system's default, or a linked profile, which names a file
    // on the machine that made the picture.
    return {};
}

QByteArray gifColourProfile(const ReadAt &readAt)
{
    ForwardReader in(readAt);
    const QByteArray header = in.bytes(0, 13);
    if (header.size() < 13 || !header.startsWith("GIF8"))
        return {};
    const int flags = uchar(header[10]);
    qint64 at = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0);
    static const QByteArray iccApp("ICCRGBG1012");
    // Extensions up to the first image; the profile comes before it.
    while (in.byteAt(at) == 0x21) {
        const int label = in.byteAt(at + 1);
        at += 2;
        bool isIcc = false;
        if (label == 0xFF && in.byteAt(at) == 11) {
            isIcc = in.bytes(at + 1, 11) == iccApp;
            at += 12;
        }
        QByteArray data;
        for (int n = in.byteAt(at); n > 0; n = in.byteAt(at)) {
            if (isIcc) {
                if (data.size() + n > kMaxProfileBytes)
                    return {};
                const QByteArray block = in.bytes(at + 1, n);
                if (block.size() != n)
                    return {};
                data += block;
            }
            at += 1 + n;
        }
        if (in.byteAt(at) < 0)
            return {};
        at += 1;
        if (isIcc)
            return profileKindOf(data) == ProfileKind::Rgb ? data : QByteArray();
    }
    return {};
}

}  // namespace platform
