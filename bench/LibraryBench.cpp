/*
 * Measures how long the program takes to start over a picture tree, and how much memory it uses.
 * libraryMain runs the running executable again several times with --start-child. Each child,
 * through childMain, writes a settings file into a temporary program folder, brings up the main
 * form and prints one line of times and memory figures. runStart reads that line into
 * StartFigures. After each child, libraryMain also times `find TREE -type f`, then prints the
 * median of every figure. The child's argument order and the positions of the fields it prints
 * must match what runStart expects.
 */
#include "LibraryBench.h"

#include "../tests/CraftedPictures.h"
#include "pictures/LiveFolder.h"
#include "pictures/PictureSearch.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "settings/Module1.h"
#include "show/frmLumivane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace librarybench {

namespace {

// Milliseconds since this process began, from the kernel's own record.
double msSinceProcessStart()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The result is -1 when /proc cannot be read, and median passes that value on like any other
    // sample.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may itself hold blanks or ')', so the line is cut after the
    // last ')' and the blank after it, which drops the pid and the name.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Field 22 of the line is the start time in clock ticks since boot;
    // after the name it is the 20th.
    const double startTicks = fields.value(19).toDouble();
    // With 100 ticks a second and a start at 12345 ticks, the process began 123450 ms after boot,
    // so the result can be no finer than one tick.
    const double ticks = double(sysconf(_SC_CLK_TCK));
    // CLOCK_BOOTTIME counts the same time since boot as the start time.
    timespec boot {};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    // Boot time in milliseconds minus the start time in milliseconds gives the process's age in
    // milliseconds.
    return (double(boot.tv_sec) * 1000.0 + double(boot.tv_nsec) / 1e6) - startTicks * 1000.0 / ticks;
}

}  // namespace

