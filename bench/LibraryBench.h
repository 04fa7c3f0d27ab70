#pragma once
#include <QString>
#include <QStringList>

// The start of the show over a whole photo library: the real start-up of
// the program, in a process of its own, timed from the process's start to
// the first picture placed on the screen (the splash's three seconds
// included), with the process's peak memory at that moment, and then to the
// end of the walk.
namespace librarybench {

struct StartFigures {
    double firstMs = -1;     // process start to the first picture on the screen
    double walkMs = -1;      // process start to the end of the walk
    long peakKiB = -1;       // peak resident memory with the first picture up
    long foundAtFirst = -1;  // pictures found when the first one came up
    long found = -1;         // pictures found in all
    double followMs = -1;    // process start to the folder followed (walked again, watched)
    long followPeakKiB = -1; // peak resident memory once it is followed
    QString shown;           // the path of the first picture shown
};

// The child's side: `args` are the tree, 0 or 1 for its subfolders, the
// saved place and the splash's milliseconds. Prints one line of figures.
int childMain(const QStringList &args);

// Runs `self --start-child ...` and reads its figures; false on failure.
bool runStart(const QString &self, const QString &root, bool subfolders, int saved, int splashMs,
              StartFigures &out);

// `lumivane_bench --library TREE [--flat] [--saved N] [--splash MS] [--runs N]`:
// the show's start over TREE in N children, and `find TREE -type f` beside
// it; medians.
int libraryMain(int argc, char **argv);

}  // namespace librarybench
