#pragma once
// Placing and deleting rows on the pages of one owner: a table's data pages, or a
// memo/OLE column's long-value (LVAL) pages. The owner's two usage maps are kept in
// step: every page it uses is in "owned pages"; pages with room are in "free space".
//
// Space is reused before the file grows. A row goes to the lowest page of the owner's
// free-space map that takes it; the map is read once per transaction (the room list,
// WriteTransaction::roomLists) and a page that is too full for a row is not tried again
// in that transaction. A page leaves the free-space map once it has less than
// kRoomWorthListing bytes left. A page whose rows are all deleted leaves its owner and
// goes back to the file's free pages, for any owner's next new page.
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

// Below this many free bytes a page is no longer listed as having room.
inline constexpr size_t kRoomWorthListing = 64;

// Puts the row on a page of the owner with room, or on a new page. `flags` are the slot
// flags.
RowPointer placeRow(WriteTransaction& tx, const RowHome& home, std::vector<uint8_t> row, uint16_t flags = 0);

// Lists a page of the owner that has gained room (a row on it shrank).
void listRoom(WriteTransaction& tx, const RowHome& home, uint32_t page);

// Gives every page of the owner back to the file and empties its two maps: all its rows
// are going. Pages its map lists that are not its own are only taken out of the maps.
void releaseAllRows(WriteTransaction& tx, const RowHome& home);

// Marks the row deleted, drops its bytes and lists its page as having free space; a
// page left without rows goes back to the file.
void deleteRowAt(WriteTransaction& tx, const RowHome& home, RowPointer at);

} // namespace jet
