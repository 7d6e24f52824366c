// The socket poll with poll() (POSIX).
#include "platform/SocketPoll.h"

#include <poll.h>

namespace platform {

bool hasUnreadInput(SocketHandle socket)
{
    pollfd watched{static_cast<int>(socket), POLLIN, 0};
    return poll(&watched, 1, 0) > 0;
}

} // namespace platform
