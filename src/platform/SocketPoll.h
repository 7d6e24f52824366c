#pragma once
// The two socket services the transfers need from the system: a look at a connected
// socket without waiting, and the sockets curl opens. One implementation per operating
// system (SocketPollPosix.cpp, SocketPollWin32.cpp).
#include <cstdint>

namespace platform {

// A socket as the system names it: a file descriptor on POSIX, a SOCKET on Windows.
// Both fit in this type and come back unchanged.
using SocketHandle = std::uintptr_t;

// True when something waits to be read on socket (data, or the peer's close); false when
// nothing does or the socket cannot be asked. Returns at once.
bool hasUnreadInput(SocketHandle socket);

// A new socket, non-blocking from the start; the system's invalid socket (all bits set)
// when none can be had. curl makes the sockets it connects non-blocking itself, but not
// the one an FTP transfer in active mode listens on for the server. Its Winsock wait
// resets the write event of each socket it waits on with a send of zero bytes, and under
// wine that send waits on a blocking listening socket until the server connects: for
// ever, when the server stalls. A listening socket that never blocks ends that wait at once.
SocketHandle openNonBlockingSocket(int family, int type, int protocol);

} // namespace platform
