#pragma once
// Usage maps: which pages belong to a table, an index or a long-value column.
// A map is a row (found through a row pointer) whose first byte says its kind:
//   0x00 inline:    u32 first page, then a bitmap (bit i, LSB first = page first + i)
//   0x01 reference: u32 page numbers of 0x05 bitmap pages; bitmap page k covers pages
//                   k*(page_size-4)*8 ...; its bitmap starts at byte 4.
#include "jet/TableDef.h"

#include <cstdint>
#include <span>
#include <vector>

namespace jet {

class PageFile;

// The pages whose bit is set, ascending, limited to pages inside the file.
std::vector<uint32_t> decodeUsageMap(const PageFile& file, std::span<const uint8_t> mapRow);

// Reads the map row at `at` and decodes it.
std::vector<uint32_t> readUsageMap(const PageFile& file, RowPointer at);

} // namespace jet
