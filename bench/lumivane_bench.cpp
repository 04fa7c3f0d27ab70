// Timings of the three moments of the show that a user can feel:
//
//   1. the preload: a camera-sized picture decoded into the buffer, which has
//      to be done within the interval between two pictures;
//   2. the picture list: a large picture tree searched at start-up, before the
//      first picture appears;
//   3. the switch: the preloaded picture put on the screen, which has to fit
//      in one frame so that the change looks instant.
//
// Each is measured beside the cheapest thing that could do the same job (a
// plain full-size decode, a bare directory walk, one frame at 60 Hz), so the
// figures say how much the show's own code adds.
//
// The pictures and the tree are generated into a temporary folder at start
// and removed at the end. The window runs on Qt's offscreen platform with one
// 1920 x 1080 screen at 96 DPI unless QT_QPA_PLATFORM names another platform.
//
//   lumivane_bench            every case, medians of 11 runs each
//   lumivane_bench --runs N   medians of N runs
//   lumivane_bench --smoke    every case once, as a check that all still works
//   lumivane_bench --keep     leaves the generated files behind
//   lumivane_bench --only preload|list|switch|crafted|keys|colour|share
//                             one case alone, e.g. under a profiler
//   lumivane_bench --share-runs N  medians of N runs on the slow share (3)
//   lumivane_bench --budget M the crafted loads under a budget of M MiB, as
//                             on a machine of 16 x M MiB (default: this one's)
//
// Three more cases: 4. crafted: each small file whose header claims a huge
// picture (and a real large progressive JPEG) loaded in a child process,
// with its peak memory and time; 5. keys: the time from a key press to the
// window's first reaction while the next picture is being decoded; 6. colour:
// the conversion of a 24-megapixel JPEG tagged Adobe RGB to an sRGB screen,
// beside the show cycle (switch + next decode) of case 5; 7. share: photo
// libraries of 100,000 pictures on a share that answers each call in 1 ms
// (with and without entry types) and of 1,000,000 on the local disk, walked
// by find, the floor for the show's own walk.

#include "../tests/CraftedPictures.h"
#include "LibraryBench.h"
#include "SoakBench.h"
#include "SlowShare.h"
#include "platform/ColourConvert.h"
#include "pictures/PictureSearch.h"
#include "platform/MessageBox.h"
#include "platform/PictureLoader.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "settings/Module1.h"
#include "show/ImageView.h"
#include "show/Placement.h"
#include "show/frmLumivane.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <atomic>
#include <functional>
#include <thread>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef LUMIVANE_BENCH_BUILD_TYPE
#define LUMIVANE_BENCH_BUILD_TYPE "unknown"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;
constexpr int kTwips = 15;  // 96 DPI
constexpr double kFrameMs = 1000.0 / 60.0;

// Results kept alive so that the compiler cannot drop the work measured.
volatile qint64 g_sink = 0;
// The median show cycle of the 24-megapixel JPEG (case 5), once measured.
double g_cycleJpegMs = -1;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

template <class F>
double timeMs(F &&f)
{
    const auto t0 = Clock::now();
    f();
    return msSince(t0);
}

struct Stats {
    double min = 0, median = 0, max = 0;
    int runs = 0;
};

Stats stats(std::vector<double> v)
{
    Stats s;
    s.runs = int(v.size());
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    return s;
}

// One line of the final table.
struct Row {
    std::string name;
    Stats s;
    std::string note;
};
std::vector<Row> g_rows;

void addRow(const std::string &name, const std::vector<double> &ms, const std::string &note = {})
{
    g_rows.push_back({name, stats(ms), note});
}

// One line of the verdicts that close the run.
struct Verdict {
    std::string target;
    std::string measured;
    int met = -1;  // 1 met, 0 missed, -1 not measured
};
std::vector<Verdict> g_verdicts;

int g_failures = 0;  // things that did not work at all (not slowness)

void fail(const std::string &what)
{
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++g_failures;
}

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string str(const QString &s)
{
    return s.toStdString();
}

std::string sizeText(QSize s)
{
    return fmt("%dx%d", s.width(), s.height());
}

// ---------------------------------------------------------------------------
// Memory: the peak a single load reaches above what the process held before.
// Linux lets a process reset its own peak resident size (clear_refs 5), so the
// peak of one call can be read from VmHWM afterwards.

bool resetPeakRss()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return ok;
}

// Peak extra resident memory in MB while f runs, or a negative number when
// the kernel does not tell.
template <class F>
double peakExtraMB(F &&f)
{
    malloc_trim(0);  // freed heap pages out, so that reusing them counts
    const long base = crafted::procStatusKb("VmRSS:");
    if (base < 0 || !resetPeakRss())
        return -1;
    f();
    const long peak = crafted::procStatusKb("VmHWM:");
    return peak < 0 ? -1 : double(peak - base) / 1024.0;
}

// ---------------------------------------------------------------------------
// Fixtures.

int clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// A photo-like picture: smooth gradients and slow waves (sky, skin), a fine
// woven texture and sensor grain, so that JPEG at quality 90 compresses it
// to roughly what a camera of the same size writes.
QImage makePhoto(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    std::vector<int> waveX(w), waveY(h), rampX(w), rampY(h);
    for (int x = 0; x < w; ++x) {
        waveX[x] = int(36 * std::sin(x * 0.011) + 18 * std::sin(x * 0.0023 + 0.5));
        rampX[x] = 150 * x / w;
    }
    for (int y = 0; y < h; ++y) {
        waveY[y] = int(34 * std::sin(y * 0.0085 + 1.0) + 14 * std::sin(y * 0.031));
        rampY[y] = 140 * y / h;
    }
    quint32 s = seed ? seed : 1;
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const int grain = int(s % 23) - 11;
            const int weave = (((x >> 3) ^ (y >> 3)) & 1) * 10 + (((x + 2 * y) >> 5) & 1) * 8;
            const int r = 50 + rampX[x] + waveX[x] + grain + weave;
            const int g = 40 + rampY[y] + waveY[y] + grain + weave / 2;
            const int b = 90 + waveX[x] / 2 - waveY[y] + ((x + y) & 63) + grain;
            line[x] = qRgb(clamp255(r), clamp255(g), clamp255(b));
        }
    }
    return img;
}

