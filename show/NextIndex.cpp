/*
 * Picks the next list position for random or folder order, and finds the first entry that is not
 * left out by going round the list.
 */
#include "show/NextIndex.h"

#include <cmath>
#include <cstdint>

NextIndexResult nextIndex(int counter, int picCount, bool randomOrder, double r)
{
    NextIndexResult out;
    if (randomOrder) {
        if (r < 0 || !(r < 1))
            r = 0;
        const double count = picCount > 0 ? picCount : 0;
        out.index = static_cast<int>(std::floor(r * count));
        if (out.index >= picCount && picCount > 0)
            out.index = picCount - 1;
        return out;
    }
    // Counter plus one is taken in 64 bits so INT_MAX cannot overflow; counter 4 with 5 pictures
    // gives 5, past the last entry, so 0.
    const int64_t index = int64_t(counter) + 1;
    out.index = index > picCount - 1 ? 0 : int(index);
    return out;
}

int firstUsableIndex(int index, int picCount, const std::function<bool(int)> &leftOut)
{
    const int span = picCount > 0 ? picCount : 1;
    if (index < 0 || index >= span)
        return index;
    for (int step = 0; step < span; ++step) {
        // With index 3 of 5 and entries 3 and 4 left out, the steps look at 3, 4, then 0.
        const int i = (index + step) % span;
        if (!leftOut(i))
            return i;
    }
    return -1;
}
