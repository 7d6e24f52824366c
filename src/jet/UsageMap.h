#pragma once
// Usage maps: which pages belong to a table, an index or a long-value column.
// A map is a row (found through a row pointer) whose first byte says its kind:
//   0x00 inline:    u32 first page, then a bitmap (bit i, LSB first = page first + i)
//   0x01 reference: u32 page numbers of 0x05 bitmap pages; bitmap page k covers pages
//                   k*(page_size-4)*8 ...; its bitmap starts at byte 4.
#include "jet/TableDef.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace jet {

class PageFile;

// Gives a page of the file: a reference map's bitmap page.
using ReadMapPage = std::function<std::vector<uint8_t>(uint32_t page)>;

// The pages whose bit is set, ascending, limited to pages below pageCount; throws
// FormatError on a damaged map. The reader and the writer both decode maps so.
std::vector<uint32_t> decodeUsageMap(std::span<const uint8_t> mapRow, uint32_t pageCount, uint32_t pageSize,
                                     const ReadMapPage& readPage);
// The same over a file being read.
std::vector<uint32_t> decodeUsageMap(const PageFile& file, std::span<const uint8_t> mapRow);

// Adds first + i for every set bit i of the bitmap (LSB first), below limit.
void collectSetBits(std::span<const uint8_t> bitmap, uint64_t first, uint64_t limit, std::vector<uint32_t>& out);

// Reads the map row at `at` and decodes it.
std::vector<uint32_t> readUsageMap(const PageFile& file, RowPointer at);

} // namespace jet
