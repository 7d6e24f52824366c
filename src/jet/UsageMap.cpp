/*
 * Turns a usage map row into the ascending list of page numbers whose bits are set. A reference
 * map's bitmap pages are read through a caller-supplied function, so any caller with its own view
 * of the pages can decode too. The PageFile overloads only bind that function to the file's
 * readPage.
 */
#include "jet/UsageMap.h"

#include "jet/ByteCursor.h"
#include "jet/DataPage.h"
#include "jet/PageFile.h"
#include "jet/Result.h"

#include <algorithm>

namespace jet {

void collectSetBits(std::span<const uint8_t> bitmap, uint64_t first, uint64_t limit, std::vector<uint32_t>& out)
{
    for (size_t byte = 0; byte < bitmap.size(); ++byte) {
        if (bitmap[byte] == 0) // most of a bitmap page is
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            // Bit 3 of byte 2 with first 100 names page 100 + 16 + 3 = 119; pages at or past limit
            // are dropped.
            const uint64_t page = first + byte * 8 + bit;
            if ((bitmap[byte] >> bit & 1) && page < limit)
                out.push_back(static_cast<uint32_t>(page));
        }
    }
}

std::vector<uint32_t> decodeUsageMap(std::span<const uint8_t> mapRow, uint32_t pageCount, uint32_t pageSize,
                                     const ReadMapPage& readPage)
{
    ByteCursor c(mapRow.data(), mapRow.size());
    uint8_t kind = c.u8();
    std::vector<uint32_t> pages;
    if (kind == UsageMapInline) {
        uint32_t first = c.u32();
        if (!c.ok())
            throw FormatError("usage map is truncated");
        collectSetBits(mapRow.subspan(kInlineMapHeader), first, pageCount, pages);
        return pages;
    }
    if (kind != UsageMapReference)
        throw FormatError("unknown usage map kind");
    const uint64_t perBitmapPage = uint64_t(pageSize - kBitmapPageHeader) * 8;
    // Entry k covers pages from k * perBitmapPage on, and a zero entry is skipped but still
    // advances k. With 4096-byte pages and a 4-byte header, each entry covers 32736 pages. Fewer
    // than four trailing bytes are ignored.
    for (uint64_t k = 0; c.remaining() >= 4; ++k) {
        uint32_t bitmapPage = c.u32();
        if (bitmapPage == 0)
            continue;
        std::vector<uint8_t> page = readPage(bitmapPage);
        if (page[kPageTypeOffset] != PageUsageBitmap)
            throw FormatError("usage map points at a page that is not a bitmap page");
        collectSetBits(std::span<const uint8_t>(page).subspan(kBitmapPageHeader), k * perBitmapPage, pageCount, pages);
    }
    // A damaged reference map may name one bitmap page twice; list each page once.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

std::vector<uint32_t> decodeUsageMap(const PageFile& file, std::span<const uint8_t> mapRow)
{
    return decodeUsageMap(mapRow, file.pageCount(), file.pageSize(), [&](uint32_t p) { return file.readPage(p); });
}

std::vector<uint32_t> readUsageMap(const PageFile& file, RowPointer at)
{
    std::vector<uint8_t> row = readRowAt(file, at);
    return decodeUsageMap(file, row);
}

} // namespace jet
