/*
 * Platform-independent helpers beside the per-system File code: path text for messages, the file
 * clock, free disk space, and a lock wait that polls File::tryLock.
 */
#include "jet/File.h"

#include <algorithm>
#include <thread>

namespace jet {

std::string pathText(const std::filesystem::path& path)
{
    // u8string holds char8_t, and this copies its bytes unchanged into a std::string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

int64_t fileClockNow()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<uint64_t> freeSpaceAt(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(path, ec);
    // std::filesystem::space reports an all-ones value for a field it cannot determine, which is
    // treated the same as an error.
    if (ec || space.available == static_cast<std::uintmax_t>(-1))
        return std::nullopt;
    return space.available;
}

bool waitForLock(File& file, FileLock which, LockMode mode, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The pause between tries doubles from 200 µs up to 10 ms. The deadline is checked only after
    // a failed try, so even zero patience makes one attempt.
    auto pause = std::chrono::microseconds(200);
    while (!file.tryLock(which, mode)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace jet
