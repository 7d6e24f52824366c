#pragma once
// Changing usage maps (format in UsageMap.h) inside a write transaction.
//
// Table, index and long-value maps: a set bit = the page belongs to the owner (or, in
// a free-space map, has room). An inline map that cannot cover a new page is first
// re-based (its window moved to start at the lowest page it must hold, a multiple of
// 8) and, when even that does not do, turned into a reference map in place (kind 1,
// bitmap pages allocated as needed). The row never changes length.
//
// The global map (page 1, row 0) says the opposite: a set bit = the page is free. It
// must cover every page of the file, so instead of moving its window it grows its row
// (as Access does) and, once page 1 is full, becomes a reference map.
#include "jet/TableDef.h"

#include <cstdint>
#include <vector>

namespace jet {

class WriteTransaction;

inline constexpr RowPointer kGlobalUsageMap{1, 0};

// Adds or removes one page. Throws FormatError when the map row is damaged or full.
void setPageInMap(WriteTransaction& tx, RowPointer map, uint32_t page, bool member);

// Marks a page used (allocated) or free in the global map.
void setPageFree(WriteTransaction& tx, uint32_t page, bool free);

// The pages a map holds, ascending, as this transaction sees it.
std::vector<uint32_t> pagesInMap(const WriteTransaction& tx, RowPointer map);

} // namespace jet
