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

#include <cstdlib>

// After winsock2.h, which must come before windows.h.
#include "support/CommandLineWin32.h"

namespace testsupport {
namespace {

constexpr int kStartTimeoutMs = 30000;
constexpr int kStopTimeoutMs = 10000;
constexpr int kScriptTimeoutMs = 120000;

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

// Starts server_bridge.py with the bridge's own options (before SCRIPT), the script and
// its arguments; the connected link to the bridge, or INVALID_SOCKET with error set.
SOCKET startBridge(const std::vector<std::string>& options, const std::string& script,
                   const std::vector<std::string>& arguments, std::string& error)
{
    const auto dosNameOf = wineFunction<DosNameOf>("wine_get_dos_file_name");
    if (!dosNameOf) {
        error = "the test servers are Linux programs: run this test under wine";
        return INVALID_SOCKET;
    }
    WCHAR* python = dosNameOf("/usr/bin/python3");
    if (!python) {
        error = "no /usr/bin/python3";
        return INVALID_SOCKET;
    }
    const std::wstring program(python);
    HeapFree(GetProcessHeap(), 0, python);

    int linkPort = 0;
    const SOCKET listener = listenOnLoopback(linkPort);
    if (listener == INVALID_SOCKET) {
        error = "cannot listen on loopback";
        return INVALID_SOCKET;
    }
    std::wstring commandLine = quoted(program) + L" " + quoted(wide(std::string(TAOLIN_TEST_SUPPORT_DIR) + "/server_bridge.py"))
                             + L" --report-to " + std::to_wstring(linkPort);
    for (const std::string& option : options)
        commandLine += L" " + quoted(wide(option));
    commandLine += L" " + quoted(wide(script));
    for (const std::string& argument : arguments)
        commandLine += L" " + quoted(wide(argument));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        error = "cannot start server_bridge.py (error " + std::to_string(GetLastError()) + ")";
        closesocket(listener);
        return INVALID_SOCKET;
    }
    if (info.hThread)
        CloseHandle(info.hThread);
    if (info.hProcess)
        CloseHandle(info.hProcess);

    const SOCKET link = waitReadable(listener, kStartTimeoutMs) ? accept(listener, nullptr, nullptr) : INVALID_SOCKET;
    closesocket(listener);
    if (link == INVALID_SOCKET)
        error = "server_bridge.py did not connect (its errors are on stderr)";
    return link;
}

// The first line the bridge sends, without its end; empty when none comes within patience.
std::string readLine(SOCKET link, int patienceMs)
{
    std::string line;
    char buffer[64];
    while (line.find('\n') == std::string::npos && waitReadable(link, patienceMs)) {
        const int n = recv(link, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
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
    // Wine names C: files through the prefix's link "dosdevices/c:", which points to
    // "drive_c". The servers take an account as NAME:PASSWORD:ROOT, so the root must not
    // hold a colon: name the same folder without the link.
    const std::string link = "/dosdevices/c:/";
    if (const size_t at = result.find(link); at != std::string::npos)
        result.replace(at, link.size(), "/drive_c/");
    return result;
}

int runScript(const std::string& script, const std::vector<std::string>& arguments)
{
    std::string error;
    const SOCKET link = startBridge({"--exit-code"}, script, arguments, error);
    if (link == INVALID_SOCKET)
        return -1;
    const std::string code = readLine(link, kScriptTimeoutMs);
    closesocket(link);
    return code.empty() ? -1 : std::atoi(code.c_str());
}

std::string LocalServer::start(const std::string& script, const std::vector<std::string>& arguments)
{
    const SOCKET link = startBridge({}, script, arguments, error_);
    if (link == INVALID_SOCKET)
        return {};
    process_ = static_cast<intptr_t>(link);
    return readLine(link, kStartTimeoutMs);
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
