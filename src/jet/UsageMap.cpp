#include "jet/UsageMap.h"

#include "jet/ByteCursor.h"
#include "jet/DataPage.h"
#include "jet/PageFile.h"
#include "jet/Result.h"

#include <algorithm>

namespace jet {

namespace {

void collectBits(std::span<const uint8_t> bitmap, uint64_t firstPage, uint32_t pageCount, std::vector<uint32_t>& out)
{
    for (size_t byte = 0; byte < bitmap.size(); ++byte) {
        if (bitmap[byte] == 0)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            uint64_t page = firstPage + byte * 8 + bit;
            if ((bitmap[byte] >> bit & 1) && page < pageCount)
                out.push_back(static_cast<uint32_t>(page));
        }
    }
}

} // namespace

std::vector<uint32_t> decodeUsageMap(const PageFile& file, std::span<const uint8_t> mapRow)
{
    ByteCursor c(mapRow.data(), mapRow.size());
    uint8_t kind = c.u8();
    std::vector<uint32_t> pages;
    if (kind == 0x00) {
        uint32_t first = c.u32();
        if (!c.ok())
            throw FormatError("usage map is truncated");
        collectBits(mapRow.subspan(5), first, file.pageCount(), pages);
    } else if (kind == 0x01) {
        const uint64_t perBitmapPage = uint64_t(file.pageSize() - 4) * 8;
        for (uint64_t k = 0; c.remaining() >= 4; ++k) {
            uint32_t bitmapPage = c.u32();
            if (bitmapPage == 0)
                continue;
            std::vector<uint8_t> page = file.readPage(bitmapPage);
            if (page[0] != PageUsageBitmap)
                throw FormatError("usage map points at a page that is not a bitmap page");
            collectBits(std::span<const uint8_t>(page).subspan(4), k * perBitmapPage, file.pageCount(), pages);
        }
    } else {
        throw FormatError("unknown usage map kind");
    }
    // A damaged reference map may name one bitmap page twice; list each page once.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

std::vector<uint32_t> readUsageMap(const PageFile& file, RowPointer at)
{
    std::vector<uint8_t> row = readRowAt(file, at);
    return decodeUsageMap(file, row);
}

} // namespace jet
