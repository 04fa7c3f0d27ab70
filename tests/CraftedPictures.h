#pragma once
#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Small picture files whose headers claim much more than they hold (and a
// few honest ones near the memory budget), made on the spot so that no
// binary fixture has to be kept. Shared by the loader's tests and the
// benchmark, which both load each one in a child process and read how much
// memory and time the load took.
namespace crafted {

enum class Outcome { Shown, OutOfMemory, InvalidPicture };

struct Case {
    const char *name;
    Outcome expected;  // under the smallest budget
    // Writes the file; false when it could not be made.
    std::function<bool(const QString &path)> make;
    // Under the largest budget, where it differs.
    std::optional<Outcome> atCeiling = std::nullopt;
    Outcome expectedUnder(qint64 budgetBytes) const;
};

// Every case, in one table.
const std::vector<Case> &cases();

// A JPEG of the given size (one colour with a little texture), baseline or
// progressive, as Qt's writer saves it.
QByteArray jpeg(QSize size, bool progressive, int quality = 90);
// A JPEG of three components whose first (luma) has the given sampling
// factors and the others 1 x 1, written by libjpeg: baseline in one scan,
// progressive, or sequential with each component in a scan of its own.
enum class JpegScans { One, Progressive, OnePerComponent };
QByteArray jpegLayout(QSize size, QSize lumaSampling, JpegScans scans);
// The same bytes with the frame header's size replaced.
QByteArray withJpegFrameSize(QByteArray jpeg, quint16 width, quint16 height);

// A BMP with an info header of `infoSize` bytes (40 or 56), `bpp` bits per
// pixel and the given compression (0 plain, 1 RLE8, 2 RLE4, 3 bitfields);
// `pixels` follow the header (and colour table or masks) as given.
QByteArray bmp(qint32 width, qint32 height, quint16 bpp, quint32 compression, const QByteArray &pixels,
               quint32 infoSize = 40);

// A GIF with a logical screen and one frame of the given sizes; the frame's
// image data is a single pixel.
QByteArray gif(QSize screen, QSize frame);

// A figure in kB from /proc/self/status ("VmRSS:", "VmHWM:" ...), or -1.
long procStatusKb(const char *key);

// What one load did, as the child process reports it.
struct Measured {
    bool ran = false;         // the child ran and reported
    int error = -1;           // run-time error number, 0 when shown
    QSize natural, image;
    double peakMiB = -1;      // peak resident memory above what the child held before the load
    double ms = -1;           // wall time of the load
    QRgb top = 0, bottom = 0; // the picture's colour a quarter from its top and from its bottom
    QString output;           // the child's own words, for a failure message
};

// Loads `path` for a screen of `screen` pixels in a child process: the
// program `exe` started with `childFlag path w h limit budget`, which puts
// itself under an address-space limit of `limitMiB` on top of what it holds
// at start, loads under a budget of `budgetMiB` (0: the machine's own), and
// is killed after `timeoutMs`.
Measured measureInChild(const QString &exe, const QString &childFlag, const QString &path, QSize screen,
                        int limitMiB, int timeoutMs, int budgetMiB = 0);

// The child's side: given the arguments after `childFlag`, loads the path
// at the screen size and prints the line that measureInChild reads.
// Returns the exit code.
int childMain(const QStringList &args);

}  // namespace crafted
