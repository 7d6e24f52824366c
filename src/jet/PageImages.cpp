/*
 * Builds Jet 4 page images in memory: a header page written in unmasked coordinates and then
 * masked, row pages that fill from the end behind a 14-byte prefix and slot table, and usage-map
 * rows whose bitmap starts at a multiple of 8. RowPage writes its free space and slot count into
 * its own bytes after every add, so bytes() is a complete page at any moment.
 */
#include "jet/PageImages.h"

#include "jet/Header.h"
#include "jet/Result.h"

#include <cmath>
#include <cstring>

namespace jet {

Bytes encodeHeaderPage(std::u16string_view password, double created)
{
    Bytes page(kPageSize, 0);
    page[1] = 1;
    std::memcpy(page.data() + 4, "Standard Jet DB", 15);
    page[0x14] = 1;
    // Present in every Jet 4 header seen; its meaning is not known.
    static const uint8_t pattern[24] = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    std::memcpy(page.data() + 0x18, pattern, sizeof pattern);
    putU16(page, 0x3C, 1252);
    putU32(page, 0x3E, 0);
    // A file without a password still holds the date mask here (the mask XOR zeros).
    uint32_t m = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(created)));
    for (size_t i = 0; i < 40; ++i) {
        uint8_t plain = 0;
        // UTF-16 units past the password's end stay zero, so those bytes hold the bare mask.
        if (i / 2 < password.size())
            plain = uint8_t(password[i / 2] >> (8 * (i % 2)));
        page[0x42 + i] = plain ^ uint8_t(m >> (8 * (i % 4)));
    }
    putU16(page, 0x6E, 1033);
    std::memcpy(page.data() + 0x72, &created, 8);
    static const uint8_t tail[8] = {0x54, 0x06, 0, 0, '4', '.', '0', 0};
    std::memcpy(page.data() + 0x98, tail, sizeof tail);
    for (size_t at = 0xE00; at < kPageSize; at += 2)
        page[at + 1] = 1;
    page[0xE00] = 1;
    // Masking comes last, after every field is in place.
    applyHeaderMask(page, Version::Jet4);
    return page;
}

// 4096 minus the 14-byte prefix leaves 4082 bytes for rows and their slot entries.
RowPage::RowPage(uint32_t owner) : page_(kPageSize, 0), free_(kPageSize - 14)
{
    page_[kPageTypeOffset] = PageData;
    page_[1] = 0x01;
    putU16(page_, 2, uint16_t(free_));
    putU32(page_, kPageOwnerOffset, owner);
}

bool RowPage::fits(size_t rowLength) const
{
    // A row costs its length plus a 2-byte slot entry, and slot numbers are returned as a byte; a
    // 4080-byte row just fits an empty page (4080 + 2 = 4082).
    return slots_ < 255 && rowLength + 2 <= free_;
}

uint8_t RowPage::add(std::span<const uint8_t> row)
{
    if (!fits(row.size()))
        throw FormatError("a row of " + std::to_string(row.size()) + " bytes does not fit its page");
    // Rows grow down from the page end: a first row of 100 bytes starts at 3996, and 3996 is
    // written into the slot at offset 14.
    size_t start = lowestRow_ - row.size();
    std::memcpy(page_.data() + start, row.data(), row.size());
    putU16(page_, 14 + 2 * slots_, uint16_t(start));
    lowestRow_ = start;
    free_ -= row.size() + 2;
    ++slots_;
    putU16(page_, 2, uint16_t(free_));
    putU16(page_, 12, uint16_t(slots_));
    return uint8_t(slots_ - 1);
}

namespace {

constexpr size_t kMinBitmapBytes = 64;
constexpr size_t kGlobalSpareBytes = 8; // bitmap bytes past the last page

Bytes inlineMap(uint32_t start, size_t bitmapBytes)
{
    Bytes row(kInlineMapHeader + bitmapBytes, 0);
    putU32(row, 1, start);
    return row;
}

void setBit(Bytes& row, uint32_t start, uint32_t page)
{
    uint32_t bit = page - start;
    row[kInlineMapHeader + bit / 8] |= uint8_t(1u << (bit % 8));
}

} // namespace

Bytes emptyBitmapPage(size_t pageSize)
{
    Bytes page(pageSize, 0);
    page[kPageTypeOffset] = PageUsageBitmap;
    page[1] = 0x01;
    return page;
}

Bytes encodeInlineUsageMap(const std::vector<uint32_t>& pages)
{
    if (pages.empty())
        return inlineMap(0, kMinBitmapBytes);
    uint32_t low = pages.front(), high = pages.front();
    for (uint32_t p : pages) {
        low = std::min(low, p);
        high = std::max(high, p);
    }
    // With pages 13 and 900: start 8, bitmap (900 - 8) / 8 + 1 = 112 bytes, above the 64-byte
    // minimum.
    uint32_t start = low & ~7u;
    Bytes row = inlineMap(start, std::max<size_t>(kMinBitmapBytes, (high - start) / 8 + 1));
    for (uint32_t p : pages)
        setBit(row, start, p);
    return row;
}

Bytes encodeGlobalUsageMap(uint32_t pageCount)
{
    // With 100 pages: 13 + 8 = 21 bytes, raised to 64, so bits 100 to 511 are set as free.
    Bytes row = inlineMap(0, std::max<size_t>(kMinBitmapBytes, (pageCount + 7) / 8 + kGlobalSpareBytes));
    size_t capacity = (row.size() - kInlineMapHeader) * 8;
    for (uint32_t p = pageCount; p < capacity; ++p)
        setBit(row, 0, p);
    return row;
}

uint32_t globalUsageMapCapacity()
{
    const size_t secondRow = kInlineMapHeader + kMinBitmapBytes;
    // Takes from the page the 14-byte prefix, two 2-byte slot entries, the whole second row and
    // this row's header and spare bytes; eight pages per remaining byte.
    const size_t room = kPageSize - 14 - 2 * 2 - secondRow - kInlineMapHeader - kGlobalSpareBytes;
    return uint32_t(room * 8);
}

} // namespace jet
