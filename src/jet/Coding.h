#pragma once
// The one place numbers of the file become bytes and bytes numbers: little-endian fields
// at an offset of a buffer the caller has checked (ByteCursor.h reads over a range it
// checks itself), and the 12-byte header of a memo/OLE field.
//
// Memo/OLE field header:
//   0 u32: low 30 bits = value length; top bits = kind: 0x80000000 inline (the value
//          follows the header in the row), 0x40000000 one LVAL row (the whole row is
//          the value), 0 a chain of LVAL rows (each: u32 row pointer to the next piece,
//          0 = last, then data)
//   4 u32 row pointer to the first LVAL row | 8 u32 unused
#include "jet/TableDef.h"
#include "jet/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace jet {

inline uint16_t getU16(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

inline uint32_t getU24(std::span<const uint8_t> b, size_t at)
{
    return getU16(b, at) | uint32_t(b[at + 2]) << 16;
}

inline uint32_t getU32(std::span<const uint8_t> b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

inline uint64_t getU64(std::span<const uint8_t> b, size_t at)
{
    return getU32(b, at) | uint64_t(getU32(b, at + 4)) << 32;
}

inline void putU16(std::span<uint8_t> b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void putU32(std::span<uint8_t> b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

void appendU16(Bytes& b, uint16_t v);
void appendU32(Bytes& b, uint32_t v);
void appendUcs2(Bytes& b, std::u16string_view text);

enum LongValueKind : uint32_t {
    LongValueInline = 0x80000000u,
    LongValueSingle = 0x40000000u,
    LongValueChain = 0x00000000u,
};

inline constexpr uint32_t kLongValueKindMask = 0xC0000000u;
inline constexpr uint32_t kMaxLongValueLength = 0x3FFFFFFFu;
inline constexpr size_t kLongValueHeaderSize = 12;

struct LongValueHeader {
    uint32_t kind = LongValueInline; // one of LongValueKind, or an unknown kind read from a file
    uint32_t length = 0;
    RowPointer first; // the first LVAL row; none for an inline value
};

// The header a field starts with; nothing when the field is shorter than a header.
std::optional<LongValueHeader> decodeLongValueHeader(std::span<const uint8_t> field);
Bytes encodeLongValueHeader(const LongValueHeader& header);

} // namespace jet