// A 256-colour picture, as a GIF holds: bands of a colour ramp with a dither
// pattern, which LZW compresses about as well as a typical scanned graphic.
QImage makeIndexed(int w, int h)
{
    QImage img(w, h, QImage::Format_Indexed8);
    if (img.isNull())
        return img;
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(i, (i * 3) & 255, 255 - i));
    img.setColorTable(table);
    for (int y = 0; y < h; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int base = (x * 200 / w + y * 55 / h) & 255;
            const int dither = ((x ^ y) & 3) == 0 ? 1 : 0;
            line[x] = uchar((base + dither + ((x / 97 + y / 61) & 7)) & 255);
        }
    }
    return img;
}

bool saveImage(const QImage &img, const QString &path, const char *format, int quality = -1)
{
    QImageWriter w(path, format);
    if (quality >= 0)
        w.setQuality(quality);
    if (!w.write(img)) {
        fail(fmt("cannot write %s: %s", str(path).c_str(), str(w.errorString()).c_str()));
        return false;
    }
    return true;
}

// Qt has no GIF writer; ImageMagick converts a 256-colour PNG without
// requantising it. Returns an empty string (and says why) when it cannot.
QString makeGif(const QString &folder, int w, int h)
{
    QString tool = QStandardPaths::findExecutable(QStringLiteral("magick"));
    if (tool.isEmpty())
        tool = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (tool.isEmpty()) {
        std::printf("  GIF: neither 'magick' nor 'convert' (ImageMagick) found; the GIF case is skipped\n");
        return {};
    }
    const QString png = folder + QStringLiteral("/gif-source.png");
    const QString gif = folder + QStringLiteral("/picture-4000x3000.gif");
    if (!saveImage(makeIndexed(w, h), png, "png", 50))
        return {};
    QProcess p;
    p.start(tool, {png, gif});
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::printf("  GIF: %s failed (%s); the GIF case is skipped\n", str(tool).c_str(),
                    p.readAllStandardError().trimmed().left(200).constData());
        return {};
    }
    QFile::remove(png);
    QFile f(gif);
    if (!f.open(QIODevice::ReadOnly) || !f.peek(6).startsWith("GIF8")) {
        std::printf("  GIF: %s wrote no GIF; the GIF case is skipped\n", str(tool).c_str());
        return {};
    }
    return gif;
}

// The picture tree: `top` folders of `sub` subfolders each, `files` empty
// *.jpg files spread over the subfolders (the list is built from names only).
bool makeTree(const QString &root, int top, int sub, int files)
{
    const int leaves = top * sub;
    int made = 0;
    for (int t = 0; t < top; ++t) {
        const QByteArray topDir = QFile::encodeName(root + QStringLiteral("/album%1").arg(t, 2, 10, QLatin1Char('0')));
        if (::mkdir(topDir.constData(), 0755) != 0)
            return false;
        for (int s = 0; s < sub; ++s) {
            const QByteArray dir = topDir + "/day" + QByteArray::number(s).rightJustified(2, '0');
            if (::mkdir(dir.constData(), 0755) != 0)
                return false;
            const int leaf = t * sub + s;
            // The first leaves take one file more, so the total comes out exact.
            const int here = files / leaves + (leaf < files % leaves ? 1 : 0);
            for (int i = 0; i < here; ++i) {
                const QByteArray name = dir + "/IMG_" + QByteArray::number(made).rightJustified(5, '0') + ".jpg";
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0)
                    return false;
                ::close(fd);
                ++made;
            }
        }
    }
    return made == files;
}

// ---------------------------------------------------------------------------
// Bare walks of the tree, the floor that the list building is compared with.

long readdirWalk(const char *path)
{
    DIR *d = ::opendir(path);
    if (!d)
        return 0;
    long count = 0;
    std::string child = path;
    child += '/';
    const size_t stem = child.size();
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        if (e->d_type == DT_DIR) {
            child.resize(stem);
            child += e->d_name;
            count += readdirWalk(child.c_str());
        } else if (e->d_type == DT_REG) {
            ++count;
        }
    }
    ::closedir(d);
    return count;
}

