/*
 * Places and removes rows on the pages of one owner, described by a RowHome: an owner id and its
 * owned-page and free-space usage maps. The free-space map is read once per transaction into a
 * sorted set in tx.roomLists(). placeRow, listRoom, deleteRowAt and releaseAllRows all edit that
 * set and the on-disk maps together, so both stay in step. placeRow tries the set's pages lowest
 * first and adds a new page only when none takes the row.
 */
#include "jet/RowStore.h"

#include "jet/Result.h"
#include "jet/EditablePage.h"
#include "jet/Text.h"
#include "jet/UsageMapWriter.h"
#include "jet/WriteTransaction.h"

#include <set>

namespace jet {

RowHome tableRows(const TableDef& table)
{
    // A table's rows belong to its definition page, which is stored in every data page's owner
    // field.
    return {table.page, table.ownedPages, table.freeSpacePages};
}

RowHome longValueRows(const TableDef& table, const Column& column)
{
    // Long-value pages of every column share the kLvalOwner id. Only the two maps found by column
    // number tell one column's pages from another's.
    for (const LongValueMaps& m : table.longValueMaps)
        if (m.columnNumber == column.number)
            return {kLvalOwner, m.ownedPages, m.freeSpacePages};
    throw FormatError("column " + toUtf8(column.name) + " has no long-value page maps");
}

namespace {

std::set<uint32_t>& roomListOf(WriteTransaction& tx, const RowHome& home)
{
    // The cache is keyed by the free-space map's on-disk pointer. The map is read only when the
    // key is new, and later calls in the transaction share and edit the same set.
    auto [it, added] = tx.roomLists().try_emplace(home.freeSpacePages.toDisk());
    if (added) {
        std::vector<uint32_t> pages = pagesInMap(tx, home.freeSpacePages);
        it->second.insert(pages.begin(), pages.end());
    }
    return it->second;
}

bool hasRows(const EditablePage& page)
{
    // A slot holds a row unless it is flagged both deleted and moved.
    for (size_t s = 0; s < page.slotCount(); ++s)
        if ((page.flags(s) & (SlotDeleted | SlotMoved)) != (SlotDeleted | SlotMoved))
            return true;
    return false;
}

} // namespace

RowPointer placeRow(WriteTransaction& tx, const RowHome& home, std::vector<uint8_t> row, uint16_t flags)
{
    std::set<uint32_t>& room = roomListOf(tx, home);
    while (!room.empty()) {
        // std::set is ordered, so the lowest listed page is always tried first.
        const uint32_t n = *room.begin();
        std::vector<uint8_t> bytes = tx.readPage(n);
        // A map may list a page that is no longer the owner's; it is simply passed over.
        if (bytes[0] != PageData || decodeDataPage(bytes, tx.format()).owner != home.owner) {
            room.erase(room.begin());
            continue;
        }
        EditablePage page = EditablePage::decode(bytes, tx.format());
        if (page.canAdd(row.size())) {
            uint8_t slot = page.add(std::move(row), flags);
            tx.writePage(n, page.encode());
            // If the row leaves under kRoomWorthListing bytes, say 40, the page leaves both the
            // room list and the map.
            if (!page.canAdd(kRoomWorthListing)) {
                room.erase(room.begin());
                setPageInMap(tx, home.freeSpacePages, n, false);
            }
            return {n, slot};
        }
        // A page too full for this row is not tried again in this transaction. It stays in the map
        // if it still has 64 or more bytes free.
        room.erase(room.begin());
        if (!page.canAdd(kRoomWorthListing))
            setPageInMap(tx, home.freeSpacePages, n, false);
    }
    // When no listed page takes the row, a new page is allocated and entered in both maps and in
    // the room list.
    EditablePage page = EditablePage::empty(tx.pageSize(), home.owner);
    uint8_t slot = page.add(std::move(row), flags);
    uint32_t number = tx.allocatePage(page.encode());
    setPageInMap(tx, home.ownedPages, number, true);
    setPageInMap(tx, home.freeSpacePages, number, true);
    room.insert(number);
    return {number, slot};
}

void listRoom(WriteTransaction& tx, const RowHome& home, uint32_t page)
{
    // insert reports true only for a page not yet listed, so the map is written once per page.
    if (roomListOf(tx, home).insert(page).second)
        setPageInMap(tx, home.freeSpacePages, page, true);
}

void deleteRowAt(WriteTransaction& tx, const RowHome& home, RowPointer at)
{
    EditablePage page = EditablePage::decode(tx.readPage(at.page), tx.format());
    // Both the owner and the slot number are checked, so that a row pointer from another owner is
    // refused.
    if (page.owner() != home.owner || at.slot >= page.slotCount())
        throw FormatError("no row at page " + std::to_string(at.page) + " slot " + std::to_string(at.slot));
    page.remove(at.slot);
    // A page that still holds rows is written back and listed as having room.
    if (hasRows(page)) {
        tx.writePage(at.page, page.encode());
        listRoom(tx, home, at.page);
        return;
    }
    // An emptied page is not written. It leaves the room list and both maps, then goes back to the
    // file.
    roomListOf(tx, home).erase(at.page);
    setPageInMap(tx, home.freeSpacePages, at.page, false);
    setPageInMap(tx, home.ownedPages, at.page, false);
    tx.releasePage(at.page);
}

void releaseAllRows(WriteTransaction& tx, const RowHome& home)
{
    // Every listed page is cleared from the owned map, but only a data page whose owner matches is
    // released.
    for (uint32_t n : pagesInMap(tx, home.ownedPages)) {
        setPageInMap(tx, home.ownedPages, n, false);
        const std::vector<uint8_t> bytes = tx.readPage(n);
        if (bytes[0] == PageData && decodeDataPage(bytes, tx.format()).owner == home.owner)
            tx.releasePage(n);
    }
    for (uint32_t n : pagesInMap(tx, home.freeSpacePages))
        setPageInMap(tx, home.freeSpacePages, n, false);
    // The cached room list is dropped, so the next placeRow rereads the now-empty map.
    tx.roomLists().erase(home.freeSpacePages.toDisk());
}

} // namespace jet
