#include "jet/LongValueWriter.h"

#include "jet/ByteCursor.h"
#include "jet/LongValue.h"
#include "jet/PageImages.h"
#include "jet/Result.h"
#include "jet/EditablePage.h"
#include "jet/RowStore.h"
#include "jet/WriteTransaction.h"

#include <unordered_set>

namespace jet {

namespace {

constexpr size_t kMaxSingleRow = 4076;
constexpr size_t kMaxChainPiece = 4072;
constexpr uint32_t kMaxLength = 0x3FFFFFFF;

std::vector<uint8_t> header(uint32_t kindAndLength, RowPointer first)
{
    std::vector<uint8_t> h;
    appendU32(h, kindAndLength);
    appendU32(h, first.toDisk());
    appendU32(h, 0);
    return h;
}

} // namespace

std::vector<uint8_t> storeLongValue(WriteTransaction& tx, const TableDef& table, const Column& column,
                                    std::span<const uint8_t> data)
{
    if (data.size() > kMaxLength)
        throw FormatError("value is too long to store");
    const uint32_t length = static_cast<uint32_t>(data.size());
    if (data.size() <= kMaxInlineLongValue) {
        std::vector<uint8_t> field = header(LongValueInline | length, {});
        field.insert(field.end(), data.begin(), data.end());
        return field;
    }
    const RowHome home = longValueRows(table, column);
    if (data.size() <= kMaxSingleRow)
        return header(LongValueSingle | length, placeRow(tx, home, {data.begin(), data.end()}));
    // Place the last piece first, so each piece can point at the one after it.
    RowPointer next;
    size_t pieces = (data.size() + kMaxChainPiece - 1) / kMaxChainPiece;
    for (size_t i = pieces; i-- > 0;) {
        auto piece = data.subspan(i * kMaxChainPiece, std::min(kMaxChainPiece, data.size() - i * kMaxChainPiece));
        std::vector<uint8_t> row;
        appendU32(row, next.toDisk());
        row.insert(row.end(), piece.begin(), piece.end());
        next = placeRow(tx, home, std::move(row));
    }
    return header(LongValueChain | length, next);
}

void releaseLongValue(WriteTransaction& tx, const TableDef& table, const Column& column,
                      std::span<const uint8_t> field)
{
    ByteCursor c(field.data(), field.size());
    const uint32_t word = c.u32();
    RowPointer at = RowPointer::fromDisk(c.u32());
    if (!c.ok() || (word & 0xC0000000u) == LongValueInline)
        return;
    const RowHome home = longValueRows(table, column);
    if ((word & 0xC0000000u) == LongValueSingle) {
        deleteRowAt(tx, home, at);
        return;
    }
    // A chain ends at a null pointer; never visit a row twice in a damaged one.
    std::unordered_set<uint32_t> visited;
    while (at.page != 0 && visited.insert(at.toDisk()).second) {
        EditablePage page = EditablePage::decode(tx.readPage(at.page), tx.format());
        if (at.slot >= page.slotCount() || page.row(at.slot).size() < 4)
            throw FormatError("long value chain is broken");
        ByteCursor piece(page.row(at.slot).data(), 4);
        RowPointer next = RowPointer::fromDisk(piece.u32());
        deleteRowAt(tx, home, at);
        at = next;
    }
}

} // namespace jet
