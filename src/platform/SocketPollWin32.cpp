// The socket poll with WSAPoll (Windows).
#include "platform/SocketPoll.h"

#include <winsock2.h>

namespace platform {

bool hasUnreadInput(SocketHandle socket)
{
    WSAPOLLFD watched{static_cast<SOCKET>(socket), POLLRDNORM, 0};
    return WSAPoll(&watched, 1, 0) > 0;
}

} // namespace platform
