#pragma once
#include <QByteArray>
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

// A picture saved as a JPEG by Qt's writer, baseline or progressive.
QByteArray jpegOf(const QImage &img, bool progressive, int quality = 90);

}  // namespace shown
