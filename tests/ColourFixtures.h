#pragma once
#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <vector>

// Pictures that name their colour space, and the profiles they name, made
// on the spot with littleCMS and libjpeg: no profile or picture is kept as
// a file. Shared by the colour tests and the benchmark.
namespace colourfix {

// Profiles, as littleCMS writes them.
QByteArray adobeRgb();          // primaries, D65, gamma 563/256
QByteArray proPhoto();          // ROMM RGB: its primaries, D50, gamma 1.8
QByteArray srgb();              // littleCMS's own sRGB
QByteArray grey(double gamma);  // D50 grey with a plain gamma
// A matrix profile of a white and three primaries (chromaticities x, y)
// with a plain gamma.
QByteArray rgbProfile(QPointF white, const QPointF primaries[3], double gamma);
QByteArray cmyk();              // a table-based CMYK profile with a perceptual table

// A JPEG from raw samples: `components` 1 (grey), 3 (RGB) or 4 (CMYK, as
// Adobe's programs store it: 255 is no ink), at quality 100 without chroma
// subsampling; with `icc` in APP2 chunks of `chunk` bytes, and with EXIF
// that says Adobe RGB (ColorSpace 0xFFFF, Interoperability index "R03")
// when `exifAdobe` is set.
QByteArray jpeg(QSize size, int components, const QByteArray &samples, const QByteArray &icc = {},
                bool exifAdobe = false, int chunk = 65519, bool littleEndianExif = false);
// An RGB test card (bands of hue and grey) of the given size, as samples
// of `components` channels.
QByteArray card(QSize size, int components);

// A 24-bit BMP with a v5 info header: `csType` 'MBED' with `icc` behind the
// pixels, 0 (calibrated RGB) with endpoints and gammas, or 'sRGB'.
QByteArray bmpV5(const QImage &rgb, quint32 csType, const QByteArray &icc = {},
                 const double endpoints[9] = nullptr, double gamma = 0);
// A GIF of up to 128 colours, with `icc` in an "ICCRGBG1012" extension.
QByteArray gif(const QImage &rgb, const QByteArray &icc);

// What littleCMS itself makes of pixels: RGB32 (or grey in every channel,
// or inverted CMYK in four bytes when the profile is CMYK) from `source`
// to `screen` (empty: sRGB), relative colorimetric with black point
// compensation, or perceptual.
QImage transformed(const QImage &pixels, const QByteArray &source, const QByteArray &screen, bool perceptual = false);

// The samples libjpeg decodes from a JPEG, as RGB32, or as raw CMYK bytes
// for a CMYK file.
QImage decodedRaw(const QByteArray &jpeg);

}  // namespace colourfix