long qdirWalk(const QString &root)
{
    long count = 0;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------

struct Options {
    bool smoke = false;
    bool keep = false;
    int runs = 11;
    int shareRuns = 3;  // a walk of the slow share takes seconds to minutes
    QString only;  // one case: preload, list or switch (for profiling)
    int budgetMiB = 0;  // crafted: the load budget of the children (0: this machine's)
    bool wants(const char *name) const { return only.isEmpty() || only == QLatin1String(name); }
};

// The show's own shown-size callback for a screen (zoom off).
platform::ShownSizeFn showCallback(const ScreenMetrics &screen, bool zoom)
{
    return [screen, zoom](QSize n) { return QSizeF(toPixelRect(placePicturePixels(n, screen, zoom)).size()); };
}

// Case 1: the preload of one picture beside a plain full-size decode.
void benchPreload(const Options &opt, const QString &label, const QString &path, const ScreenMetrics &screen,
                  double &ratioOut, bool &bufferOk)
{
    const auto cb = showCallback(screen, false);
    const QSize expectNatural = QImageReader(path).size();
    const QSize expectShown = toPixelRect(placePicturePixels(expectNatural, screen, false)).size();

    auto preload = [&] {
        platform::LoadedPicture p = platform::loadPicture(path, cb, 1.0);
        g_sink = g_sink + p.image.sizeInBytes();
        return p;
    };
    auto plain = [&] {
        QImage img = QImageReader(path).read();
        g_sink = g_sink + img.sizeInBytes();
        return img;
    };

    // What each produces, checked once (and the memory each reaches).
    platform::LoadedPicture first;
    QImage plainImg;
    const double preloadPeak = peakExtraMB([&] { first = preload(); });
    first = {};
    const double plainPeak = peakExtraMB([&] { plainImg = plain(); });
    const QSize plainSize = plainImg.size();
    plainImg = QImage();
    first = preload();
    if (first.error != 0 || first.image.isNull()) {
        fail(fmt("preload of %s: error %d", str(path).c_str(), first.error));
        bufferOk = false;
        return;
    }
    const QSize got = first.image.size();
    const qint64 bytes = first.image.sizeInBytes();
    const qint64 screenPixels = qint64(kScreenW) * kScreenH;
    const bool fits = qint64(got.width()) * got.height() <= screenPixels && bytes <= screenPixels * 4;
    bufferOk = bufferOk && fits;
    if (got != expectShown)
        fail(fmt("preload of %s gave %s, the show places it at %s", str(label).c_str(), sizeText(got).c_str(),
                 sizeText(expectShown).c_str()));
    if (first.natural != expectNatural)
        fail(fmt("preload of %s reports natural size %s, the file is %s", str(label).c_str(),
                 sizeText(first.natural).c_str(), sizeText(expectNatural).c_str()));
    std::printf("  %-5s natural %s; buffer %s = %lld pixels, %lld bytes (screen %lld pixels, %lld bytes) %s;\n"
                "        plain read %s; peak extra memory during one load: preload %.0f MB, plain %.0f MB\n",
                str(label).c_str(), sizeText(first.natural).c_str(), sizeText(got).c_str(),
                qint64(got.width()) * got.height(), bytes, screenPixels, screenPixels * 4,
                fits ? "fits" : "EXCEEDS", sizeText(plainSize).c_str(), preloadPeak, plainPeak);
    first = {};

    // Each result is freed outside the time measured: only the decode counts,
    // not giving back the memory of the one before.
    platform::LoadedPicture keptPicture;
    QImage keptImage;
    auto timedPreload = [&] {
        keptImage = QImage();
        keptPicture = {};
        return timeMs([&] { keptPicture = preload(); });
    };
    auto timedPlain = [&] {
        keptImage = QImage();
        keptPicture = {};
        return timeMs([&] { keptImage = plain(); });
    };
    std::vector<double> tPre, tPlain;
    if (!opt.smoke) {
        timedPreload();  // warm: file cache, plugin loaded
        timedPlain();
    }
    for (int r = 0; r < opt.runs; ++r) {
        // Alternated, and the order swapped every run, so that neither gains
        // from the other's cache state or from a burst of load on the machine.
        if (r % 2 == 0) {
            tPre.push_back(timedPreload());
            tPlain.push_back(timedPlain());
        } else {
            tPlain.push_back(timedPlain());
            tPre.push_back(timedPreload());
        }
    }
    keptImage = QImage();
    keptPicture = {};
    const double ratio = stats(tPre).median / stats(tPlain).median;
    ratioOut = ratio;
    addRow(fmt("1 preload %s %s -> %s", str(label).c_str(), sizeText(expectNatural).c_str(), sizeText(got).c_str()),
           tPre, fmt("%.2fx plain; %.1f MB buffer", ratio, double(bytes) / 1e6));
    addRow(fmt("1 plain read %s %s", str(label).c_str(), sizeText(expectNatural).c_str()), tPlain,
           fmt("%.1f MB image", double(plainSize.width()) * plainSize.height() * 4 / 1e6));
}

// Case 2: the picture list of the tree beside bare walks of it.
void benchList(const Options &opt, const QString &root, int expected, double &ratioOut)
{
    const QByteArray nativeRoot = QFile::encodeName(root);
    auto build = [&] {
        pictures::SearchFolder(root);
        pictures::currentSearch().waitForEnd();
        return Module1::PicCount();
    };
    auto bare = [&] { return readdirWalk(nativeRoot.constData()); };
    auto qdir = [&] { return qdirWalk(root); };

    const int listed = build();
    const long walked = bare();
    const long qwalked = qdir();
    if (listed != expected || walked != expected || qwalked != expected)
        fail(fmt("tree of %d pictures: list %d, readdir walk %ld, QDirIterator walk %ld", expected, listed, walked,
                 qwalked));
    if (Module1::PicList.path(0).isEmpty() || !QFileInfo::exists(Module1::PicList.path(expected - 1)))
        fail("the picture list does not name the generated files");

    std::vector<double> tBuild, tBare, tQdir;
    for (int r = 0; r < opt.runs; ++r) {
        // Rotated, so that each runs first as often as the others.
        const int first = r % 3;
        for (int k = 0; k < 3; ++k) {
            switch ((first + k) % 3) {
            case 0: tBuild.push_back(timeMs(build)); break;
            case 1: tBare.push_back(timeMs(bare)); break;
            default: tQdir.push_back(timeMs(qdir)); break;
            }
        }
    }
    const double ratio = stats(tBuild).median / stats(tBare).median;
    const double ratioQ = stats(tBuild).median / stats(tQdir).median;
    ratioOut = ratio;
    addRow(fmt("2 list build SearchFolder, %d files", expected), tBuild,
           fmt("%.2fx readdir, %.2fx QDirIterator", ratio, ratioQ));
    addRow("2 bare walk, readdir + d_type", tBare, "counts files only");
    addRow("2 bare walk, QDirIterator", tQdir, "counts files only");
}

// Counts the paints a widget receives, to tell that a repaint really drew the
// picture (and that nothing paints it a second time afterwards).
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void settle(int ms = 0)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (ms > 0)
        QThread::msleep(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Case 3: the switch on a visible 1920 x 1080 window.
void benchSwitch(const Options &opt, const QString &jpeg, const QString &other, double &switchMedian,
                 double &switchMax)
{
    switchMedian = switchMax = -1;
    // The show's screen, as the show itself reads it.
    ScreenMetrics screen;
    screen.widthTwips = platform::screenWidthTwips();
    screen.heightTwips = platform::screenHeightTwips();
    screen.twipsX = platform::twipsPerPixelX();
    screen.twipsY = platform::twipsPerPixelY();
    const QSize scr = platform::screenSizePixels();
    std::printf("  screen from the platform: %s, %d x %d twips per pixel, device pixel ratio %.2f\n",
                sizeText(scr).c_str(), screen.twipsX, screen.twipsY, platform::screenDevicePixelRatio());
    if (scr != QSize(kScreenW, kScreenH))
        std::printf("  NOTE: the screen is not %dx%d; the switch is measured on this one\n", kScreenW, kScreenH);

    const auto cb = showCallback(screen, false);
    // Two different 24-megapixel pictures, so that each switch hands over a
    // buffer other than the one on the screen.
    platform::LoadedPicture pics[2] = {platform::loadPicture(jpeg, cb, platform::screenDevicePixelRatio()),
                                       platform::loadPicture(other, cb, platform::screenDevicePixelRatio())};
    for (const auto &p : pics) {
        if (p.error != 0 || p.image.isNull()) {
            fail("cannot preload the pictures of the switch");
            return;
        }
    }

    Module1::resetState();
    frmLumivane w;
    w.setGeometry(0, 0, scr.width(), scr.height());
    w.show();
    for (int i = 0; i < 200 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++i)
        settle(5);
    settle();
    if (!w.isVisible()) {
        fail("the show window did not become visible");
        return;
    }

    // (a) The hand-over alone: the steps SwitchPic takes between its start
    // and its call of NewCounter, with the buffer already filled as the
    // previous NewCounter leaves it.
    std::vector<double> tSet, tGeom, tPaint, tTotal, tAfter;
    PaintCounter counter;
    w.Image1->installEventFilter(&counter);
    int paintedInSwitch = 0, paintedAfter = 0;
    const int runs = opt.smoke ? 1 : std::max(opt.runs, 15);
    const int warm = opt.smoke ? 0 : 3;
    for (int r = 0; r < warm + runs; ++r) {
        const platform::LoadedPicture &p = pics[r % 2];
        w.Picture1.image = p.image;
        w.Picture1.natural = p.natural;

        const auto t0 = Clock::now();
        const QRectF place = placePicture(double(w.Picture1.natural.width()) * screen.twipsX,
                                          double(w.Picture1.natural.height()) * screen.twipsY, screen, false);
        w.Image1->setPicture(w.Picture1.image);
        const double a = msSince(t0);
        w.Image1->setGeometry(toPixelRect(place));
        const double b = msSince(t0);
        const int before = counter.paints;
        if (w.isVisible())
            w.repaint();
        const double c = msSince(t0);
        const int during = counter.paints - before;
        // What the event loop does afterwards (a second paint would show here).
        const double after = timeMs([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
        const int later = counter.paints - before - during;
        if (r < warm)
            continue;
        paintedInSwitch += during > 0 ? 1 : 0;
        paintedAfter += later > 0 ? 1 : 0;
        tSet.push_back(a);
        tGeom.push_back(b - a);
        tPaint.push_back(c - b);
        tTotal.push_back(c);
        tAfter.push_back(after);
    }
    if (w.Image1->geometry().size() != pics[0].image.size() && w.Image1->geometry().size() != pics[1].image.size())
        fail(fmt("the picture is placed at %s, its buffer is %s", sizeText(w.Image1->geometry().size()).c_str(),
                 sizeText(pics[1].image.size()).c_str()));
    w.Image1->removeEventFilter(&counter);
    // What the screen holds after the last switch: a few pixels of the
    // window compared with the picture handed over (the offscreen platform
    // grabs from the window's backing store, where the repaint drew).
    {
        const QImage shot = w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage &pic = w.Image1->picture();
        const QPoint at = w.Image1->pos();
        int same = 0, looked = 0;
        for (int k = 1; k < 8; ++k) {
            const QPoint p(pic.width() * k / 8, pic.height() * k / 8);
            if (shot.valid(p + at)) {
                ++looked;
                same += shot.pixel(p + at) == pic.pixel(p) ? 1 : 0;
            }
        }
        const bool edgeBlack = shot.valid(at.x() / 2, 10) && qGray(shot.pixel(at.x() / 2, 10)) == 0;
        std::printf("  window content after the last switch: %d of %d sampled pixels match the picture, "
                    "margin %s\n",
                    same, looked, at.x() > 0 ? (edgeBlack ? "black" : "NOT black") : "none");
        if (looked == 0 || same != looked)
            fail("the window does not show the picture handed over");
    }
    std::printf("  the picture was painted inside the repaint in %d of %d switches, again by the event loop "
                "afterwards in %d\n",
                paintedInSwitch, runs, paintedAfter);
    if (paintedInSwitch != runs)
        fail("the repaint did not paint the picture every time");
    const Stats total = stats(tTotal);
    switchMedian = total.median;
    switchMax = total.max;
    addRow(fmt("3 switch: place + setPicture"), tSet);
    addRow(fmt("3 switch: setGeometry %s", sizeText(w.Image1->geometry().size()).c_str()), tGeom);
    addRow(fmt("3 switch: window repaint %s", sizeText(w.size()).c_str()), tPaint);
    addRow("3 switch: hand-over total (a)", tTotal,
           fmt("%.1f%% of a 60 Hz frame (%.1f ms)", 100.0 * total.median / kFrameMs, kFrameMs));
    addRow("3 event loop right after (not in switch)", tAfter);

    // (b) Cross-check through the real SwitchPic: SwitchPic as a whole (with
    // the decode of the next picture in NewCounter) minus NewCounter alone.
    Module1::PicList.clear();
    Module1::PicList.append(jpeg);
    Module1::PicList.append(jpeg);
    Module1::NextPic = -1;
    Module1::NextPic = w.NewCounter(Module1::NextPic);
    std::vector<double> tWhole, tNew;
    const int runsB = opt.smoke ? 1 : opt.runs;
    for (int r = 0; r < (opt.smoke ? 0 : 1) + runsB && !w.isEnding(); ++r) {
        const double whole = timeMs([&] { w.SwitchPic(); });
        settle();
        const double next = timeMs([&] { Module1::NextPic = w.NewCounter(Module1::NextPic); });
        settle();
        if (r == 0 && !opt.smoke)
            continue;
        tWhole.push_back(whole);
        tNew.push_back(next);
    }
    if (w.isEnding()) {
        fail("the show ended during the switch");
        return;
    }
    const double diff = stats(tWhole).median - stats(tNew).median;
    // Where the next picture decodes on its own thread, both are only what
    // the window's thread spends.
    addRow("3 SwitchPic whole (incl. next decode)", tWhole, fmt("minus NewCounter: %.1f ms (b)", diff));
    addRow("3 NewCounter alone (decode next)", tNew);
    w.hide();
    settle();
}


// ---------------------------------------------------------------------------
// Case 4: crafted headers, each loaded in a child process (this program with
// --load-child) under an address-space ceiling, so that a file that makes the
// loader grow cannot take the machine's memory.

constexpr int kChildLimitMiB = 3072;

void benchCrafted(const Options &opt, const QString &dir, const QString &exe, const QStringList &extra)
{
    const QSize screen(kScreenW, kScreenH);
    std::printf("  %-48s %-9s %10s %10s\n", "file", "outcome", "peak MiB", "ms");
    auto one = [&](const QString &name, const QString &path) {
        std::vector<double> times, peaks;
        crafted::Measured m;
        const int runs = opt.smoke ? 1 : std::max(3, opt.runs / 3);
        for (int r = 0; r < runs; ++r) {
            m = crafted::measureInChild(exe, QStringLiteral("--load-child"), path, screen, kChildLimitMiB, 60000,
                                        opt.budgetMiB);
            if (!m.ran)
                break;
            times.push_back(m.ms);
            peaks.push_back(m.peakMiB);
        }
        const std::string outcome = !m.ran ? "killed" : m.error == 0 ? "shown" : std::to_string(m.error);
        const double peak = peaks.empty() ? -1 : stats(peaks).median;
        const double ms = times.empty() ? -1 : stats(times).median;
        std::printf("  %-48s %-9s %10.1f %10.1f\n", str(name).c_str(), outcome.c_str(), peak, ms);
        if (!m.ran)
            std::printf("      (%s)\n", str(m.output.trimmed().right(160)).c_str());
        addRow(fmt("4 load %s", str(name).c_str()), times, fmt("%s, peak %.1f MiB", outcome.c_str(), peak));
    };
    int k = 0;
    for (const crafted::Case &c : crafted::cases()) {
        const QString path = dir + QStringLiteral("/crafted-%1").arg(k++);
        if (!c.make(path)) {
            fail(fmt("cannot make %s", c.name));
            continue;
        }
        one(QString::fromLatin1(c.name), path);
        QFile::remove(path);
    }
    for (const QString &path : extra)
        one(QFileInfo(path).fileName(), path);
}

// ---------------------------------------------------------------------------
// Case 5: a key pressed while the next picture decodes. A helper thread posts
// the key a little after the switch has begun, as the window system would;
// the time until the window sees it is the delay the user feels.

class KeySeen : public QObject {
public:
    Clock::time_point seenAt{};
    bool seen = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress && !seen) {
            seenAt = Clock::now();
            seen = true;
        }
        return false;
    }
};

void benchKeys(const Options &opt, const QString &label, const QString &picture, double &medianOut)
{
    medianOut = -1;
    Module1::resetState();
    Module1::PicList.clear();
    Module1::PicList.append(picture);
    Module1::PicList.append(picture);
    Module1::NextPic = -1;
    frmLumivane w;
    const QSize scr = platform::screenSizePixels();
    w.setGeometry(0, 0, scr.width(), scr.height());
    w.show();
    for (int i = 0; i < 200 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++i)
        settle(5);
    Module1::NextPic = w.NewCounter(Module1::NextPic);
    // The first decode in.
    for (int i = 0; i < 2000 && w.Picture1.image.isNull(); ++i)
        settle(2);
    KeySeen seen;
    w.installEventFilter(&seen);
    std::vector<double> lat, cycle;
    const int runs = opt.smoke ? 1 : opt.runs;
    for (int r = 0; r < runs + (opt.smoke ? 0 : 1) && !w.isEnding(); ++r) {
        const qint64 before = w.Picture1.image.cacheKey();
        seen.seen = false;
        Clock::time_point postedAt{};
        std::atomic<bool> posted{false};
        const auto t0 = Clock::now();
        std::thread poster([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            postedAt = Clock::now();
            QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier));
            posted = true;
        });
        w.SwitchPic();
        // Until the key has been seen and the next picture is in the buffer.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        // Waiting in the event loop as the program does, not spinning, so
        // that the decoding thread has the processor.
        QTimer wake;
        wake.start(20);
        while ((!seen.seen || !posted || w.Picture1.image.cacheKey() == before) && Clock::now() < deadline
               && !w.isEnding())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double c = msSince(t0);
        poster.join();
        if (!seen.seen || w.Picture1.image.cacheKey() == before) {
            fail(fmt("keys %s: the key or the next picture never came", str(label).c_str()));
            break;
        }
        if (r == 0 && !opt.smoke)
            continue;
        lat.push_back(std::chrono::duration<double, std::milli>(seen.seenAt - postedAt).count());
        cycle.push_back(c);
    }
    w.removeEventFilter(&seen);
    medianOut = lat.empty() ? -1 : stats(lat).median;
    addRow(fmt("5 key during decode of %s", str(label).c_str()), lat,
           fmt("%.1f%% of a 60 Hz frame", 100.0 * medianOut / kFrameMs));
    addRow(fmt("5 switch + next decode %s", str(label).c_str()), cycle);
    if (label.startsWith(QLatin1String("JPEG")) && !cycle.empty())
        g_cycleJpegMs = stats(cycle).median;
    w.hide();
    settle();
}

