// The process list from a Toolhelp snapshot (Windows).
#include "platform/ProcessList.h"

#include <windows.h>

#include <tlhelp32.h>

namespace platform {

namespace {

// The file name after the last directory separator, in UTF-8.
std::string fileNameInUtf8(std::wstring_view path)
{
    // Both separators are looked for; a path that ends in one leaves nothing after it and gives
    // empty text.
    const size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring_view::npos)
        path.remove_prefix(slash + 1);
    if (path.empty())
        return {};
    const int length = static_cast<int>(path.size());
    // The first call, with no buffer, asks for the UTF-8 byte count; the string is sized to that
    // and the second call fills it. A failed count gives a size of 0 and so an empty name.
    const int size = WideCharToMultiByte(CP_UTF8, 0, path.data(), length, nullptr, 0, nullptr, nullptr);
    std::string name(size_t(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), length, name.data(), size, nullptr, nullptr);
    return name;
}

} // namespace

std::vector<std::string> runningExecutableNames()
{
    std::vector<std::string> names;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return names;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless dwSize holds the size of the structure.
    entry.dwSize = sizeof entry;
    // Process32FirstW fills in the first entry and each Process32NextW the next one, until a call
    // returns FALSE.
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        std::string name = fileNameInUtf8(entry.szExeFile);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    CloseHandle(snapshot);
    return names;
}

std::string ownExecutableName()
{
    return fileNameInUtf8(ownExecutablePath().native());
}

std::filesystem::path ownExecutablePath()
{
    // GetModuleFileNameW returns the full buffer size when it had to cut the path, so the buffer
    // doubles until the length fits below it: a 300-character path gives 260 at first, then 300 in
    // a 520-character buffer.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace platform
