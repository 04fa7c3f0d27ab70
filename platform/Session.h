#pragma once

// What the session round the program offers before Qt is started: whether
// anybody reads its standard error, and whether a window of the program's
// would be seen.
namespace platform {

// True when standard error is a terminal, where the user reads what the
// program writes there; false when the program was started from the
// desktop (a menu, "Open with"), whose launchers pass it on to no one.
bool standardErrorIsTerminal();

// True when Qt would open its windows on an X display that answers: the
// platform is X11 (not Qt's offscreen one, say), and $DISPLAY connects.
// Qt ends the process when it cannot reach its display, so a window that
// is only an extra is opened only after asking this.
bool xDisplayAnswers();

}  // namespace platform