// Case 6: what a picture's own colours cost. The convert alone, on the
// picture as scaled for the screen, and the preload of the same photo
// tagged Adobe RGB beside it untagged.
void benchColour(const Options &opt, const QString &jpeg, const QString &tagged, const ScreenMetrics &screen,
                 double &convertOut)
{
    const auto cb = showCallback(screen, false);
    const QByteArray adobe = platform::adobeRgbProfile();
    const platform::LoadedPicture shown = platform::loadPicture(jpeg, cb, 1.0);
    if (shown.error != 0 || shown.image.isNull()) {
        fail("colour: the untagged JPEG did not load");
        return;
    }
    std::vector<double> tConvert, tTagged, tUntagged;
    QImage work;
    auto timedConvert = [&] {
        work = shown.image.copy();
        return timeMs([&] { platform::convertToScreen(work, adobe, {}); });
    };
    platform::LoadedPicture kept;
    auto timedLoad = [&](const QString &path) {
        kept = {};
        return timeMs([&] { kept = platform::loadPicture(path, cb, 1.0); });
    };
    if (!opt.smoke) {
        timedConvert();  // the converter is made once per pair, then kept
        timedLoad(tagged);
        timedLoad(jpeg);
    }
    for (int r = 0; r < opt.runs; ++r) {
        tConvert.push_back(timedConvert());
        if (r % 2 == 0) {
            tTagged.push_back(timedLoad(tagged));
            tUntagged.push_back(timedLoad(jpeg));
        } else {
            tUntagged.push_back(timedLoad(jpeg));
            tTagged.push_back(timedLoad(tagged));
        }
    }
    if (work == shown.image)
        fail("colour: converting from Adobe RGB changed nothing");
    kept = {};
    convertOut = stats(tConvert).median;
    const bool tables = platform::convertPathOf(adobe, {}) == platform::ConvertPath::Tables;
    addRow(fmt("6 convert Adobe RGB -> sRGB %s", sizeText(shown.image.size()).c_str()), tConvert,
           tables ? "tables" : "littleCMS (the tables were not taken)");
    addRow("6 preload JPEG tagged Adobe RGB", tTagged);
    addRow("6 preload JPEG untagged", tUntagged);
}

