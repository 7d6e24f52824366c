#pragma once
// Row-holding pages (type 0x01): table rows, long values, usage maps.
//
//   0 u8 0x01 | 1 u8 0x01 | 2 u16 free bytes | 4 u32 owner (TDEF page, "LVAL", 0 for
//   usage maps) | Jet 4: 8 u32 0, 12 u16 slot count, 14 slots | Jet 3: 8 u16 slot count,
//   10 slots. Each slot is a u16: low 13 bits = row start; 0x8000 deleted (or target
//   of a moved row), 0x4000 moved (the row's first 4 bytes point at its new place).
//   Rows fill the page from the end, slot 0 last: row r ends where row r-1 starts.
#include "jet/Format.h"
#include "jet/TableDef.h"

#include <cstdint>
#include <span>
#include <vector>

namespace jet {

class PageFile;

enum SlotFlag : uint16_t {
    SlotDeleted = 0x8000,
    SlotMoved = 0x4000,
    SlotOffsetMask = 0x1FFF,
};

struct RowSlot {
    uint16_t raw = 0;
    uint32_t start = 0; // row bytes are [start, end) on the page
    uint32_t end = 0;
    bool deleted() const { return raw & SlotDeleted; }
    bool moved() const { return raw & SlotMoved; }
    bool live() const { return (raw & (SlotDeleted | SlotMoved)) == 0; }
};

struct DataPageHeader {
    uint16_t freeSpace = 0;
    uint32_t owner = 0;
    std::vector<RowSlot> slots;
};

// Decodes the header and slot table; throws FormatError when the page is not a
// row-holding page or a slot points outside it.
DataPageHeader decodeDataPage(std::span<const uint8_t> page, const FormatConstants& fmt);
// The same into out, reusing its storage.
void decodeDataPage(std::span<const uint8_t> page, const FormatConstants& fmt, DataPageHeader& out);

// One slot of a row-holding page, checked as decodeDataPage checks them all; throws
// FormatError when the page has no such slot.
RowSlot decodeSlot(std::span<const uint8_t> page, const FormatConstants& fmt, uint16_t index);

// The bytes of the row a pointer names (flags ignored), copied out of its page.
std::vector<uint8_t> readRowAt(const PageFile& file, RowPointer at);

} // namespace jet
