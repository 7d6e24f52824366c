/*
 * Converts index pages between their 4096-byte form and an IndexPage of header fields and entries.
 * decodeIndexPage checks the header, then walks the end-map bitmap to cut the used data bytes into
 * entries; the first entry's leading prefix bytes are passed to readEntry and prepended to every
 * entry's key. encodeIndexPage writes entries back with no shared prefix, so each stores its whole
 * key, and refuses entries over kIndexEntryCapacity. isIndexPageOf reads only the header's type,
 * marker byte and owning table page.
 */
#include "jet/IndexPage.h"

#include "jet/ByteCursor.h"
#include "jet/Coding.h"
#include "jet/Format.h"

#include <algorithm>

namespace jet {
namespace {

// 27 + 453 = 480, so the end map runs right up to kIndexEntryDataOffset.
constexpr size_t kEndMapOffset = 27;
constexpr size_t kEndMapSize = 453;

// A leaf entry ends in a row pointer (3-byte page, 1-byte slot); a node entry adds a 4-byte child
// page.
size_t pointerSize(bool leaf) { return leaf ? 4 : 8; }

// Reads the bytes most significant first: 00 01 02 gives 258.
uint32_t bigEndian(std::span<const uint8_t> bytes)
{
    uint32_t v = 0;
    for (uint8_t b : bytes)
        v = (v << 8) | b;
    return v;
}

void putLittle(std::vector<uint8_t>& out, size_t offset, uint32_t v, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

void putBig(uint8_t* out, uint32_t v, size_t width)
{
    // Fills from the last byte backwards, so 0x010203 with width 3 becomes 01 02 03.
    for (size_t i = width; i-- > 0; v >>= 8)
        out[i] = static_cast<uint8_t>(v);
}

// One entry from its stored bytes and the page's shared prefix (which the first entry
// stores itself): key, row pointer and child page.
bool readEntry(std::span<const uint8_t> prefix, std::span<const uint8_t> stored, bool leaf, IndexEntry& entry)
{
    const size_t pointer = pointerSize(leaf);
    // The shared prefix can hold some of the pointer's bytes; joining them yields the whole entry,
    // and the size check keeps at least one key byte.
    if (stored.size() < pointer) {
        // The pointer reaches into the prefix: rare enough to join the bytes first.
        std::vector<uint8_t> full(prefix.begin(), prefix.end());
        full.insert(full.end(), stored.begin(), stored.end());
        return full.size() > pointer && readEntry({}, full, leaf, entry);
    }
    const size_t keyInStored = stored.size() - pointer;
    // An entry with no key bytes at all is treated as damage.
    if (prefix.size() + keyInStored == 0)
        return false;
    entry.key.reserve(prefix.size() + keyInStored);
    entry.key.assign(prefix.begin(), prefix.end());
    entry.key.insert(entry.key.end(), stored.begin(), stored.begin() + ptrdiff_t(keyInStored));
    const std::span<const uint8_t> tail = stored.subspan(keyInStored);
    entry.row.page = bigEndian(tail.first(3));
    entry.row.slot = tail[3];
    entry.childPage = leaf ? 0 : bigEndian(tail.subspan(4, 4));
    return true;
}

} // namespace

size_t indexEntrySize(const IndexEntry& entry, bool leaf)
{
    return entry.key.size() + pointerSize(leaf);
}

bool decodeIndexPage(std::span<const uint8_t> page, IndexPage& out)
{
    if (page.size() != kIndexPageSize)
        return false;
    ByteCursor cursor(page.data(), page.size());
    const uint8_t type = cursor.u8();
    if ((type != PageIndexNode && type != PageIndexLeaf) || cursor.u8() != 0x01)
        return false;
    const uint16_t free = cursor.u16();
    out.leaf = type == PageIndexLeaf;
    out.tdefPage = cursor.u32();
    cursor.skip(4);
    out.prevPage = cursor.u32();
    out.nextPage = cursor.u32();
    out.tailPage = cursor.u32();
    const uint16_t prefixLength = cursor.u16();
    cursor.seek(kEndMapOffset);
    const std::span<const uint8_t> endMap = cursor.bytes(kEndMapSize);
    if (!cursor.ok() || free > kIndexEntryCapacity)
        return false;
    const size_t used = kIndexEntryCapacity - free;
    const std::span<const uint8_t> data = page.subspan(kIndexEntryDataOffset, used);

    out.entries.clear();
    std::span<const uint8_t> prefix;
    size_t start = 0;
    // A set bit b marks an entry ending at data offset b, so offset 0 never ends one. Leaf entries
    // of 6 and 10 bytes set bits 6 and 16; the second spans data[6, 16).
    for (size_t bit = 1; bit <= used; ++bit) {
        if (bit / 8 >= kEndMapSize || !(endMap[bit / 8] & (1u << (bit % 8))))
            continue;
        std::span<const uint8_t> stored = data.subspan(start, bit - start);
        // Only the first entry carries the shared prefix; it must be at least prefixLength bytes
        // long.
        if (out.entries.empty()) {
            if (stored.size() < prefixLength)
                return false;
            prefix = stored.first(prefixLength);
            stored = stored.subspan(prefixLength);
        }
        if (!readEntry(prefix, stored, out.leaf, out.entries.emplace_back()))
            return false;
        start = bit;
    }
    // The last entry must end exactly where the used bytes do.
    return start == used;
}

bool isIndexPageOf(std::span<const uint8_t> page, uint32_t tdefPage)
{
    // Guards the type read on an empty span before the size check rejects it.
    const uint8_t type = page.empty() ? 0 : page[kPageTypeOffset];
    if (page.size() != kIndexPageSize || (type != PageIndexNode && type != PageIndexLeaf) || page[1] != 0x01)
        return false;
    return getU32(page, kPageOwnerOffset) == tdefPage;
}

bool encodeIndexPage(const IndexPage& page, std::vector<uint8_t>& out)
{
    return encodeIndexPage(page, page.entries, out);
}

bool encodeIndexPage(const IndexPage& header, std::span<const IndexEntry> entries, std::vector<uint8_t>& out)
{
    size_t used = 0;
    for (const IndexEntry& entry : entries)
        used += indexEntrySize(entry, header.leaf);
    if (used > kIndexEntryCapacity)
        return false;

    out.assign(kIndexPageSize, 0);
    out[0] = header.leaf ? PageIndexLeaf : PageIndexNode;
    out[1] = 0x01;
    // The free count is computed from the summed entry sizes, matching the capacity check above.
    putLittle(out, 2, static_cast<uint32_t>(kIndexEntryCapacity - used), 2);
    putLittle(out, 4, header.tdefPage, 4);
    putLittle(out, 12, header.prevPage, 4);
    putLittle(out, 16, header.nextPage, 4);
    // Leaves store tail as 0 whatever the header holds.
    putLittle(out, 20, header.leaf ? 0 : header.tailPage, 4);
    size_t end = 0;
    uint8_t* data = out.data() + kIndexEntryDataOffset;
    for (const IndexEntry& entry : entries) {
        std::copy(entry.key.begin(), entry.key.end(), data + end);
        end += entry.key.size();
        putBig(data + end, entry.row.page, 3);
        data[end + 3] = entry.row.slot;
        if (!header.leaf)
            putBig(data + end + 4, entry.childPage, 4);
        end += pointerSize(header.leaf);
        // end is now just past this entry, so its bit is the entry's end offset, as
        // decodeIndexPage expects.
        out[kEndMapOffset + end / 8] |= static_cast<uint8_t>(1u << (end % 8));
    }
    return true;
}

} // namespace jet
