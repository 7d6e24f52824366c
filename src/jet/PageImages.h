#pragma once
// Building Jet 4 pages in memory for a file written from nothing (FileCreator) or
// rewritten whole: the header page, row-holding pages and inline usage-map rows.
//
// Header page (page 0), in unmasked coordinates; 0x18..0x97 are masked on disk:
//   0x00 00 01 00 00 | 0x04 "Standard Jet DB\0" | 0x14 01 (Jet 4)
//   0x18 fixed 24-byte pattern | 0x3C u16 code page 1252 | 0x3E u32 db_key 0
//   0x42 40 bytes password: UCS-2 XOR the 4 bytes of int32(trunc(created)), repeated
//   0x6E u16 sort LCID 1033, u8 0, u8 sort version 0 | 0x72 f64 created
//   0x98 54 06 00 00 "4.0\0" (unmasked) | 0xE00..0xFFF u8 pairs xx 01
// Row-holding page (type 0x01):
//   0 01 01 | 2 u16 free | 4 u32 owner | 8 u32 0 | 12 u16 slots | 14 u16 slot offsets
//   rows fill the page from its end; row n ends where row n-1 starts.
// Inline usage map row: u8 0 | u32 first page (a multiple of 8) | bitmap, LSB first.
#include "jet/Coding.h"
#include "jet/Format.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace jet {

inline constexpr uint32_t kPageSize = 4096;
inline constexpr size_t kMaxRowSize = 4060;          // the largest table row Jet 4 accepts

// Page 0 of a Jet 4 file without page encoding. The password has at most 20 UTF-16 units.
Bytes encodeHeaderPage(std::u16string_view password, double created);

// Builds one row-holding page.
class RowPage {
public:
    explicit RowPage(uint32_t owner);
    // Room for one more row of this length (its slot included)?
    bool fits(size_t rowLength) const;
    // Appends a row and gives its slot number; throws FormatError when it does not fit.
    uint8_t add(std::span<const uint8_t> row);
    size_t freeSpace() const { return free_; }
    size_t rowCount() const { return slots_; }
    const Bytes& bytes() const { return page_; }

private:
    Bytes page_;
    size_t free_;
    size_t slots_ = 0;
    size_t lowestRow_ = kPageSize;
};

// A bitmap page of a reference usage map with no bit set.
Bytes emptyBitmapPage(size_t pageSize);

// An inline usage map row marking `pages`. The bitmap covers at least 512 pages (the
// 69-byte row Access writes) and grows when the pages span more.
Bytes encodeInlineUsageMap(const std::vector<uint32_t>& pages);

// The global map row of page 1: bit set = page free. Pages from `pageCount` up to the
// end of the bitmap are free (past the end of the file).
Bytes encodeGlobalUsageMap(uint32_t pageCount);

// The most pages that row can describe while it shares page 1 with the second, empty
// map row (as in every file written whole): 31,968.
uint32_t globalUsageMapCapacity();

} // namespace jet
