#pragma once
#include <QByteArray>
#include <QImage>
#include <functional>
#include <vector>

// Pictures in their own colours. A picture file may say which colour space
// its numbers are in (an ICC profile, or a camera's note that it is Adobe
// RGB); the screen may have a profile of its own. Both are carried as the
// bytes of an ICC profile, and an empty profile means sRGB, which is what
// every untagged picture and every unprofiled screen is taken to be. A
// picture is converted after it has been scaled to the screen, so the cost
// follows the screen's size, and only when its colour space and the
// screen's differ.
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

// The X11 root window property that holds monitor `n`'s profile.
QByteArray screenProfileProperty(int monitor);

// The profile of the screen the show is on (empty: sRGB). Set from the
// window system's thread, read on the decoding thread.
void setScreenProfile(const QByteArray &icc);
QByteArray screenProfile();

// Converts `image` (RGB32, or an image whose profile is grey, holding the
// grey in every channel) from `source` to `screen`, in place. An image whose
// source and screen are the same colour space is left untouched. A profile
// that is too large or that littleCMS rejects is taken as sRGB.
void convertToScreen(QImage &image, const QByteArray &source, const QByteArray &screen);

// How a picture in `source` is brought to `screen`: not at all (the same
// colours), by tables between two matrix profiles, or by littleCMS.
enum class ConvertPath { None, Tables, LittleCms };
ConvertPath convertPathOf(const QByteArray &source, const QByteArray &screen);

// Converts Adobe-style (inverted) CMYK pixels, four bytes each, to the
// screen's RGB32 in place. False when `source` is not a usable CMYK
// profile; the pixels are then untouched.
bool convertCmykRowToScreen(uchar *row, int width, const QByteArray &source, const QByteArray &screen);

}  // namespace platform
