/*
 * ChildProcess on Windows: one quoted wide command line goes to CreateProcessW. The process handle
 * stays in handle_ until the destructor closes it. wait uses WaitForSingleObject, and kill uses
 * TerminateProcess followed by a wait.
 */
#include "support/ChildProcess.h"
#include "support/CommandLineWin32.h"

#include <windows.h>

namespace testsupport {

namespace {

// Turns the intptr_t in handle_ back into the process HANDLE.
HANDLE processOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    // The quoted program is also the first word of the command line, so the child sees it as its
    // argv[0].
    std::wstring commandLine = quoted(program.native());
    for (const std::string& argument : arguments)
        commandLine += L" " + quoted(wide(argument));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // The command line goes through a non-const buffer. No handles are inherited, and the child
    // gets this process's environment and working folder.
    started_ = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &info);
    if (started_) {
        // The thread handle is closed at once; only the process handle is kept.
        CloseHandle(info.hThread);
        handle_ = reinterpret_cast<intptr_t>(info.hProcess);
    }
}

ChildProcess::~ChildProcess()
{
    if (started_ && !exitCode_)
        kill();
    // Closed after any kill above, and only when the process was started.
    if (started_)
        CloseHandle(processOf(handle_));
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds patience)
{
    // The millisecond count of patience is cast to DWORD. A timeout leaves exitCode_ empty.
    if (started_ && !exitCode_
        && WaitForSingleObject(processOf(handle_), static_cast<DWORD>(patience.count())) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(processOf(handle_), &code);
        exitCode_ = static_cast<int>(code);
    }
    return exitCode_;
}

void ChildProcess::kill()
{
    if (!started_ || exitCode_)
        return;
    // The process ends with code 137, but exitCode_ becomes -1, as on POSIX.
    TerminateProcess(processOf(handle_), 137);
    // Waits until the process is fully gone, so the exit code is final.
    WaitForSingleObject(processOf(handle_), INFINITE);
    exitCode_ = -1;
}

} // namespace testsupport
