#pragma once
// A look at a connected socket without waiting, for the transfers' one FTP connection.
#include <cstdint>

namespace platform {

// A socket as the system names it: a file descriptor on POSIX, a SOCKET on Windows.
// Both fit in this type and come back unchanged.
using SocketHandle = std::uintptr_t;

// True when something waits to be read on socket (data, or the peer's close); false when
// nothing does or the socket cannot be asked. Returns at once.
//
// One implementation per operating system (SocketPollPosix.cpp, SocketPollWin32.cpp).
bool hasUnreadInput(SocketHandle socket);

} // namespace platform
