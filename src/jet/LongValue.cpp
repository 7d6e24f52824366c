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

    if (kind == LongValueInline) {
        auto data = c.bytes(length);
        if (!c.ok())
            throw FormatError("inline long value is truncated");
        return Bytes(data.begin(), data.end());
    }
    if (kind == LongValueSingle) {
        std::vector<uint8_t> row = readRowAt(file, first);
        if (row.size() < length)
            throw FormatError("long value row is shorter than its length");
        row.resize(length);
        return row;
    }
    if (kind != LongValueChain)
        throw FormatError("unknown long value kind");

    Bytes value;
    value.reserve(length);
    RowPointer at = first;
    // Each piece adds at least one byte and no row may come twice, so the walk ends.
    std::unordered_set<uint32_t> visited;
    while (value.size() < length) {
        if (at.page == 0 || !visited.insert(at.toDisk()).second)
            throw FormatError("long value chain is broken");
        std::vector<uint8_t> row = readRowAt(file, at);
        if (row.size() <= 4)
            throw FormatError("long value chain piece is empty");
        ByteCursor piece(row.data(), row.size());
        at = RowPointer::fromDisk(piece.u32());
        size_t take = std::min<size_t>(row.size() - 4, length - value.size());
        value.insert(value.end(), row.begin() + 4, row.begin() + 4 + static_cast<long>(take));
    }
    return value;
}

} // namespace jet
