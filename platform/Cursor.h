#pragma once

// The mouse pointer's display counter: the pointer is visible while the
// counter is 0 or more. ShowCursor(true) raises it by one, ShowCursor(false)
// lowers it by one; both return the new value. The show relies on this
// counting rule to hide the pointer at every switch and show it at a key.
namespace platform {

int ShowCursor(bool show);

// The counter as it stands (tests).
int cursorCounter();

// Back to a visible pointer with the counter at 0 (tests).
void resetCursorCounter();

}  // namespace platform
