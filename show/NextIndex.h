#pragma once
#include <cstdint>
#include <functional>

// The choice of the next picture, apart from loading it.
struct NextIndexResult {
    int index = 0;
    int error = 0;  // run-time error number of a failed step, 0 if none
};

// Random order: floor(r * count), r in [0, 1), so always inside the list
// (0 for an empty one). Folder order: the entry after `counter`, back to 0
// after the last entry or beyond a list that has shrunk; -1 starts the list.
// Any counter at or beyond the end, the largest place a settings file can
// hold included, starts the list again.
NextIndexResult nextIndex(int counter, int picCount, bool randomOrder, double r);

// The first entry from `index` (0 or more) on, going round the list, that
// is not left out; -1 when every entry is. An empty list is looked at as its
// one slot 0 (which may still name a file of an earlier list). An index
// beyond the list is given back as it is, for the load to report.
int firstUsableIndex(int index, int picCount, const std::function<bool(int)> &leftOut);
