/*
 * Serializes a complete TableDef into the Jet 4 table-definition byte string and spreads that
 * string over pages. encodeTableDef writes a 63-byte header, then per-real-index counts, 25-byte
 * column entries, column names, real indexes, logical indexes, index names and long-value maps,
 * ending with 0xFFFF. tableDefPageCount gives how many pages a string needs, and the caller passes
 * that many page numbers to tableDefPages. Header bytes 2 to 7 stay zero in the string so
 * tableDefPages can put the free space and next-page link there.
 */
#include "jet/TableDefWriter.h"

#include "jet/PageImages.h"

#include <algorithm>
#include <cstring>

namespace jet {

namespace {

constexpr uint32_t kTableMagic = 1625;  // written by Access and Jackcess; meaning unknown
constexpr uint32_t kIndexMagic = 1923;
constexpr size_t kIndexColumnSlots = 10;
constexpr size_t kContinuationData = kPageSize - 8;

// Each column takes exactly 25 bytes; bytes 17 to 20 keep the zeros from the resize.
void appendColumn(Bytes& b, const Column& c)
{
    size_t at = b.size();
    b.resize(at + 25, 0);
    b[at] = uint8_t(c.type);
    putU32(b, at + 1, kTableMagic);
    putU16(b, at + 5, c.number);
    // Fixed columns write 0 here and their offset at byte 21; variable columns do the reverse.
    putU16(b, at + 7, c.isFixed() ? 0 : c.varIndex);
    putU16(b, at + 9, c.number);
    if (c.type == ColumnType::Numeric) {
        b[at + 11] = c.precision;
        b[at + 12] = c.scale;
    } else {
        // Access writes the sort LCID on every column (its sort id in byte 13), then the
        // sort version (0 for General as Access 2000-2003 write it).
        putU16(b, at + 11, uint16_t(c.sortOrder));
        // Bits 16 to 23 of sortOrder go to byte 13.
        b[at + 13] = uint8_t(c.sortOrder >> 16);
        b[at + 14] = c.sortVersion;
    }
    b[at + 15] = c.flags;
    b[at + 16] = c.extraFlags;
    putU16(b, at + 21, c.isFixed() ? c.fixedOffset : 0);
    putU16(b, at + 23, c.length);
}

void appendRealIndex(Bytes& b, const RealIndex& r)
{
    appendU32(b, kIndexMagic);
    // Always 10 slots of 3 bytes, with unused ones set to column 0xFFFF, so every real index entry
    // is 52 bytes.
    for (size_t i = 0; i < kIndexColumnSlots; ++i) {
        if (i < r.columns.size()) {
            appendU16(b, r.columns[i].columnNumber);
            b.push_back(r.columns[i].ascending ? 1 : 0);
        } else {
            appendU16(b, 0xFFFF);
            b.push_back(0);
        }
    }
    appendU32(b, r.usageMap.toDisk());
    appendU32(b, r.rootPage);
    appendU32(b, 0);
    b.push_back(r.flags);
    b.insert(b.end(), 5, 0);
}

void appendLogicalIndex(Bytes& b, const LogicalIndex& l)
{
    appendU32(b, kTableMagic);
    appendU32(b, l.number);
    appendU32(b, l.realIndex);
    b.push_back(0);
    appendU32(b, 0xFFFFFFFFu); // no related index: not a foreign key
    appendU32(b, 0);
    b.push_back(0);
    b.push_back(0);
    b.push_back(l.kind);
    appendU32(b, 0);
}

void appendName(Bytes& b, std::u16string_view name)
{
    // The length prefix counts bytes, not characters: a 5-character name writes 10.
    appendU16(b, uint16_t(name.size() * 2));
    appendUcs2(b, name);
}

} // namespace

Bytes encodeTableDef(const TableDef& t)
{
    Bytes b(63, 0);
    b[kPageTypeOffset] = PageTableDef;
    b[1] = 0x01;
    putU32(b, 12, kTableMagic);
    putU32(b, 16, t.rowCount);
    putU32(b, 20, t.autoNumber);
    b[24] = 1; // Access needs it for autonumbers to work
    b[40] = t.tableType;
    putU16(b, 41, t.maxColumns);
    putU16(b, 43, t.varColumnSlots);
    putU16(b, 45, uint16_t(t.columns.size()));
    putU32(b, 47, uint32_t(t.indexes.size()));
    putU32(b, 51, uint32_t(t.realIndexes.size()));
    putU32(b, 55, t.ownedPages.toDisk());
    putU32(b, 59, t.freeSpacePages.toDisk());
    // One 12-byte entry per real index carries its unique key count, and all of them come before
    // the column entries.
    for (const RealIndex& r : t.realIndexes) {
        appendU32(b, 0);
        appendU32(b, r.uniqueKeyCount);
        appendU32(b, 0);
    }
    for (const Column& c : t.columns)
        appendColumn(b, c);
    for (const Column& c : t.columns)
        appendName(b, c.name);
    for (const RealIndex& r : t.realIndexes)
        appendRealIndex(b, r);
    for (const LogicalIndex& l : t.indexes)
        appendLogicalIndex(b, l);
    for (const LogicalIndex& l : t.indexes)
        appendName(b, l.name);
    for (const LongValueMaps& m : t.longValueMaps) {
        appendU16(b, m.columnNumber);
        appendU32(b, m.ownedPages.toDisk());
        appendU32(b, m.freeSpacePages.toDisk());
    }
    appendU16(b, 0xFFFF);
    // The total length goes to offset 8 last, once every section has been appended.
    putU32(b, 8, uint32_t(b.size()));
    return b;
}

size_t tableDefPageCount(size_t length)
{
    if (length <= kPageSize)
        return 1;
    // The first page holds kPageSize bytes and each continuation holds kContinuationData. For
    // example, a length of kPageSize + 1 gives 1 + kContinuationData / kContinuationData = 2
    // pages.
    return 1 + (length - kPageSize + kContinuationData - 1) / kContinuationData;
}

std::vector<Bytes> tableDefPages(const Bytes& definition, const std::vector<uint32_t>& chain)
{
    std::vector<Bytes> pages;
    size_t done = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        Bytes page(kPageSize, 0);
        // The first page copies the string from its start, its own header included; continuations
        // keep 8 bytes for their header.
        size_t headerSize = i == 0 ? 0 : 8;
        size_t chunk = std::min(definition.size() - done, kPageSize - headerSize);
        std::memcpy(page.data() + headerSize, definition.data() + done, chunk);
        done += chunk;
        page[kPageTypeOffset] = PageTableDef;
        page[1] = 0x01;
        size_t used = headerSize + chunk;
        // Free space is what is left after used plus 8 bytes, clamped at 0 when the page is nearly
        // full.
        putU16(page, 2, uint16_t(used + 8 <= kPageSize ? kPageSize - used - 8 : 0));
        // Each page links to the next chain entry, and the last page gets 0.
        putU32(page, 4, i + 1 < chain.size() ? chain[i + 1] : 0);
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace jet
