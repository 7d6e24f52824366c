#include "jet/DataPage.h"

#include "jet/ByteCursor.h"
#include "jet/PageFile.h"
#include "jet/Result.h"

#include <string>

namespace jet {

DataPageHeader decodeDataPage(std::span<const uint8_t> page, const FormatConstants& fmt)
{
    ByteCursor c(page.data(), page.size());
    if (c.u8() != PageData)
        throw FormatError("expected a data page");
    c.skip(1);
    DataPageHeader h;
    h.freeSpace = c.u16();
    h.owner = c.u32();
    c.seek(fmt.rowCountOffset);
    uint16_t count = c.u16();
    size_t tableEnd = fmt.rowCountOffset + 2 + size_t(count) * 2;
    if (!c.ok() || tableEnd > page.size())
        throw FormatError("data page slot count out of range");
    h.slots.resize(count);
    uint32_t end = static_cast<uint32_t>(page.size());
    for (RowSlot& s : h.slots) {
        s.raw = c.u16();
        s.start = s.raw & SlotOffsetMask;
        s.end = end;
        // A row never starts inside the slot table or after the row before it. A
        // deleted slot that breaks this holds nothing; it must not shorten its neighbour.
        if (s.start < tableEnd || s.start > s.end) {
            if (!s.deleted())
                throw FormatError("data page slot out of range");
            s.start = s.end;
        }
        end = s.start;
    }
    return h;
}

std::vector<uint8_t> readRowAt(const PageFile& file, RowPointer at)
{
    std::vector<uint8_t> page = file.readPage(at.page);
    DataPageHeader h = decodeDataPage(page, file.format());
    if (at.slot >= h.slots.size())
        throw FormatError("row pointer to missing slot " + std::to_string(at.slot) + " on page " +
                          std::to_string(at.page));
    const RowSlot& s = h.slots[at.slot];
    return std::vector<uint8_t>(page.begin() + s.start, page.begin() + s.end);
}

} // namespace jet
