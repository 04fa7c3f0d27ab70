#pragma once
#include <QByteArray>
#include <QList>
#include <QRect>
#include <functional>
#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QSize>
#include <vector>

// Small picture files that the common decoders show, each with what must be
// seen of it: top-down and cut-off BMPs, a BMP with the 56-byte header and
// alpha, EXIF orientations stored as LONG or SLONG, cut-off and damaged
// JPEGs. Made on the spot; shared by the loader's tests and the loader's
// fuzz seeds.
namespace shown {

// A colour that the upright picture, loaded at its natural size, has at a
// point, to within `tolerance` levels per channel.
struct Probe {
    QPoint at;
    QRgb colour;
    int tolerance;
};

struct Fixture {
    const char *name;
    QByteArray bytes;
    QSize natural;  // upright
    std::vector<Probe> probes;
};

std::vector<Fixture> fixtures();

// One image of a GIF: where it lies on the logical screen, the palette index
// of each of its pixels, and its graphic control block (none when `delay`
// is -1).
struct GifImage {
    QRect area;
    std::function<int(int x, int y)> index;
    int delay = -1;
    int disposal = 0;
    int transparent = -1;
    bool interlaced = false;
};

// A GIF of up to 128 colours with the given images; `loops` adds the
// looping extension by which a file declares itself an animation, `icc` an
// "ICCRGBG1012" extension with that profile.
QByteArray gifFile(QSize screen, const QList<QRgb> &palette, int background, const std::vector<GifImage> &images,
                   bool loops = false, const QByteArray &icc = {});

// A picture saved as a JPEG by Qt's writer, baseline or progressive.
QByteArray jpegOf(const QImage &img, bool progressive, int quality = 90);

}  // namespace shown
