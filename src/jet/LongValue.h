#pragma once
// Memo and OLE values. The row holds a 12-byte header:
//   0 u32: low 30 bits = value length; top bits = kind: 0x80000000 inline (the value
//          follows the header in the row), 0x40000000 one LVAL row (the whole row is
//          the value), 0 a chain of LVAL rows (each: u32 row pointer to the next piece,
//          0 = last, then data)
//   4 u32 row pointer to the first LVAL row | 8 u32 unused
#include "jet/Value.h"

#include <cstdint>
#include <span>

namespace jet {

class PageFile;

enum LongValueKind : uint32_t {
    LongValueInline = 0x80000000u,
    LongValueSingle = 0x40000000u,
    LongValueChain = 0x00000000u,
};

constexpr size_t kLongValueHeaderSize = 12;

// The value bytes; throws FormatError on a damaged header or chain. Chain walks are
// bounded by the declared length and the file's size.
Bytes readLongValue(const PageFile& file, std::span<const uint8_t> field);
// The same into value (its storage reused), piece by piece straight from the cached pages.
void readLongValue(const PageFile& file, std::span<const uint8_t> field, Bytes& value);

} // namespace jet
