#include "jet/DataPage.h"

#include "jet/ByteCursor.h"
#include "jet/PageFile.h"
#include "jet/Result.h"

#include <optional>
#include <string>

namespace jet {

namespace {

// Reads the page header into h (not its slots) and calls onSlot(index, slot) for every
// slot in order. Throws FormatError as decodeDataPage documents.
template <class OnSlot>
void walkDataPage(std::span<const uint8_t> page, const FormatConstants& fmt, DataPageHeader& h, OnSlot&& onSlot)
{
    ByteCursor c(page.data(), page.size());
    if (c.u8() != PageData)
        throw FormatError("expected a data page");
    c.skip(1);
    h.freeSpace = c.u16();
    h.owner = c.u32();
    c.seek(fmt.rowCountOffset);
    uint16_t count = c.u16();
    size_t tableEnd = fmt.rowCountOffset + 2 + size_t(count) * 2;
    if (!c.ok() || tableEnd > page.size())
        throw FormatError("data page slot count out of range");
    uint32_t end = static_cast<uint32_t>(page.size());
    for (uint16_t i = 0; i < count; ++i) {
        RowSlot s;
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
        onSlot(i, s);
    }
}

} // namespace

DataPageHeader decodeDataPage(std::span<const uint8_t> page, const FormatConstants& fmt)
{
    DataPageHeader h;
    decodeDataPage(page, fmt, h);
    return h;
}

void decodeDataPage(std::span<const uint8_t> page, const FormatConstants& fmt, DataPageHeader& out)
{
    out.slots.clear();
    walkDataPage(page, fmt, out, [&](uint16_t, const RowSlot& s) { out.slots.push_back(s); });
}

RowSlot decodeSlot(std::span<const uint8_t> page, const FormatConstants& fmt, uint16_t index)
{
    DataPageHeader h;
    std::optional<RowSlot> found;
    walkDataPage(page, fmt, h, [&](uint16_t i, const RowSlot& s) {
        if (i == index)
            found = s;
    });
    if (!found)
        throw FormatError("row pointer to missing slot " + std::to_string(index));
    return *found;
}

std::vector<uint8_t> readRowAt(const PageFile& file, RowPointer at)
{
    const PageBytes page = file.page(at.page);
    const RowSlot s = decodeSlot(*page, file.format(), at.slot);
    return std::vector<uint8_t>(page->begin() + s.start, page->begin() + s.end);
}

} // namespace jet
