// LocalServer under wine: the servers are Linux programs on the same machine. Wine starts
// a Linux program for CreateProcess, but detached, with no pipe to read from and no
// process to wait for or end. So the test listens on a loopback port and starts
// server_bridge.py with it: the bridge runs the server, connects, sends the port the
// server printed, and stops the server when the connection closes (the test's stop(), or
// its end, however it ends), then closes its side.
#include "support/LocalServer.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

// After winsock2.h, which must come before windows.h.
#include "support/CommandLineWin32.h"

namespace testsupport {
namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kStopTimeoutMs = 10000;

// Wine's own conversions between Linux and Windows paths; absent on Windows itself.
using UnixNameOf = char*(CDECL*)(LPCWSTR);
using DosNameOf = WCHAR*(CDECL*)(LPCSTR);

template <typename Function>
Function wineFunction(const char* name)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

bool waitReadable(SOCKET socket, int milliseconds)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &wait) == 1;
}

// A listening socket on a free loopback port, and that port.
SOCKET listenOnLoopback(int& port)
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return INVALID_SOCKET;
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0
        || listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        closesocket(listener);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return listener;
}

} // namespace

std::string serverPath(const std::filesystem::path& path)
{
    static const auto unixNameOf = wineFunction<UnixNameOf>("wine_get_unix_file_name");
    if (!unixNameOf)
        return path.string();
    char* name = unixNameOf(std::filesystem::absolute(path).c_str());
    if (!name)
        return path.string();
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

std::string LocalServer::start(const std::string& script, const std::vector<std::string>& arguments)
{
    const auto dosNameOf = wineFunction<DosNameOf>("wine_get_dos_file_name");
    if (!dosNameOf) {
        error_ = "the test servers are Linux programs: run this test under wine";
        return {};
    }
    WCHAR* python = dosNameOf("/usr/bin/python3");
    if (!python) {
        error_ = "no /usr/bin/python3";
        return {};
    }
    const std::wstring program(python);
    HeapFree(GetProcessHeap(), 0, python);

    int linkPort = 0;
    const SOCKET listener = listenOnLoopback(linkPort);
    if (listener == INVALID_SOCKET) {
        error_ = "cannot listen on loopback";
        return {};
    }
    std::wstring commandLine = quoted(program) + L" " + quoted(wide(std::string(TAOLIN_TEST_SUPPORT_DIR) + "/server_bridge.py"))
                             + L" --report-to " + std::to_wstring(linkPort) + L" " + quoted(wide(script));
    for (const std::string& argument : arguments)
        commandLine += L" " + quoted(wide(argument));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        error_ = "cannot start server_bridge.py (error " + std::to_string(GetLastError()) + ")";
        closesocket(listener);
        return {};
    }
    if (info.hThread)
        CloseHandle(info.hThread);
    if (info.hProcess)
        CloseHandle(info.hProcess);

    const SOCKET link = waitReadable(listener, kStartTimeoutMs) ? accept(listener, nullptr, nullptr) : INVALID_SOCKET;
    closesocket(listener);
    if (link == INVALID_SOCKET) {
        error_ = "server_bridge.py did not connect (its errors are on stderr)";
        return {};
    }
    process_ = static_cast<intptr_t>(link);
    std::string line;
    char buffer[64];
    while (line.find('\n') == std::string::npos && waitReadable(link, kStartTimeoutMs)) {
        const int n = recv(link, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

void LocalServer::stop()
{
    if (process_ == -1)
        return;
    const auto link = static_cast<SOCKET>(process_);
    // The bridge stops the server once this side is closed, then closes its own.
    shutdown(link, SD_SEND);
    char buffer[64];
    while (waitReadable(link, kStopTimeoutMs) && recv(link, buffer, sizeof buffer, 0) > 0) {
    }
    closesocket(link);
}

} // namespace testsupport
