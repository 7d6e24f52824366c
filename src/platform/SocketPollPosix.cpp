// The socket services with poll() and fcntl() (POSIX).
#include "platform/SocketPoll.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool hasUnreadInput(SocketHandle socket)
{
    // With a timeout of zero, poll returns at once; any event it reports counts as input, and its
    // -1 on failure gives false.
    pollfd watched{static_cast<int>(socket), POLLIN, 0};
    return poll(&watched, 1, 0) > 0;
}

SocketHandle openNonBlockingSocket(int family, int type, int protocol)
{
    const int opened = ::socket(family, type, protocol);
    if (opened < 0)
        return static_cast<SocketHandle>(-1);
    // The current flags are read first so that only O_NONBLOCK is added; if either call fails, the
    // socket is closed and all bits set are returned.
    const int flags = fcntl(opened, F_GETFL);
    if (flags < 0 || fcntl(opened, F_SETFL, flags | O_NONBLOCK) < 0) {
        close(opened);
        return static_cast<SocketHandle>(-1);
    }
    return static_cast<SocketHandle>(opened);
}

} // namespace platform
