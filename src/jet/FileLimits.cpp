/*
 * Builds the refusal for a write that would pass the page limit and throws it as FormatError; a
 * count equal to the limit is allowed.
 */
#include "jet/FileLimits.h"

#include "jet/Result.h"

namespace jet {

namespace {

std::string byteSize(uint64_t bytes)
{
    const char* units[] = {"bytes", "KiB", "MiB", "GiB"};
    size_t unit = 0;
    // Divides only while the result stays exact: 2147483648 bytes shows as 2 GiB, while 1536 stays
    // 1536 bytes.
    while (unit + 1 < std::size(units) && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + " " + units[unit];
}

} // namespace

std::string pageLimitMessage(uint32_t limit, uint32_t pageSize)
{
    return "the database file would grow past its limit of " + std::to_string(limit) + " pages (" +
           byteSize(uint64_t(limit) * pageSize) + "); nothing was changed";
}

void checkPageLimit(uint64_t pages, uint32_t limit, uint32_t pageSize)
{
    if (pages > limit)
        throw FormatError(pageLimitMessage(limit, pageSize));
}

} // namespace jet
