#pragma once
// The fixed numbers that differ between Jet 3 (Access 97) and Jet 4 (Access 2000-2003).
#include <cstddef>
#include <cstdint>

namespace jet {

enum class Version : uint8_t { Jet3, Jet4 };

enum PageType : uint8_t {
    PageHeader = 0x00,
    PageData = 0x01,      // table rows, long values, usage maps
    PageTableDef = 0x02,
    PageIndexNode = 0x03,
    PageIndexLeaf = 0x04,
    PageUsageBitmap = 0x05,
};

// Every page starts with its type; pages that belong to a table or column (row-holding
// and index pages) name their owner after it: the TDEF page, kLvalOwner, or 0 for pages of
// usage-map rows.
inline constexpr size_t kPageTypeOffset = 0;
inline constexpr size_t kPageOwnerOffset = 4;
inline constexpr uint32_t kLvalOwner = 0x4C41564C; // "LVAL" as a little-endian u32

// Usage-map rows: a kind byte, then for an inline map the u32 first page and a bitmap,
// for a reference map a u32 bitmap page per range of pages. A bitmap page holds its
// header (05 01 00 00) and then its bitmap, LSB first.
enum UsageMapKind : uint8_t { UsageMapInline = 0x00, UsageMapReference = 0x01 };
inline constexpr size_t kInlineMapHeader = 5;
inline constexpr size_t kBitmapPageHeader = 4;

// The flags byte of a real index (Jet 4).
enum IndexFlag : uint8_t {
    IndexUnique = 0x01,
    IndexIgnoreNulls = 0x02, // rows whose key columns are all NULL have no entry
    IndexRequired = 0x08,    // no key column may be NULL (a primary key)
    IndexJet4 = 0x80,        // set on every index Access 2000 and later write
};

// Fields inside the Jet 4 table definition's records, from the record's start.
inline constexpr size_t kIndexCountUniqueKeys = 4; // real-index count block: u32 distinct keys
inline constexpr size_t kRealIndexUsageMap = 34;   // real index: row pointer of its usage map
inline constexpr size_t kRealIndexRootPage = 38;   // real index: u32 first page of its tree
inline constexpr size_t kLongValueMapsOwned = 2;   // long-value maps: owned-pages map pointer
inline constexpr size_t kLongValueMapsFree = 6;    // long-value maps: free-space map pointer

struct FormatConstants {
    Version version;
    uint32_t pageSize;
    // row-holding pages
    uint32_t rowCountOffset;     // uint16 slot count; the slot table follows it
    // table definition
    uint32_t tdefRowCount;
    uint32_t tdefAutoNumber;
    uint32_t tdefTableType;
    uint32_t tdefMaxColumns;
    uint32_t tdefVarColumns;
    uint32_t tdefColumnCount;
    uint32_t tdefIndexCount;
    uint32_t tdefRealIndexCount;
    uint32_t tdefOwnedMap;
    uint32_t tdefFreeMap;
    uint32_t tdefHeaderEnd;      // where the real-index count block starts
    uint32_t realIndexCountSize; // bytes per real index in that block
    uint32_t columnEntrySize;
    // rows
    uint32_t rowCountWidth;      // bytes of ncols / nvar / var offsets
};

inline constexpr FormatConstants kJet4{Version::Jet4, 4096, 0x0C, 16, 20, 40, 41, 43, 45, 47, 51, 55, 59, 63,
                                       12, 25, 2};
inline constexpr FormatConstants kJet3{Version::Jet3, 2048, 0x08, 12, 16, 20, 21, 23, 25, 27, 31, 35, 39, 43,
                                       8, 18, 1};

} // namespace jet
