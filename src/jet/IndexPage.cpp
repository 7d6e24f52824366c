#include "jet/IndexPage.h"

#include "jet/ByteCursor.h"

#include <algorithm>

namespace jet {
namespace {

constexpr uint8_t kNodePage = 0x03;
constexpr uint8_t kLeafPage = 0x04;
constexpr size_t kEndMapOffset = 27;
constexpr size_t kEndMapSize = 453;

size_t pointerSize(bool leaf) { return leaf ? 4 : 8; }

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

void appendBig(std::vector<uint8_t>& out, uint32_t v, size_t width)
{
    for (size_t i = width; i-- > 0;)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Splits the full bytes of one entry into key, row pointer and child page.
bool splitEntry(std::span<const uint8_t> bytes, bool leaf, IndexEntry& entry)
{
    if (bytes.size() < pointerSize(leaf) + 1)
        return false;
    const size_t keyLength = bytes.size() - pointerSize(leaf);
    entry.key.assign(bytes.begin(), bytes.begin() + keyLength);
    entry.row.page = bigEndian(bytes.subspan(keyLength, 3));
    entry.row.slot = bytes[keyLength + 3];
    entry.childPage = leaf ? 0 : bigEndian(bytes.subspan(keyLength + 4, 4));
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
    if ((type != kNodePage && type != kLeafPage) || cursor.u8() != 0x01)
        return false;
    const uint16_t free = cursor.u16();
    out.leaf = type == kLeafPage;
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
    for (size_t bit = 1; bit <= used; ++bit) {
        if (bit / 8 >= kEndMapSize || !(endMap[bit / 8] & (1u << (bit % 8))))
            continue;
        const std::span<const uint8_t> stored = data.subspan(start, bit - start);
        std::vector<uint8_t> full;
        if (out.entries.empty()) {
            if (stored.size() < prefixLength)
                return false;
            prefix = stored.first(prefixLength);
        } else {
            full.assign(prefix.begin(), prefix.end());
        }
        full.insert(full.end(), stored.begin(), stored.end());
        IndexEntry entry;
        if (!splitEntry(full, out.leaf, entry))
            return false;
        out.entries.push_back(std::move(entry));
        start = bit;
    }
    // The last entry must end exactly where the used bytes do.
    return start == used;
}

bool encodeIndexPage(const IndexPage& page, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> data;
    std::vector<size_t> ends;
    for (const IndexEntry& entry : page.entries) {
        data.insert(data.end(), entry.key.begin(), entry.key.end());
        appendBig(data, entry.row.page, 3);
        data.push_back(entry.row.slot);
        if (!page.leaf)
            appendBig(data, entry.childPage, 4);
        ends.push_back(data.size());
    }
    if (data.size() > kIndexEntryCapacity)
        return false;

    out.assign(kIndexPageSize, 0);
    out[0] = page.leaf ? kLeafPage : kNodePage;
    out[1] = 0x01;
    putLittle(out, 2, static_cast<uint32_t>(kIndexEntryCapacity - data.size()), 2);
    putLittle(out, 4, page.tdefPage, 4);
    putLittle(out, 12, page.prevPage, 4);
    putLittle(out, 16, page.nextPage, 4);
    putLittle(out, 20, page.leaf ? 0 : page.tailPage, 4);
    for (size_t end : ends)
        out[kEndMapOffset + end / 8] |= static_cast<uint8_t>(1u << (end % 8));
    std::copy(data.begin(), data.end(), out.begin() + kIndexEntryDataOffset);
    return true;
}

} // namespace jet