// Case 7: large trees walked by find, on the local disk and on the slow
// share. Each walk is timed whole (`find -type f`, the names to /dev/null) and
// up to the first picture (`-print -quit`). A first walk, not timed, counts
// the names against the tree and warms the local disk's caches; the share
// keeps nothing between calls, so each of its walks pays every delay again.
void benchWalks(const std::string &label, const QString &root, const slowshare::PictureTree &tree, int runs,
                int splashMs)
{
    const long files = tree.pictures + tree.otherFiles;
    const slowshare::FindResult counted = slowshare::timeFind(root, true);
    if (!counted.error.isEmpty() || counted.files != files) {
        fail(fmt("find on %s: %ld files of %ld (%s)", label.c_str(), counted.files, files,
                 str(counted.error).c_str()));
        return;
    }
    std::vector<double> whole, first;
    for (int r = 0; r < runs; ++r) {
        const slowshare::FindResult w = slowshare::timeFind(root);
        const slowshare::FindResult f = slowshare::timeFindFirstPicture(root);
        if (!w.error.isEmpty() || !f.error.isEmpty()) {
            fail(fmt("find on %s: %s%s", label.c_str(), str(w.error).c_str(), str(f.error).c_str()));
            return;
        }
        whole.push_back(w.ms);
        first.push_back(f.ms);
    }
    addRow(fmt("7 find whole, %s", label.c_str()), whole,
           fmt("%ld files; counting walk %.0f ms", files, counted.ms));
    addRow(fmt("7 find first picture, %s", label.c_str()), first);
    // The show's own start over the same tree, in a process of its own:
    // from the process's start to the first picture on the screen (the
    // splash included), and to the end of the walk.
    std::vector<double> showFirst, showWalk;
    librarybench::StartFigures figures;
    for (int r = 0; r < runs; ++r) {
        if (!librarybench::runStart(QCoreApplication::applicationFilePath(), root, true, -1, splashMs, figures)
            || figures.found != tree.pictures) {
            fail(fmt("the show's start over %s: %ld pictures of %ld", label.c_str(), figures.found, tree.pictures));
            return;
        }
        showFirst.push_back(figures.firstMs);
        // The walk goes on behind the splash: its own end is timed in a
        // start without the splash, where nothing else is waited for.
        librarybench::StartFigures quick;
        if (splashMs > 0 && !librarybench::runStart(QCoreApplication::applicationFilePath(), root, true, -1, 0, quick)) {
            fail(fmt("the show's start over %s without the splash", label.c_str()));
            return;
        }
        showWalk.push_back(splashMs > 0 ? quick.walkMs : figures.walkMs);
    }
    addRow(fmt("7 show first picture, %s", label.c_str()), showFirst,
           fmt("splash %d ms; peak %.1f MiB; %ld found by then", splashMs, double(figures.peakKiB) / 1024.0,
               figures.foundAtFirst));
    addRow(fmt("7 show whole walk, %s", label.c_str()), showWalk,
           fmt("%.2fx find (from the process's start)", stats(showWalk).median / stats(whole).median));
}

