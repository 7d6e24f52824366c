#include "jet/LongValueWriter.h"

#include "jet/EditablePage.h"
#include "jet/LongValue.h"
#include "jet/Result.h"
#include "jet/RowStore.h"
#include "jet/WriteTransaction.h"

#include <optional>

namespace jet {

std::vector<uint8_t> storeLongValue(WriteTransaction& tx, const TableDef& table, const Column& column,
                                    std::span<const uint8_t> data)
{
    std::optional<RowHome> home; // looked up only for a value that leaves the row
    return storeLongValue(data, [&](Bytes row) {
        if (!home)
            home = longValueRows(table, column);
        return placeRow(tx, *home, std::move(row));
    });
}

void releaseLongValue(WriteTransaction& tx, const TableDef& table, const Column& column,
                      std::span<const uint8_t> field)
{
    const std::optional<LongValueHeader> header = decodeLongValueHeader(field);
    if (!header || header->kind == LongValueInline)
        return;
    const RowHome home = longValueRows(table, column);
    std::optional<EditablePage> page;
    const LongValueWalk walk = walkLongValue(
        *header,
        [&](RowPointer at) -> std::optional<std::span<const uint8_t>> {
            page = EditablePage::decode(tx.readPage(at.page), tx.format());
            if (at.slot >= page->slotCount())
                throw FormatError("long value chain is broken");
            return page->row(at.slot);
        },
        [&](RowPointer at, std::span<const uint8_t>) { deleteRowAt(tx, home, at); });
    // A damaged value gives back what can be found of it: a short single row still goes;
    // a chain that ends early or loops ends there.
    if (walk.fault == LongValueFault::ShortRow)
        deleteRowAt(tx, home, walk.at);
    else if (walk.fault == LongValueFault::EmptyPiece)
        throw FormatError("long value chain is broken");
}

} // namespace jet
