#include "SoakBench.h"

#include "../tests/e2e/E2eShow.h"
#include "../tests/e2e/XDesktop.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QBuffer>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace soakbench {

namespace {

// The e2e tests' screen: pictures no larger than it are shown 1:1, so the
// largest buffer the show holds for one of them is 1024 x 768 x 4 = 3 MiB.
const QSize kScreen(1024, 768);

// How far the resident memory at the end may lie above the one after the
// warm-up. The show holds the picture on the screen and the one decoded
// ahead, each up to 3 MiB here, so two samples may differ by up to 6 MiB
// with the same code and no leak, depending on which two pictures are in
// the buffers; malloc keeps some freed memory for reuse as well. 8 MiB
// covers that and no more: a leak of one of these pictures per change
// (10 s) passes it within the first two minutes of the run.
constexpr double kAllowanceMiB = 8.0;

struct Sample {
    double seconds;
    long rssKiB;
    long hwmKiB;
};

long statusKiB(qint64 pid, const char *key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// A small photo-like JPEG: a colour of its own, shaded down the picture,
// at one of a range of sizes up to the screen's.
QByteArray pictureBytes(int serial, QRandomGenerator &random)
{
    const int w = 160 + int(random.bounded(800));
    const int h = random.bounded(3) == 0 ? std::min(768, w * 4 / 3) : w * 3 / 4;
    const QColor base = QColor::fromHsv((serial * 137) % 360, 200, 230);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        const double shade = 0.6 + 0.4 * double(y) / h;
        for (int x = 0; x < w; ++x) {
            const int grain = int((x * 31 + y * 17) % 23) - 11;
            line[x] = qRgb(std::clamp(int(base.red() * shade) + grain, 0, 255),
                           std::clamp(int(base.green() * shade) + grain, 0, 255),
                           std::clamp(int(base.blue() * shade) + grain, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 88);
    return bytes;
}

// Names spread over the list's order, so that new pictures land before,
// after and between the ones on the screen and decoded ahead.
QString pictureName(int serial, QRandomGenerator &random)
{
    return QStringLiteral("p%1-%2.jpg").arg(random.bounded(1000000), 6, 10, QLatin1Char('0')).arg(serial);
}

// Least-squares slope of the samples from `from` on, in KiB an hour.
double slopeKiBPerHour(const std::vector<Sample> &samples, double from)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample &s : samples) {
        if (s.seconds < from)
            continue;
        const double x = s.seconds / 3600.0;
        n += 1;
        sx += x;
        sy += double(s.rssKiB);
        sxx += x * x;
        sxy += x * double(s.rssKiB);
    }
    const double d = n * sxx - sx * sx;
    return n >= 2 && d > 0 ? (n * sxy - sx * sy) / d : 0.0;
}

}  // namespace

int soakMain(int argc, char **argv)
{
    int seconds = 1800;
    int every = 10;
    int count = 30;
    QString display;
    bool removing = true;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--soak" && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--every" && i + 1 < argc)
            every = std::max(1, std::atoi(argv[++i]));
        else if (a == "--pictures" && i + 1 < argc)
            count = std::max(2, std::atoi(argv[++i]));
        else if (a == "--display" && i + 1 < argc)
            display = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--add-only")
            removing = false;
        else {
            std::fprintf(stderr, "usage: lumivane_bench --soak SECONDS [--every S] [--pictures N] [--display :D] [--add-only]\n");
            return 2;
        }
    }
    int qargc = 1;
    char name[] = "lumivane_bench";
    char *qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);

    QStringList tools = {QStringLiteral("xdotool"), QStringLiteral("xwininfo"), QStringLiteral("xprop"),
                         QStringLiteral("import")};
    if (display.isEmpty())
        tools.prepend(QStringLiteral("Xvfb"));
    if (const QString missing = e2e::missingProgram(tools); !missing.isEmpty()) {
        std::printf("soak: SKIP (%s is not installed)\n", qPrintable(missing));
        return 77;
    }
    e2e::XDesktop x;
    if (display.isEmpty()) {
        if (!x.start(kScreen)) {
            std::printf("soak: FAIL (could not start Xvfb)\n");
            return 1;
        }
    } else {
        x.useDisplay(display);
    }
    e2e::Case work;
    if (!work.make()) {
        std::printf("soak: FAIL (could not make the temporary folders)\n");
        return 1;
    }
    const auto fail = [&work](const QString &why) {
        std::printf("soak: FAIL (%s)\n", qPrintable(why));
        std::fflush(stdout);
        work.end(true);
        return 1;
    };
    const QString pics = work.filePath(QStringLiteral("pics"));
    const QString staging = work.filePath(QStringLiteral("staging"));
    QDir().mkpath(staging);

    QRandomGenerator random(22);
    std::vector<QString> present;  // in the order they came
    int serial = 0;
    for (; serial < count; ++serial) {
        const QString file = pictureName(serial, random);
        QFile f(QDir(pics).filePath(file));
        const QByteArray bytes = pictureBytes(serial, random);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return fail(QStringLiteral("could not write %1").arg(f.fileName()));
        present.push_back(file);
    }

    std::printf("soak: %d s, a picture in%s every %d s, %d pictures, 1 s between pictures, display %s\n", seconds,
                removing ? " and one out" : "", every, count, qPrintable(x.display()));
    std::printf("folder %s\n", qPrintable(pics));
    std::fflush(stdout);
    e2e::Show show(x, work, kScreen);
    const e2e::Started started =
        show.start(pics, {}, e2e::settingsBytes(-1, 0, 1, pics, 1), QColor());
    if (!started)
        return fail(QStringLiteral("the show did not come up: %1").arg(started.why));
    QProcess *program = started.process;
    const qint64 pid = program->processId();

    std::vector<Sample> samples;
    QSet<QString> boxes;
    QByteArray lastScreen;
    int screenChanges = 0;
    int screenSamples = 0;
    QString died;
    QElapsedTimer clock;
    clock.start();
    const auto sample = [&] {
        const double at = clock.elapsed() / 1000.0;
        samples.push_back({at, statusKiB(pid, "VmRSS:"), statusKiB(pid, "VmHWM:")});
        const QImage shot = show.screenshot();
        if (!shot.isNull()) {
            const QByteArray hash = QCryptographicHash::hash(
                QByteArrayView(reinterpret_cast<const char *>(shot.constBits()), shot.sizeInBytes()),
                QCryptographicHash::Md5);
            if (!lastScreen.isEmpty()) {
                ++screenSamples;
                screenChanges += hash != lastScreen;
            }
            lastScreen = hash;
        }
    };
    const auto watchWindows = [&] {
        for (const e2e::Window &w : show.viewableWindows()) {
            if (w.id == started.window.id || w.type == QLatin1String("SPLASH") || boxes.contains(w.id))
                continue;
            boxes.insert(w.id);
            std::printf("  %6.1f s  a window came up: \"%s\" (%s) %dx%d\n", clock.elapsed() / 1000.0,
                        qPrintable(w.name), qPrintable(w.type), w.geometry.width(), w.geometry.height());
            // What it says is kept for a look.
            if (boxes.size() == 1) {
                QTest::qWait(500);
                const QString kept = QDir::current().absoluteFilePath(QStringLiteral("soak-first-window.png"));
                if (show.screenshot().copy(w.geometry).save(kept))
                    std::printf("            kept as %s\n", qPrintable(kept));
            }
            std::fflush(stdout);
        }
    };

    sample();
    for (int step = 1; clock.elapsed() < qint64(seconds) * 1000; ++step) {
        // The windows are looked at every second, so a box that comes and
        // goes between two changes is seen too.
        while (clock.elapsed() < qint64(step) * every * 1000 && clock.elapsed() < qint64(seconds) * 1000) {
            watchWindows();
            if (program->state() != QProcess::Running)
                break;
            QTest::qWait(1000);
        }
        if (program->state() != QProcess::Running) {
            died = QStringLiteral("the program ended by itself after %1 s with status %2")
                       .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                       .arg(program->exitCode());
            break;
        }
        if (clock.elapsed() >= qint64(seconds) * 1000)
            break;

        // In: renamed in whole from a folder beside it, or written in place
        // in two parts and closed, as a copy does; in turn.
        const QString added = pictureName(serial, random);
        const QByteArray bytes = pictureBytes(serial, random);
        ++serial;
        const bool renamed = step % 2 == 1;
        if (renamed) {
            QFile f(QDir(staging).filePath(added));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return fail(QStringLiteral("could not write %1").arg(f.fileName()));
            f.close();
            if (!QFile::rename(f.fileName(), QDir(pics).filePath(added)))
                return fail(QStringLiteral("could not move %1 in").arg(added));
        } else {
            QFile f(QDir(pics).filePath(added));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes.left(bytes.size() / 2)) != bytes.size() / 2 || !f.flush())
                return fail(QStringLiteral("could not write %1").arg(f.fileName()));
            QTest::qWait(200);
            if (f.write(bytes.mid(bytes.size() / 2)) != bytes.size() - bytes.size() / 2)
                return fail(QStringLiteral("could not write %1").arg(f.fileName()));
            f.close();
        }
        present.push_back(added);
        // Out: one of the older half.
        QString removed = QStringLiteral("nothing");
        if (removing) {
            const auto gone = present.begin() + random.bounded(int(present.size() / 2));
            removed = *gone;
            present.erase(gone);
            if (!QFile::remove(QDir(pics).filePath(removed)))
                return fail(QStringLiteral("could not remove %1").arg(removed));
        }

        sample();
        const Sample &s = samples.back();
        std::printf("  %6.1f s  RSS %7.1f MiB  HWM %7.1f MiB  %s %s, -%s\n", s.seconds, s.rssKiB / 1024.0,
                    s.hwmKiB / 1024.0, renamed ? "moved in" : "copied in", qPrintable(added), qPrintable(removed));
        std::fflush(stdout);
    }
    watchWindows();

    bool escaped = false;
    if (died.isEmpty()) {
        if (!x.sendKey(started.window.id, QStringLiteral("Escape")))
            died = QStringLiteral("Escape could not be pressed");
        else if (!e2e::Show::waitForFinished(program, 10000))
            died = QStringLiteral("the program still ran 10 s after Escape");
        else if (program->exitStatus() != QProcess::NormalExit || program->exitCode() != 0)
            died = QStringLiteral("the program ended with status %1 after Escape").arg(program->exitCode());
        else
            escaped = true;
    }

    // The first minute (a third of a short run) lets the show's caches and
    // the allocator settle; the run is judged from there on.
    const double warmUp = std::min(60.0, seconds / 3.0);
    const auto afterWarmUp = std::find_if(samples.begin(), samples.end(),
                                          [warmUp](const Sample &s) { return s.seconds >= warmUp; });
    long maxRss = 0;
    long maxHwm = 0;
    for (const Sample &s : samples) {
        maxRss = std::max(maxRss, s.rssKiB);
        maxHwm = std::max(maxHwm, s.hwmKiB);
    }
    const long rssWarm = afterWarmUp != samples.end() ? afterWarmUp->rssKiB : -1;
    const long rssEnd = samples.empty() ? -1 : samples.back().rssKiB;
    const double growthMiB = (rssEnd - rssWarm) / 1024.0;
    std::printf("RSS after the first %.0f s      %7.1f MiB\n", warmUp, rssWarm / 1024.0);
    std::printf("RSS at the end                %7.1f MiB (%+.1f MiB; allowed %+.1f)\n", rssEnd / 1024.0, growthMiB,
                kAllowanceMiB);
    std::printf("RSS largest sample            %7.1f MiB; peak (VmHWM) %.1f MiB\n", maxRss / 1024.0, maxHwm / 1024.0);
    std::printf("RSS slope after %.0f s          %+7.0f KiB/hour over %d samples\n", warmUp,
                slopeKiBPerHour(samples, warmUp), int(std::count_if(samples.begin(), samples.end(), [warmUp](const Sample &s) {
                    return s.seconds >= warmUp;
                })));
    std::printf("message boxes seen            %lld\n", qlonglong(boxes.size()));
    std::printf("the screen changed between    %d of %d pairs of samples\n", screenChanges, screenSamples);
    std::printf("pictures moved/copied in      %d, removed %d\n", serial - count, removing ? serial - count : 0);

    QStringList why;
    if (!boxes.isEmpty())
        why << QStringLiteral("%1 message box%2 came up").arg(boxes.size()).arg(boxes.size() == 1 ? "" : "es");
    if (!died.isEmpty())
        why << died;
    if (rssWarm < 0 || samples.size() < 2)
        why << QStringLiteral("too few memory samples");
    else if (growthMiB > kAllowanceMiB)
        why << QStringLiteral("RSS grew by %1 MiB").arg(growthMiB, 0, 'f', 1);
    std::printf("%s\n", why.isEmpty() ? "soak: PASS" : qPrintable(QStringLiteral("soak: FAIL (%1)").arg(why.join(QStringLiteral("; ")))));
    std::fflush(stdout);
    work.end(!why.isEmpty() && !escaped);
    return why.isEmpty() ? 0 : 1;
}

}  // namespace soakbench
