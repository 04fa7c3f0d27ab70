#pragma once
#include <functional>

class QObject;

// The requests to end that come from outside the window: SIGTERM (logout,
// shutdown), SIGHUP (the session or terminal went away) and SIGINT
// (Ctrl+C). A signal handler may do next to nothing safely, so the handler
// only writes the signal's number into a pipe; the event loop reads it and
// calls `onEnd` there, where the program may save and close as it always
// does. A request that comes while the event loop is busy waits for it.
namespace platform {

// From now on each of the three signals calls `onEnd(signalNumber)` in the
// event loop of the calling thread, for as long as `context` lives. False
// when the pipe or the handlers could not be set up (then the signals keep
// their default action and end the program at once).
bool onEndSignals(QObject *context, std::function<void(int signalNumber)> onEnd);

}  // namespace platform
