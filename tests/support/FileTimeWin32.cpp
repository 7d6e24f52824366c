/*
 * Sets a file's or folder's last write time on Windows with SetFileTime, converting file_time_type
 * into FILETIME ticks. Any failure throws filesystem_error with the Windows error code.
 */
#include "support/TempDir.h"

#include <windows.h>

#include <chrono>
#include <system_error>

namespace testsupport {

void setModifiedTime(const std::filesystem::path& path, std::filesystem::file_time_type when)
{
    // FILETIME counts 100 ns from 1601-01-01, 11644473600 s before the Unix epoch.
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // to_sys gives the time since the Unix epoch, which is then counted in 100 ns Ticks.
    const auto sinceUnixEpoch = std::chrono::file_clock::to_sys(when).time_since_epoch();
    // Example: the Unix epoch itself becomes 0 + 116444736000000000 ticks.
    const int64_t ticks = std::chrono::duration_cast<Ticks>(sinceUnixEpoch).count() + 11644473600LL * 10000000;
    // FILETIME holds the 64-bit count as a low and a high 32-bit half.
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // A folder opens only with backup semantics.
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Only the last write time is passed; the creation and access times stay as they were.
    const bool set = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, nullptr, &time);
    // Read before CloseHandle, which could overwrite the error.
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // Reports failure in the same form that std::filesystem::last_write_time uses.
    if (!set)
        throw std::filesystem::filesystem_error("cannot set the modification time", path,
                                                std::error_code(static_cast<int>(error), std::system_category()));
}

} // namespace testsupport
