#pragma once
#include <QByteArray>
#include <functional>
#include <vector>

// The colour space a picture file names: an ICC profile, or a camera's
// note that it is Adobe RGB. It is carried as the bytes of an ICC profile,
// and an empty profile means sRGB, which is what every untagged picture is
// taken to be. The conversion to the screen's colours is in ColourConvert.h.
namespace platform {

// Larger profiles are not read at all: the picture is then taken as sRGB.
constexpr qint64 kMaxProfileBytes = 4 << 20;

enum class ProfileKind { Unusable, Rgb, Grey, Cmyk };

// The colour space a profile's header names (bytes 16 to 19), without
// parsing the rest of it.
ProfileKind profileKindOf(const QByteArray &icc);

// The ICC profile of a JPEG, from its APP2 "ICC_PROFILE" markers, which
// split it into numbered chunks. Keeps no more than kMaxProfileBytes,
// whatever the file holds.
class IccChunks {
public:
    // Whether a marker body of `length` bytes could still be kept.
    bool wants(qint64 length) const { return !m_overflow && m_kept + length <= kMaxProfileBytes + 64 * 1024; }
    // A whole APP2 body; others than ICC chunks are ignored. A chunk that
    // would take the total past the bound drops the profile.
    void add(const QByteArray &app2Body);
    void refuse() { m_overflow = true; }
    // The assembled profile, or empty when the chunks are missing, repeated,
    // inconsistent or too large.
    QByteArray profile() const;

private:
    std::vector<QByteArray> m_chunks;
    qint64 m_kept = 0;
    bool m_overflow = false;
};

// Whether an APP1 EXIF body (starting with "Exif\0\0") says Adobe RGB the
// way cameras do: ColorSpace 0xFFFF (uncalibrated) with the
// Interoperability index "R03".
bool exifSaysAdobeRgb(const QByteArray &app1);

// Adobe RGB (1998) built from its primaries, D65 white and gamma 563/256.
const QByteArray &adobeRgbProfile();

// A JPEG's colour space: its own profile when it is one its pixels can use
// (`components` 1, 3 or 4), else Adobe RGB when EXIF says so, else sRGB.
QByteArray jpegColourProfile(const QByteArray &icc, bool exifAdobeRgb, int components);

// Reads `length` bytes of the file at `offset`; fewer when it ends there.
using ReadAt = std::function<QByteArray(qint64 offset, qint64 length)>;

// A BMP's colour space, from a v4 or v5 info header: its embedded
// profile, or its calibrated-RGB endpoints and gammas. A linked profile
// (a file name) is never opened.
QByteArray bmpColourProfile(const QByteArray &head, const ReadAt &readAt);

// A GIF's colour space, from an "ICCRGBG1012" application extension before
// its first image.
QByteArray gifColourProfile(const ReadAt &readAt);

}  // namespace platform
