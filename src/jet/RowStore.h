#pragma once
// Placing and deleting rows on the pages of one owner: a table's data pages, or a
// memo/OLE column's long-value (LVAL) pages. The owner's two usage maps are kept in
// step: every page it uses is in "owned pages"; pages with room are in "free space".
#include "jet/TableDef.h"

#include <cstdint>
#include <vector>

namespace jet {

class WriteTransaction;

struct RowHome {
    uint32_t owner = 0; // the page header's owner field: TDEF page, or "LVAL"
    RowPointer ownedPages;
    RowPointer freeSpacePages;
};

RowHome tableRows(const TableDef& table);
// Throws FormatError when the table lists no long-value maps for the column.
RowHome longValueRows(const TableDef& table, const Column& column);

// Puts the row on the highest page with free space if it fits there (else that page
// leaves the free-space map), or on a new page. `flags` are the slot flags.
RowPointer placeRow(WriteTransaction& tx, const RowHome& home, std::vector<uint8_t> row, uint16_t flags = 0);

// Marks the row deleted, drops its bytes and lists its page as having free space.
void deleteRowAt(WriteTransaction& tx, const RowHome& home, RowPointer at);

} // namespace jet
