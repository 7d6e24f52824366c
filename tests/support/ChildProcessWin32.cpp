#include "support/ChildProcess.h"

#include <windows.h>

namespace testsupport {

namespace {

std::wstring wide(const std::string& utf8)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(size_t(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

// One word of a command line, quoted so that CommandLineToArgvW gives it back as it is.
std::wstring quoted(const std::wstring& word)
{
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

HANDLE processOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::wstring commandLine = quoted(program.native());
    for (const std::string& argument : arguments)
        commandLine += L" " + quoted(wide(argument));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    started_ = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &info);
    if (started_) {
        CloseHandle(info.hThread);
        handle_ = reinterpret_cast<intptr_t>(info.hProcess);
    }
}

ChildProcess::~ChildProcess()
{
    if (started_ && !exitCode_)
        kill();
    if (started_)
        CloseHandle(processOf(handle_));
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds patience)
{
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
    TerminateProcess(processOf(handle_), 137);
    WaitForSingleObject(processOf(handle_), INFINITE);
    exitCode_ = -1;
}

} // namespace testsupport