int childMain(const QStringList &args)
{
    // The arguments are the tree, the subfolder flag, the saved place and the splash milliseconds;
    // with fewer than four the exit code is 2, which runStart takes as a failure.
    if (args.size() < 4)
        return 2;
    int argc = 1;
    char name[] = "lumivane";
    char *argv[] = {name, nullptr};
    // QApplication keeps argc by reference, so argc and argv must outlive app; they stay in scope
    // to the end of the function.
    QApplication app(argc, argv);
    platform::initResources();
    // A message box is written to stderr instead of being shown, and the parent passes the child's
    // stderr through.
    platform::setMsgBoxHook([](const QString &text, platform::MsgIcon) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    });
    QTemporaryDir prog;
    // A fresh temporary program folder per child, and a lock name that holds the child's pid, so
    // each run has its own settings and lock.
    platform::setProgramFolderForTesting(prog.path());
    platform::setInstanceLockName("lumivane-bench-start-" + QByteArray::number(QCoreApplication::applicationPid()));
    QFile ini(prog.filePath(QStringLiteral("Lumivane.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    // The tree (args 0), the subfolder flag (args 1) and the saved place (args 2) go into fixed
    // lines of the settings file, and the other lines stay constant.
    ini.write(QStringLiteral("%1\r\n0\r\n%2\r\n0\r\n5\r\n\"%3\"\r\n\"/\"\r\n1\r\n")
                  .arg(args.at(2), args.at(1), args.at(0))
                  .toUtf8());
    ini.close();
    frmLumivane::splashMs = args.at(3).toInt();

    frmLumivane w;
    // A start that fails returns 1, which runStart treats as a failed run.
    if (!w.Form_Load())
        return 1;
    w.show();
    // repaint paints at once, so the first time is taken only after the first picture is drawn.
    w.repaint();
    const double first = msSinceProcessStart();
    const long peak = crafted::procStatusKb("VmHWM:");
    // Both the count found so far and the shown path are read before the search is waited for, so
    // they describe the moment of the first picture.
    const long foundAtFirst = Module1::PicCount();
    const QString shown = Module1::PicList.path(Module1::ShownPic);
    pictures::currentSearch().waitForEnd();
    const double walk = msSinceProcessStart();
    // The folder is followed once its list is complete: walked once more,
    // each folder watched as it is read.
    while (pictures::currentSearch().running() || pictures::LiveFolder::instance()->walking()
           || !pictures::LiveFolder::instance()->following())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double follow = msSinceProcessStart();
    const long followPeak = crafted::procStatusKb("VmHWM:");
    // Each value follows its label, so values sit at the odd positions 1 to 13 and the path starts
    // at 15. The path comes last because it may hold blanks.
    std::printf("first %.1f walk %.1f peak %ld found-at-first %ld found %d follow %.1f followpeak %ld shown %s\n",
                first, walk, peak, foundAtFirst, Module1::PicCount(), follow, followPeak, qPrintable(shown));
    std::fflush(stdout);
    w.saveAndEnd();
    return 0;
}

bool runStart(const QString &self, const QString &root, bool subfolders, int saved, int splashMs,
              StartFigures &out)
{
    QProcess child;
    // The child's stderr reaches our own stderr, and only its stdout is read here.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--start-child"), root, subfolders ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(saved), QString::number(splashMs)});
    // The child gets up to ten minutes. A timeout or a non-zero exit code both give false.
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return false;
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    // Eight label–value pairs make at least 16 fields, and the first label must be "first".
    if (f.size() < 16 || f.at(0) != "first")
        return false;
    out.firstMs = f.at(1).toDouble();
    out.walkMs = f.at(3).toDouble();
    out.peakKiB = f.at(5).toLong();
    out.foundAtFirst = f.at(7).toLong();
    out.found = f.at(9).toLong();
    out.followMs = f.at(11).toDouble();
    out.followPeakKiB = f.at(13).toLong();
    // split keeps empty parts, so joining the parts from position 15 with blanks gives back a path
    // that holds blanks, runs of blanks included.
    out.shown = QString::fromUtf8(f.mid(15).join(' '));
    return true;
}

namespace {

// The vector is taken by copy, so sorting leaves the caller's order alone. An empty vector gives
// -1; {5,1,3} gives 3; {4,1,3,2} gives (2+3)/2 = 2.5.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int libraryMain(int argc, char **argv)
{
    QString root;
    bool subfolders = true;
    int saved = -1, splash = 3000, runs = 5;
    // The loop starts at index 0, and every argument that is not an option becomes the tree, so
    // the last such argument wins. atoi turns text that is no number into 0.
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--flat")
            subfolders = false;
        else if (a == "--saved" && i + 1 < argc)
            saved = std::atoi(argv[++i]);
        else if (a == "--splash" && i + 1 < argc)
            splash = std::atoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            root = QString::fromLocal8Bit(argv[i]);
    }
    // Children inherit this environment, so they also run on the offscreen platform unless a
    // platform was set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc0 = 1;
    char name[] = "lumivane_bench";
    char *argv0[] = {name, nullptr};
    QCoreApplication app(argc0, argv0);
    // The path of this executable, run again as each child.
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> first, walk, peak, atFirst, find, follow, followPeak;
    long found = -1;
    QString shown;
    for (int r = 0; r < runs; ++r) {
        StartFigures f;
        if (!runStart(self, root, subfolders, saved, splash, f)) {
            std::fprintf(stderr, "the start over %s failed\n", qPrintable(root));
            return 1;
        }
        first.push_back(f.firstMs);
        walk.push_back(f.walkMs);
        // KiB are turned into MiB here, before the medians are taken.
        peak.push_back(double(f.peakKiB) / 1024.0);
        atFirst.push_back(double(f.foundAtFirst));
        follow.push_back(f.followMs);
        followPeak.push_back(double(f.followPeakKiB) / 1024.0);
        // The total found and the shown path come from the last run only, not from a median.
        found = f.found;
        shown = f.shown;
        QElapsedTimer t;
        t.start();
        QProcess findRun;
        findRun.setStandardOutputFile(QProcess::nullDevice());
        // find's output is discarded and its exit status is not checked. The timer includes the
        // start of the find process.
        findRun.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
        findRun.waitForFinished(600000);
        find.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("tree %s, %s, saved place %d, splash %d ms, %d runs: %ld pictures\n", qPrintable(root),
                subfolders ? "with subfolders" : "folder alone", saved, splash, runs, found);
    std::printf("  first picture on the screen  %9.1f ms after the process started (found by then: %.0f)\n",
                median(first), median(atFirst));
    std::printf("  first picture shown          %s\n", qPrintable(shown));
    std::printf("  the whole walk               %9.1f ms after the process started\n", median(walk));
    std::printf("  find TREE -type f            %9.1f ms\n", median(find));
    std::printf("  peak memory, first picture   %9.1f MiB\n", median(peak));
    std::printf("  folder followed (walked again, watched) %9.1f ms after the process started\n", median(follow));
    std::printf("  peak memory, folder followed %9.1f MiB\n", median(followPeak));
    return 0;
}

}  // namespace librarybench
