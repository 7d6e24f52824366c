#include "jet/LongValue.h"

#include "jet/ByteCursor.h"
#include "jet/DataPage.h"
#include "jet/PageFile.h"
#include "jet/Result.h"
#include "jet/TableDef.h"

#include <algorithm>
#include <unordered_set>

namespace jet {

Bytes readLongValue(const PageFile& file, std::span<const uint8_t> field)
{
    Bytes value;
    readLongValue(file, field, value);
    return value;
}

void readLongValue(const PageFile& file, std::span<const uint8_t> field, Bytes& value)
{
    ByteCursor c(field.data(), field.size());
    uint32_t word = c.u32();
    RowPointer first = RowPointer::fromDisk(c.u32());
    c.skip(4);
    if (!c.ok())
        throw FormatError("long value header is truncated");
    const uint32_t length = word & 0x3FFFFFFFu;
    const uint32_t kind = word & 0xC0000000u;
    // No value can be longer than the file it lives in.
    if (uint64_t(length) > uint64_t(file.pageCount()) * file.pageSize())
        throw FormatError("long value length exceeds the file");

    value.clear();
    if (kind == LongValueInline) {
        auto data = c.bytes(length);
        if (!c.ok())
            throw FormatError("inline long value is truncated");
        value.assign(data.begin(), data.end());
        return;
    }
    if (kind == LongValueSingle) {
        const PageBytes page = file.page(first.page);
        const RowSlot row = decodeSlot(*page, file.format(), first.slot);
        if (row.end - row.start < length)
            throw FormatError("long value row is shorter than its length");
        value.assign(page->begin() + row.start, page->begin() + row.start + length);
        return;
    }
    if (kind != LongValueChain)
        throw FormatError("unknown long value kind");

    value.reserve(length);
    RowPointer at = first;
    // Each piece adds at least one byte and no row may come twice, so the walk ends.
    std::unordered_set<uint32_t> visited;
    while (value.size() < length) {
        if (at.page == 0 || !visited.insert(at.toDisk()).second)
            throw FormatError("long value chain is broken");
        const PageBytes page = file.page(at.page);
        const RowSlot row = decodeSlot(*page, file.format(), at.slot);
        if (row.end - row.start <= 4)
            throw FormatError("long value chain piece is empty");
        ByteCursor piece(page->data() + row.start, 4);
        at = RowPointer::fromDisk(piece.u32());
        const size_t take = std::min<size_t>(row.end - row.start - 4, length - value.size());
        const auto data = page->begin() + row.start + 4;
        value.insert(value.end(), data, data + static_cast<std::ptrdiff_t>(take));
    }
}

} // namespace jet
