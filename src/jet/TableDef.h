#pragma once
// Table definitions (TDEF pages): the logical byte string spread over a chain of
// 0x02 pages, and what it says about columns, indexes and usage maps.
//
// Jet 4 layout, offsets into the logical string (Jet 3 offsets in Format.h):
//   0 u8 0x02 | 1 u8 0x01 | 2 u16 free | 4 u32 next TDEF page | 8 u32 tdef_len
//   16 u32 row count | 20 u32 last autonumber | 40 u8 table type | 41 u16 max_cols
//   43 u16 var column slots | 45 u16 columns | 47 u32 logical indexes
//   51 u32 real indexes | 55 rowptr owned-pages map | 59 rowptr free-space map
//   63: real-index count block (12 bytes each: ?, u32 unique keys, 0)
//   then columns (25 bytes each), column names (u16 length + UCS-2),
//   real indexes (52 bytes), logical indexes (28 bytes), logical index names,
//   long-value column maps (u16 column, rowptr owned, rowptr free) until u16 0xFFFF.
#include "jet/Format.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace jet {

class PageFile;

// A row pointer: (page, slot). On disk: one byte slot, then a 3-byte page.
struct RowPointer {
    uint32_t page = 0;
    uint8_t slot = 0;
    bool operator==(const RowPointer&) const = default;
    static RowPointer fromDisk(uint32_t raw) { return {raw >> 8, static_cast<uint8_t>(raw & 0xFF)}; }
    uint32_t toDisk() const { return (page << 8) | slot; }
};

enum class ColumnType : uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Unknown0D = 0x0D, // read as binary
    Guid = 0x0F,
    Numeric = 0x10,
    // Other codes (0x11 appears in Access's own MSysAccessObjects) are read as raw bytes.
};

const char* columnTypeName(ColumnType type);

enum ColumnFlag : uint8_t {
    ColumnFixed = 0x01,
    ColumnUpdatable = 0x02,
    ColumnAutoNumber = 0x04,
    ColumnGuidAutoNumber = 0x40,
    ColumnHyperlink = 0x80,
};

struct Column {
    std::u16string name;
    ColumnType type = ColumnType::Binary;
    uint16_t number = 0;      // null-mask bit; stable, counts deleted columns
    uint16_t varIndex = 0;    // slot in the row's var-offset table (variable columns)
    uint16_t fixedOffset = 0; // offset in the fixed area (fixed columns)
    uint16_t length = 0;      // bytes: Text(50) = 100, Memo/OLE 0, Numeric 17
    uint8_t precision = 0;    // Numeric only
    uint8_t scale = 0;        // Numeric only
    uint32_t sortOrder = 0;   // Text/Memo collation LCID (1033 = General), sort id included
    uint8_t sortVersion = 0;  // Text/Memo collation version (0 = as Access 2000-2003)
    uint8_t flags = 0;        // ColumnFlag bits
    uint8_t extraFlags = 0;   // 0x01: compressed Unicode allowed
    uint32_t entryOffset = 0; // where the 25-byte descriptor starts in the definition

    bool isFixed() const { return flags & ColumnFixed; }
    bool isAutoNumber() const { return flags & (ColumnAutoNumber | ColumnGuidAutoNumber); }
    bool compressedUnicode() const { return extraFlags & 0x01; }
    bool isLongValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
};

struct IndexColumn {
    uint16_t columnNumber = 0;
    bool ascending = true;
};

// A physical index: holds the keys (Jet 4 only; empty for Jet 3).
struct RealIndex {
    std::vector<IndexColumn> columns;
    RowPointer usageMap;
    uint32_t rootPage = 0;
    uint8_t flags = 0;          // 0x01 unique, 0x02 ignore nulls, 0x08 required
    uint32_t uniqueKeyCount = 0;
    uint32_t entryOffset = 0;   // descriptor position in the definition
    uint32_t countOffset = 0;   // position of its 12-byte count block
};

// A named index as the user sees it; several can share one real index.
struct LogicalIndex {
    std::u16string name;
    uint32_t number = 0;
    uint32_t realIndex = 0;
    uint8_t kind = 0; // 0x01 primary key, 0x02 foreign key
    uint32_t entryOffset = 0;
};

struct LongValueMaps {
    uint16_t columnNumber = 0;
    RowPointer ownedPages;
    RowPointer freeSpacePages;
    uint32_t entryOffset = 0; // where its 10-byte record starts in the definition
};

struct TableDef {
    std::u16string name;
    uint32_t page = 0;                  // first TDEF page (= the table's id)
    std::vector<uint32_t> pages;        // the whole TDEF chain, first page first
    uint32_t length = 0;                // tdef_len
    uint32_t rowCount = 0;
    uint32_t autoNumber = 0;            // last value handed out
    uint8_t tableType = 0;              // 0x4E user, 0x53 system
    uint16_t maxColumns = 0;            // ncols every new row carries
    uint16_t varColumnSlots = 0;        // nvar every new row carries
    RowPointer ownedPages;
    RowPointer freeSpacePages;
    std::vector<Column> columns;        // sorted by column number
    std::vector<RealIndex> realIndexes;
    std::vector<LogicalIndex> indexes;
    std::vector<LongValueMaps> longValueMaps;

    const Column* findColumn(std::u16string_view name) const; // ASCII case-insensitive
    int columnIndex(std::u16string_view name) const;          // -1 when absent
};

// Reads the logical definition string starting at page `tdefPage`, following the
// continuation chain (bounded by the file's page count, loops rejected). Also
// returns the chain's pages.
std::vector<uint8_t> readTableDefBytes(const PageFile& file, uint32_t tdefPage, std::vector<uint32_t>* chain);

// Decodes a definition string. Throws FormatError on anything out of range.
TableDef decodeTableDef(std::span<const uint8_t> bytes, const FormatConstants& fmt);

} // namespace jet
