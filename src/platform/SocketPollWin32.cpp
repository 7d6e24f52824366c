// The socket services with WSAPoll and ioctlsocket (Windows).
#include "platform/SocketPoll.h"

#include <winsock2.h>

namespace platform {

bool hasUnreadInput(SocketHandle socket)
{
    // POLLRDNORM asks whether normal data can be read; a timeout of zero returns at once, and
    // SOCKET_ERROR (-1) gives false.
    WSAPOLLFD watched{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    return WSAPoll(&watched, 1, 0) > 0;
}

SocketHandle openNonBlockingSocket(int family, int type, int protocol)
{
    const SOCKET opened = ::socket(family, type, protocol);
    if (opened == INVALID_SOCKET)
        return static_cast<SocketHandle>(INVALID_SOCKET);
    // FIONBIO with a nonzero value makes the socket non-blocking; if that fails, the socket is
    // closed so that no blocking socket is handed out.
    u_long nonBlocking = 1;
    if (ioctlsocket(opened, FIONBIO, &nonBlocking) != 0) {
        closesocket(opened);
        return static_cast<SocketHandle>(INVALID_SOCKET);
    }
    return static_cast<SocketHandle>(opened);
}

} // namespace platform