std::string countText(long n)
{
    return n % 1000000 == 0 ? fmt("%ldM", n / 1000000) : n % 1000 == 0 ? fmt("%ldk", n / 1000) : fmt("%ld", n);
}

std::string treeText(const slowshare::PictureTree &t)
{
    return fmt("%ld pictures and %ld other files in %d day folders (%d folders in all)", t.pictures, t.otherFiles,
               t.dayFolders, t.folders);
}

// Makes a tree in `dir`, says how long it took, and returns it (with
// `error` set when it could not be made whole).
slowshare::PictureTree makeTimedTree(const QString &dir, const char *name, long pictures, int dayFolders)
{
    slowshare::PictureTree tree;
    const double ms = timeMs([&] { tree = slowshare::makePictureTree(dir + QLatin1Char('/') + QLatin1String(name), pictures, dayFolders); });
    if (!tree.error.isEmpty())
        fail(fmt("tree %s: %s", name, str(tree.error).c_str()));
    else
        std::printf("  made %s in %.1f s\n", treeText(tree).c_str(), ms / 1000.0);
    return tree;
}

void removeTimedTree(const Options &opt, const slowshare::PictureTree &tree)
{
    if (opt.keep)
        return;
    const double ms = timeMs([&] {
        if (!slowshare::removePictureTree(tree))
            fail(fmt("cannot remove %s", str(tree.root).c_str()));
    });
    std::printf("  removed it in %.1f s\n", ms / 1000.0);
}

void benchShare(const Options &opt, const QString &dir)
{
    constexpr long kDelayUs = 1000;
    const long sharePictures = opt.smoke ? 2000 : 100000;
    const int shareFolders = opt.smoke ? 40 : 2000;
    const long diskPictures = opt.smoke ? 10000 : 1000000;
    const int diskFolders = opt.smoke ? 100 : 10000;
    const int shareRuns = opt.smoke ? 1 : opt.shareRuns;
    // The splash's three seconds are part of the time to the first picture.
    const int splashMs = opt.smoke ? 0 : 3000;

    const slowshare::PictureTree shared = makeTimedTree(dir, "library", sharePictures, shareFolders);
    if (shared.error.isEmpty()) {
        benchWalks(countText(sharePictures) + " local", shared.root, shared, opt.runs, splashMs);
        const QString whyNot = slowshare::fuseUnavailable();
        if (!whyNot.isEmpty())
            std::printf("  the slow share is skipped: %s\n", qPrintable(whyNot));
        for (const bool types : {true, false}) {
            if (!whyNot.isEmpty())
                break;
            slowshare::SlowShare share(shared.root, dir + QStringLiteral("/share"), kDelayUs, types);
            if (!share.isMounted()) {
                fail(fmt("slow share: %s", str(share.error()).c_str()));
                break;
            }
            benchWalks(fmt("%s %gms share%s", countText(sharePictures).c_str(), kDelayUs / 1000.0,
                           types ? "" : " no types"),
                       share.mountPoint(), shared, shareRuns, splashMs);
        }
    }
    removeTimedTree(opt, shared);

    const slowshare::PictureTree big = makeTimedTree(dir, "large library", diskPictures, diskFolders);
    if (big.error.isEmpty())
        benchWalks(countText(diskPictures) + " local", big.root, big, opt.runs, splashMs);
    removeTimedTree(opt, big);
}

