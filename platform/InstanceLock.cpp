#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

QByteArray g_name;
int g_lockFd = -1;

QByteArray lockName()
{
    if (g_name.isEmpty())
        g_name = "lumivane-instance-" + QByteArray::number(static_cast<qulonglong>(getuid()));
    return g_name;
}

socklen_t makeAddress(sockaddr_un &addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const QByteArray name = lockName();
    // A leading NUL puts the name in the abstract namespace.
    const size_t len = std::min<size_t>(name.size(), sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, name.constData(), len);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
}

// Whether the socket bound to our name belongs to this user.
bool heldBySameUser()
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr;
    const socklen_t len = makeAddress(addr);
    bool same = false;
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0) {
        ucred cred{};
        socklen_t credLen = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0)
            same = cred.uid == getuid();
    } else if (errno == EAGAIN) {
        // The holder's queue is full: someone keeps it busy; a copy of ours
        // most likely, so do not start a second show over it.
        same = true;
    }
    close(fd);
    return same;
}

}  // namespace

bool anotherInstanceRunning()
{
    if (g_lockFd >= 0)
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;  // no lock to be had: better to run than to refuse
    sockaddr_un addr;
    const socklen_t len = makeAddress(addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0 && listen(fd, 8) == 0) {
        g_lockFd = fd;
        return false;
    }
    const int bindErr = errno;
    close(fd);
    if (bindErr != EADDRINUSE)
        return false;
    return heldBySameUser();
}

void setInstanceLockName(const QByteArray &name)
{
    g_name = name;
}

QByteArray instanceLockName()
{
    return lockName();
}

void releaseInstanceLock()
{
    if (g_lockFd >= 0) {
        close(g_lockFd);
        g_lockFd = -1;
    }
}

}  // namespace platform
