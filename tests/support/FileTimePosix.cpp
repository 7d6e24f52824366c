/*
 * Sets a path's last write time on POSIX directly through std::filesystem.
 */
#include "support/TempDir.h"

namespace testsupport {

void setModifiedTime(const std::filesystem::path& path, std::filesystem::file_time_type when)
{
    std::filesystem::last_write_time(path, when);
}

} // namespace testsupport