void printTable()
{
    std::printf("\n%-46s %4s %9s %9s %9s %7s  %s\n", "case", "runs", "min ms", "median ms", "max ms", "spread",
                "notes");
    std::printf("%s\n", std::string(120, '-').c_str());
    for (const Row &r : g_rows) {
        const double spread = r.s.median > 0 ? 100.0 * (r.s.max - r.s.min) / r.s.median : 0;
        std::printf("%-46s %4d %9.2f %9.2f %9.2f %6.0f%%  %s\n", r.name.c_str(), r.s.runs, r.s.min, r.s.median,
                    r.s.max, spread, r.note.c_str());
    }
    std::printf("\n%-58s %-36s %s\n", "target", "measured", "verdict");
    std::printf("%s\n", std::string(110, '-').c_str());
    for (const Verdict &v : g_verdicts)
        std::printf("%-58s %-36s %s\n", v.target.c_str(), v.measured.c_str(),
                    v.met < 0 ? "not measured" : v.met ? "met" : "MISSED");
}

std::string loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readAll().trimmed().toStdString();
}

}  // namespace

int main(int argc, char **argv)
{
    // The child of the crafted-file case: one load, measured.
    if (argc > 1 && std::strcmp(argv[1], "--load-child") == 0) {
        QCoreApplication child(argc, argv);
        return crafted::childMain(QCoreApplication::arguments().mid(2));
    }
    // The child of the library case: the show's start, measured.
    if (argc > 1 && std::strcmp(argv[1], "--start-child") == 0) {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return librarybench::childMain(args);
    }
    if (argc > 2 && std::strcmp(argv[1], "--library") == 0)
        return librarybench::libraryMain(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "--soak") == 0)
        return soakbench::soakMain(argc - 1, argv + 1);
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--smoke") {
            opt.smoke = true;
        } else if (a == "--keep") {
            opt.keep = true;
        } else if (a == "--only" && i + 1 < argc) {
            opt.only = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--budget" && i + 1 < argc) {
            opt.budgetMiB = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--runs" && i + 1 < argc) {
            opt.runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--share-runs" && i + 1 < argc) {
            opt.shareRuns = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--share-runs N] [--smoke] [--keep] [--budget MiB] [--only preload|list|switch|crafted|keys|colour|share]\n", argv[0]);
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    if (opt.smoke)
        opt.runs = 1;

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/lumivane-bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    work.setAutoRemove(!opt.keep);
    const QString dir = work.path();

    // One 1920 x 1080 screen at 96 DPI on the offscreen platform, unless
    // another platform was asked for.
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    if (qpa.isEmpty() || qpa == "offscreen") {
        const QString cfg = dir + QStringLiteral("/screen.json");
        QFile f(cfg);
        if (!f.open(QIODevice::WriteOnly)
            || f.write(QByteArrayLiteral("{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":1920,"
                                         "\"height\":1080,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}"))
                   < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(cfg));
            return 1;
        }
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(cfg));
    }
    QApplication app(argc, argv);
    platform::initResources();
    platform::setMsgBoxHook([](const QString &text, platform::MsgIcon) {
        std::printf("  (message box: %s)\n", qPrintable(text));
    });

    std::printf("Lumivane bench: Qt %s, build type %s, %d CPUs, platform %s, %s\n", qVersion(),
                LUMIVANE_BENCH_BUILD_TYPE, QThread::idealThreadCount(), qPrintable(QGuiApplication::platformName()),
                opt.smoke ? "smoke run (each case once)" : qPrintable(QStringLiteral("%1 runs per case").arg(opt.runs)));
    std::printf("load average at start: %s\n", loadAverage().c_str());
    std::printf("fixtures in %s%s\n", qPrintable(dir), opt.keep ? " (kept)" : "");

    // -- Fixtures ---------------------------------------------------------
    const auto tFix = Clock::now();
    QString jpeg, bmp, gif;
    {
        const QImage photo = makePhoto(6000, 4000, 0x2545F491u);
        jpeg = dir + QStringLiteral("/picture-6000x4000.jpg");
        bmp = dir + QStringLiteral("/picture-6000x4000.bmp");
        if (photo.isNull() || !saveImage(photo, jpeg, "jpeg", 90) || !saveImage(photo, bmp, "bmp")) {
            std::fprintf(stderr, "cannot make the pictures\n");
            return 1;
        }
    }
    gif = makeGif(dir, 4000, 3000);
    const QString root = dir + QStringLiteral("/tree");
    constexpr int kTreeFiles = 32767;  // the most the list once held
    if (!QDir().mkpath(root) || !makeTree(root, 32, 32, kTreeFiles)) {
        std::fprintf(stderr, "cannot make the picture tree\n");
        return 1;
    }
    std::printf("made in %.1f s: JPEG %.1f MB, BMP %.1f MB, GIF %s, tree of %d files in %d folders\n",
                msSince(tFix) / 1000.0, QFileInfo(jpeg).size() / 1e6, QFileInfo(bmp).size() / 1e6,
                gif.isEmpty() ? "skipped" : qPrintable(QStringLiteral("%1 MB").arg(QFileInfo(gif).size() / 1e6, 0, 'f', 1)),
                kTreeFiles, 32 * 32);

    // -- 1. Preload ---------------------------------------------------------
    std::printf("\n1. preload on a %dx%d screen, zoom off\n", kScreenW, kScreenH);
    const ScreenMetrics screen{kScreenW * double(kTwips), kScreenH * double(kTwips), kTwips, kTwips};
    double jpegRatio = -1, bmpRatio = -1, gifRatio = -1;
    bool buffersFit = true;
    if (opt.wants("preload")) {
        benchPreload(opt, QStringLiteral("JPEG"), jpeg, screen, jpegRatio, buffersFit);
        benchPreload(opt, QStringLiteral("BMP"), bmp, screen, bmpRatio, buffersFit);
        if (!gif.isEmpty())
            benchPreload(opt, QStringLiteral("GIF"), gif, screen, gifRatio, buffersFit);
    }

    // -- 2. Picture list ----------------------------------------------------
    std::printf("\n2. picture list of the tree (warm cache)\n");
    double listRatio = -1;
    Module1::resetState();
    if (opt.wants("list"))
        benchList(opt, root, kTreeFiles, listRatio);
    Module1::resetState();

    // -- 3. Switch ------------------------------------------------------------
    std::printf("\n3. switch to a 24-megapixel picture on a visible window\n");
    double switchMedian = -1, switchMax = -1;
    if (opt.wants("switch"))
        benchSwitch(opt, jpeg, bmp, switchMedian, switchMax);
    Module1::resetState();

    // -- 4. Crafted headers and a large progressive JPEG ----------------------
    std::printf("\n4. crafted headers and real progressive JPEGs, each loaded in a child process, load budget %lld MiB\n",
                opt.budgetMiB > 0 ? (long long)opt.budgetMiB : (long long)(platform::loadBudgetBytes() >> 20));
    if (opt.wants("crafted")) {
        QStringList extra;
        const QSize big = opt.smoke ? QSize(1200, 800) : QSize(12000, 8400);
        for (const QSize sz : {QSize(6000, 4000), big}) {
            const QString p = dir + QStringLiteral("/progressive-%1x%2.jpg").arg(sz.width()).arg(sz.height());
            const QImage photo = makePhoto(sz.width(), sz.height(), 0x1234567u);
            QImageWriter wr(p, "jpeg");
            wr.setQuality(90);
            wr.setProgressiveScanWrite(true);
            if (photo.isNull() || !wr.write(photo))
                fail(fmt("cannot write %s", str(p).c_str()));
            else
                extra << p;
        }
        benchCrafted(opt, dir, QCoreApplication::applicationFilePath(), extra);
    }

    // -- 5. Keys while the next picture decodes ------------------------------
    std::printf("\n5. key press while the next picture decodes\n");
    double keyJpeg = -1, keyBmp = -1;
    if (opt.wants("keys")) {
        benchKeys(opt, QStringLiteral("JPEG 6000x4000"), jpeg, keyJpeg);
        benchKeys(opt, QStringLiteral("BMP 6000x4000"), bmp, keyBmp);
    }
    Module1::resetState();

    // -- 6. Colour ---------------------------------------------------------------
    std::printf("\n6. a 24-megapixel JPEG tagged Adobe RGB on an sRGB screen\n");
    double convertMs = -1;
    if (opt.wants("colour")) {
        // The same photo with the profile put right behind the start marker.
        QFile in(jpeg);
        const QString tagged = dir + QStringLiteral("/picture-6000x4000-adobe.jpg");
        QFile out(tagged);
        const QByteArray icc = platform::adobeRgbProfile();
        QByteArray app2 = QByteArray("ICC_PROFILE\0", 12) + char(1) + char(1) + icc;
        const int len = int(app2.size()) + 2;
        app2.prepend(char(len & 0xFF)).prepend(char(len >> 8)).prepend(char(0xE2)).prepend(char(0xFF));
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
            fail("colour: cannot make the tagged JPEG");
        } else {
            const QByteArray bytes = in.readAll();
            out.write(bytes.left(2) + app2 + bytes.mid(2));
            out.close();
            if (g_cycleJpegMs < 0) {
                double ignored = -1;
                benchKeys(opt, QStringLiteral("JPEG 6000x4000"), jpeg, ignored);
                Module1::resetState();
            }
            benchColour(opt, jpeg, tagged, screen, convertMs);
        }
    }

    // -- 7. Large trees, on the local disk and on a slow share ---------------
    std::printf("\n7. photo libraries walked by find, on the local disk and on a share of 1 ms a call\n");
    if (opt.wants("share"))
        benchShare(opt, dir);

    std::printf("\nload average at end: %s\n", loadAverage().c_str());

    g_verdicts.push_back({"24-MP JPEG preload <= 0.75x plain decode",
                          jpegRatio < 0 ? "-" : fmt("%.2fx", jpegRatio), jpegRatio < 0 ? -1 : jpegRatio <= 0.75});
    g_verdicts.push_back({fmt("buffer <= one screen (%d pixels, %d bytes)", kScreenW * kScreenH, kScreenW * kScreenH * 4),
                          gif.isEmpty() ? "JPEG, BMP (GIF skipped)" : "JPEG, BMP, GIF",
                          jpegRatio < 0 ? -1 : buffersFit ? 1 : 0});
    g_verdicts.push_back({"list of 32,767 files <= 2x bare readdir walk",
                          listRatio < 0 ? "-" : fmt("%.2fx", listRatio), listRatio < 0 ? -1 : listRatio <= 2.0});
    g_verdicts.push_back({fmt("switch (hand-over + paint) < %.1f ms", kFrameMs),
                          switchMedian < 0 ? "-" : fmt("median %.2f ms, max %.2f ms", switchMedian, switchMax),
                          switchMedian < 0 ? -1 : switchMedian < kFrameMs});
    g_verdicts.push_back({"key reaction while decoding <= one frame",
                          keyBmp < 0 ? "-" : fmt("JPEG %.1f ms, BMP %.1f ms", keyJpeg, keyBmp),
                          keyBmp < 0 ? -1 : std::max(keyJpeg, keyBmp) <= kFrameMs});
    g_verdicts.push_back({"24-MP JPEG colour convert <= 0.1x show cycle",
                          convertMs < 0 || g_cycleJpegMs <= 0
                              ? "-"
                              : fmt("%.2f ms = %.3fx of %.0f ms", convertMs, convertMs / g_cycleJpegMs, g_cycleJpegMs),
                          convertMs < 0 || g_cycleJpegMs <= 0 ? -1 : convertMs <= 0.1 * g_cycleJpegMs});
    printTable();

    if (opt.smoke)
        std::printf("\nsmoke run: the figures are single runs, not medians\n");
    if (g_failures)
        std::printf("\n%d check(s) FAILED\n", g_failures);
    return g_failures ? 1 : 0;
}
