#pragma once
#include <cstdint>

// The choice of the next picture, apart from loading it.
struct NextIndexResult {
    int16_t index = 0;
    int error = 0;  // run-time error number of a failed step, 0 if none
};

// Random order: floor(r * count), r in [0, 1), so always inside the list
// (0 for an empty one). Folder order: the entry after `counter`, back to 0
// after the last entry or beyond a list that has shrunk; -1 starts the list.
// A counter of 32767 cannot be advanced in 16 bits: overflow, index 0.
NextIndexResult nextIndex(int16_t counter, int16_t picCount, bool randomOrder, double r);
