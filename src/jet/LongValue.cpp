/*
 * Turns a memo or OLE value into the field a row holds, and reads it back. A value is kept inline
 * after the header, in one LVAL row, or in a chain of rows that each start with a pointer to the
 * next. walkLongValue is the one routine that follows those rows: it hands each row's data to a
 * visitor and reports, as a fault, where a damaged header or chain stopped it. readLongValue
 * checks the header against the file's size, then copies inline bytes directly or gathers the
 * stored rows through that walk, turning faults into FormatError.
 */
#include "jet/LongValue.h"

#include "jet/DataPage.h"
#include "jet/PageFile.h"
#include "jet/Result.h"
#include "jet/TableDef.h"

#include <algorithm>
#include <unordered_set>

namespace jet {

Bytes storeLongValue(std::span<const uint8_t> value, const PlaceLongValueRow& place)
{
    if (value.size() > kMaxLongValueLength)
        throw FormatError("value is too long to store");
    const uint32_t length = static_cast<uint32_t>(value.size());
    if (value.size() <= kMaxInlineLongValue) {
        Bytes field = encodeLongValueHeader({LongValueInline, length, {}});
        field.insert(field.end(), value.begin(), value.end());
        return field;
    }
    if (value.size() <= kMaxSingleLongValue)
        return encodeLongValueHeader({LongValueSingle, length, place(Bytes(value.begin(), value.end()))});
    RowPointer next;
    // Rounds up, so 10000 bytes make 3 pieces of 4072, 4072 and 1856 bytes.
    const size_t pieces = (value.size() + kMaxChainPiece - 1) / kMaxChainPiece;
    // Counts down so the last piece is placed first; each earlier piece then holds the pointer to
    // the one placed just after it, and the final `next` is the chain's head.
    for (size_t i = pieces; i-- > 0;) {
        const auto piece = value.subspan(i * kMaxChainPiece, std::min(kMaxChainPiece, value.size() - i * kMaxChainPiece));
        Bytes row;
        row.reserve(4 + piece.size());
        appendU32(row, next.toDisk());
        row.insert(row.end(), piece.begin(), piece.end());
        next = place(std::move(row));
    }
    return encodeLongValueHeader({LongValueChain, length, next});
}

LongValueWalk walkLongValue(const LongValueHeader& header, const LongValueRowSource& rowAt,
                            const LongValueRowVisitor& visit)
{
    if (header.kind == LongValueInline)
        return {LongValueFault::None, {}, true};
    if (header.kind == LongValueSingle) {
        const std::optional<std::span<const uint8_t>> row = rowAt(header.first);
        if (!row)
            return {LongValueFault::Stopped, header.first};
        // The single row may hold more than the length, but never less.
        if (row->size() < header.length)
            return {LongValueFault::ShortRow, header.first};
        visit(header.first, *row);
        return {LongValueFault::None, {}, true};
    }
    if (header.kind != LongValueChain)
        return {LongValueFault::UnknownKind, header.first};
    // Keyed by the pointer's disk form, so any row met twice ends the walk as a Loop.
    std::unordered_set<uint32_t> visited;
    uint64_t gathered = 0;
    RowPointer at = header.first;
    while (gathered < header.length) {
        if (at.page == 0)
            return {LongValueFault::EndsEarly, at};
        if (!visited.insert(at.toDisk()).second)
            return {LongValueFault::Loop, at};
        const std::optional<std::span<const uint8_t>> piece = rowAt(at);
        if (!piece)
            return {LongValueFault::Stopped, at};
        // Each piece must add at least one byte after its 4-byte pointer, so the gathered count
        // always grows and the loop ends.
        if (piece->size() <= 4)
            return {LongValueFault::EmptyPiece, at};
        const RowPointer here = at;
        at = RowPointer::fromDisk(getU32(*piece, 0));
        gathered += piece->size() - 4;
        visit(here, piece->subspan(4));
    }
    // The last piece's pointer is not followed, but one leading back into the chain is still
    // reported; `whole` stays true because every byte was visited.
    if (at.page != 0 && visited.count(at.toDisk()))
        return {LongValueFault::Loop, at, true};
    return {LongValueFault::None, {}, true};
}

Bytes readLongValue(const PageFile& file, std::span<const uint8_t> field)
{
    Bytes value;
    readLongValue(file, field, value);
    return value;
}

void readLongValue(const PageFile& file, std::span<const uint8_t> field, Bytes& value)
{
    const std::optional<LongValueHeader> header = decodeLongValueHeader(field);
    if (!header)
        throw FormatError("long value header is truncated");
    const uint32_t length = header->length;
    // No value can be longer than the file it lives in.
    if (uint64_t(length) > uint64_t(file.pageCount()) * file.pageSize())
        throw FormatError("long value length exceeds the file");

    value.clear();
    if (header->kind == LongValueInline) {
        if (field.size() - kLongValueHeaderSize < length)
            throw FormatError("inline long value is truncated");
        const auto data = field.subspan(kLongValueHeaderSize, length);
        value.assign(data.begin(), data.end());
        return;
    }
    if (header->kind == LongValueChain)
        value.reserve(length);
    PageBytes page;
    const LongValueWalk walk = walkLongValue(
        *header,
        [&](RowPointer at) -> std::optional<std::span<const uint8_t>> {
            // Kept outside the lambda so the returned span stays valid until the next row is
            // fetched.
            page = file.page(at.page);
            const RowSlot row = decodeSlot(*page, file.format(), at.slot);
            return std::span<const uint8_t>(*page).subspan(row.start, row.end - row.start);
        },
        [&](RowPointer, std::span<const uint8_t> data) {
            // Clamps to the bytes still wanted, so surplus bytes in the last piece or single row
            // are dropped.
            const size_t take = std::min<size_t>(data.size(), length - value.size());
            value.insert(value.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
        });
    // A fault met only after the whole value was gathered does not make the read fail.
    if (walk.whole)
        return;
    switch (walk.fault) {
    case LongValueFault::None:
    case LongValueFault::Stopped: return;
    case LongValueFault::UnknownKind: throw FormatError("unknown long value kind");
    case LongValueFault::ShortRow: throw FormatError("long value row is shorter than its length");
    case LongValueFault::EmptyPiece: throw FormatError("long value chain piece is empty");
    case LongValueFault::EndsEarly:
    case LongValueFault::Loop: throw FormatError("long value chain is broken");
    }
}

} // namespace jet
