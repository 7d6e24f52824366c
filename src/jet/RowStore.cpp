#include "jet/RowStore.h"

#include "jet/Result.h"
#include "jet/EditablePage.h"
#include "jet/Text.h"
#include "jet/UsageMapWriter.h"
#include "jet/WriteTransaction.h"

namespace jet {

RowHome tableRows(const TableDef& table)
{
    return {table.page, table.ownedPages, table.freeSpacePages};
}

RowHome longValueRows(const TableDef& table, const Column& column)
{
    for (const LongValueMaps& m : table.longValueMaps)
        if (m.columnNumber == column.number)
            return {kLvalOwner, m.ownedPages, m.freeSpacePages};
    throw FormatError("column " + toUtf8(column.name) + " has no long-value page maps");
}

RowPointer placeRow(WriteTransaction& tx, const RowHome& home, std::vector<uint8_t> row, uint16_t flags)
{
    std::vector<uint32_t> candidates = pagesInMap(tx, home.freeSpacePages);
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        std::vector<uint8_t> bytes = tx.readPage(*it);
        if (bytes[0] != PageData)
            continue;
        EditablePage page = EditablePage::decode(bytes, tx.format());
        if (page.owner() != home.owner)
            continue;
        if (!page.canAdd(row.size())) {
            setPageInMap(tx, home.freeSpacePages, *it, false);
            break;
        }
        uint8_t slot = page.add(std::move(row), flags);
        tx.writePage(*it, page.encode());
        return {*it, slot};
    }
    EditablePage page = EditablePage::empty(tx.pageSize(), home.owner);
    uint8_t slot = page.add(std::move(row), flags);
    uint32_t number = tx.appendPage(page.encode());
    setPageInMap(tx, home.ownedPages, number, true);
    setPageInMap(tx, home.freeSpacePages, number, true);
    return {number, slot};
}

void deleteRowAt(WriteTransaction& tx, const RowHome& home, RowPointer at)
{
    EditablePage page = EditablePage::decode(tx.readPage(at.page), tx.format());
    if (page.owner() != home.owner || at.slot >= page.slotCount())
        throw FormatError("no row at page " + std::to_string(at.page) + " slot " + std::to_string(at.slot));
    page.remove(at.slot);
    tx.writePage(at.page, page.encode());
    setPageInMap(tx, home.freeSpacePages, at.page, true);
}

} // namespace jet
