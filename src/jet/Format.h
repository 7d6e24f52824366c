#pragma once
// The fixed numbers that differ between Jet 3 (Access 97) and Jet 4 (Access 2000-2003).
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
