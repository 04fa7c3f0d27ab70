#include "platform/EndSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// [0] is written by the handler, [1] read by the event loop. Both ends are
// non-blocking: a handler never waits, whatever piles up.
int g_pipe[2] = {-1, -1};

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
    errno = savedErrno;
}

}  // namespace

bool onEndSignals(QObject *context, std::function<void(int signalNumber)> onEnd)
{
    if (g_pipe[0] < 0
        && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(qintptr(g_pipe[1]), QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onEnd = std::move(onEnd)] {
        char bytes[16];
        ssize_t n;
        int first = 0;
        while ((n = ::read(g_pipe[1], bytes, sizeof bytes)) > 0) {
            if (first == 0)
                first = bytes[0];
        }
        if (first != 0)
            onEnd(first);
    });
    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    // Calls the program was making go on: the request is dealt with later,
    // in the event loop, not by failing whatever was under way.
    action.sa_flags = SA_RESTART;
    for (const int s : kEndSignals) {
        if (::sigaction(s, &action, nullptr) != 0)
            return false;
    }
    return true;
}

}  // namespace platform
