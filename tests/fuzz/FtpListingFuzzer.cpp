// libFuzzer target: FTP directory listings as a server may send them. The first two
// bytes move "today" over two centuries, so year-less Unix stamps meet every year end.
#include "platform/FtpListing.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    using namespace std::chrono;
    const sys_days today = sys_days(year(1950) / January / 1) + days(data[0] | data[1] << 8);
    const std::string listing(reinterpret_cast<const char*>(data) + 2, size - 2);
    for (const platform::FtpListEntry& entry : platform::parseFtpListing(listing, today).entries)
        if (entry.name.empty() || entry.size < 0 || !std::isfinite(entry.modified))
            std::abort();
    return 0;
}
