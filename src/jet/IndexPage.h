#pragma once
// Index pages (type 0x03 node, 0x04 leaf) of a Jet 4 file.
//
//   page     := type:u8 0x01 free:u16 tdef:u32 0:u32 prev:u32 next:u32 tail:u32
//               prefix:u16 0:u8 ends[453] data
//   ends     := bitmap, bit b (byte b/8, least significant first) set when an entry
//               ends at data offset b; data starts at page offset 480
//   free     := 4096 - 480 - bytes of data
//   data     := first-entry (entry minus the first prefix bytes)*
//   entry    := key rowPage:u24be row:u8 child:u32be?     child on node pages only
//
// Every entry begins with the first prefix bytes of the page's first entry; only the first
// entry stores them. A node entry repeats the last entry of its child page; the last child
// is reached through tail instead of an entry when there are several. Entries are in the
// order of compareIndexEntries.
#include "jet/IndexKey.h"

#include <cstdint>
#include <span>
#include <vector>

namespace jet {

inline constexpr size_t kIndexPageSize = 4096;
inline constexpr size_t kIndexEntryDataOffset = 480;
inline constexpr size_t kIndexEntryCapacity = 3616; // bytes of entry data one page holds

struct IndexEntry {
    std::vector<uint8_t> key;
    RowPointer row;
    uint32_t childPage = 0; // node pages only
    bool operator==(const IndexEntry&) const = default;
};

struct IndexPage {
    bool leaf = true;
    uint32_t tdefPage = 0;
    uint32_t prevPage = 0;
    uint32_t nextPage = 0;
    uint32_t tailPage = 0; // node pages only
    std::vector<IndexEntry> entries;
};

// Bytes one entry takes on a page written without a shared prefix.
size_t indexEntrySize(const IndexEntry& entry, bool leaf);

// Parses a whole page; false when the page is not an index page or its entry map does not
// add up.
bool decodeIndexPage(std::span<const uint8_t> page, IndexPage& out);

// Whether the page is an index page (node or leaf) of the table defined at tdefPage; its
// header only, for patching a link without reading the entries.
bool isIndexPageOf(std::span<const uint8_t> page, uint32_t tdefPage);

// Writes the page with prefix length 0 (as Access does); false when the entries exceed
// kIndexEntryCapacity.
bool encodeIndexPage(const IndexPage& page, std::vector<uint8_t>& out);
// The same with the header of `header` and these entries in place of its own.
bool encodeIndexPage(const IndexPage& header, std::span<const IndexEntry> entries, std::vector<uint8_t>& out);

} // namespace jet
