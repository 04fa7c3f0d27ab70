#include "show/NextIndex.h"

#include "platform/ErrorTable.h"

#include <cmath>
#include <limits>

NextIndexResult nextIndex(int16_t counter, int16_t picCount, bool randomOrder, double r)
{
    NextIndexResult out;
    if (randomOrder) {
        if (r < 0 || !(r < 1))
            r = 0;
        const double count = picCount > 0 ? picCount : 0;
        out.index = static_cast<int16_t>(std::floor(r * count));
        if (out.index >= picCount && picCount > 0)
            out.index = static_cast<int16_t>(picCount - 1);
        return out;
    }
    if (counter == std::numeric_limits<int16_t>::max()) {
        out.error = platform::ErrOverflow;
        return out;
    }
    int index = counter + 1;
    if (index > picCount - 1)
        index = 0;
    out.index = static_cast<int16_t>(index);
    return out;
}

int16_t firstUsableIndex(int16_t index, int16_t picCount, const std::function<bool(int)> &leftOut)
{
    const int span = picCount > 0 ? picCount : 1;
    if (index < 0 || index >= span)
        return index;
    for (int step = 0; step < span; ++step) {
        const int i = (index + step) % span;
        if (!leftOut(i))
            return static_cast<int16_t>(i);
    }
    return -1;
}
