/*
 * Reads table definitions from TDEF pages. readTableDefBytes joins a page chain into one logical
 * byte string, and decodeTableDef walks that string with a ByteCursor into a TableDef. Sections
 * follow each other in a fixed order: header, real-index count blocks, column descriptors, column
 * names, real indexes, logical indexes and their names, then long-value maps. Each section starts
 * where the previous one ended. Counts read from the file are checked against the remaining bytes
 * before anything is allocated, and any inconsistency is thrown as FormatError.
 */
#include "jet/TableDef.h"

#include "jet/ByteCursor.h"
#include "jet/ColumnValue.h"
#include "jet/PageFile.h"
#include "jet/Result.h"
#include "jet/Text.h"

#include <algorithm>
#include <string>

namespace jet {

namespace {

constexpr size_t kRealIndexEntry = 52;
constexpr size_t kLogicalIndexEntry = 28;
constexpr size_t kIndexColumnSlots = 10;

void need(const ByteCursor& c, const char* what)
{
    if (!c.ok())
        throw FormatError(std::string("table definition is truncated (") + what + ")");
}

// Before allocating `count` entries of `size` bytes, make sure the bytes exist.
void needEntries(const ByteCursor& c, uint64_t count, uint64_t size, const char* what)
{
    // The product is taken in 64 bits, so a count like 0xFFFFFFFF times 52 cannot wrap to a small
    // number and pass.
    if (count * size > c.remaining())
        throw FormatError(std::string("table definition is truncated (") + what + ")");
}

std::u16string readName(ByteCursor& c, Version v)
{
    // Jet 3 names have a one-byte length and code page 1252 text; Jet 4 names have a two-byte
    // length and Jet 4 text.
    if (v == Version::Jet3) {
        uint8_t len = c.u8();
        return decodeCodePage1252(c.bytes(len));
    }
    uint16_t len = c.u16();
    return decodeJet4Text(c.bytes(len));
}

Column decodeColumn(ByteCursor& c, const FormatConstants& fmt)
{
    Column col;
    size_t base = c.position();
    col.entryOffset = static_cast<uint32_t>(base);
    // Each field is read at a fixed offset from the descriptor start, so bytes this decoder does
    // not keep are simply passed over.
    auto at = [&](size_t off) { c.seek(base + off); };
    at(0);
    col.type = static_cast<ColumnType>(c.u8());
    if (fmt.version == Version::Jet4) {
        at(5);
        col.number = c.u16();
        col.varIndex = c.u16();
        at(11);
        col.sortOrder = c.u16();
        col.sortOrder |= uint32_t(c.u8()) << 16; // the LCID's sort id (e.g. stroke count)
        col.sortVersion = c.u8();
        // Bytes 11 and 12 are read again: the same bytes hold the collation and also precision and
        // scale, and which reading applies depends on the column type.
        at(11);
        col.precision = c.u8();
        col.scale = c.u8();
        at(15);
        col.flags = c.u8();
        col.extraFlags = c.u8();
        at(21);
        col.fixedOffset = c.u16();
        col.length = c.u16();
    } else {
        at(1);
        col.number = c.u16();
        col.varIndex = c.u16();
        at(7);
        col.sortOrder = c.u16();
        at(9);
        col.precision = c.u8();
        col.scale = c.u8();
        at(13);
        col.flags = c.u8();
        col.fixedOffset = c.u16();
        col.length = c.u16();
    }
    // Leaves the cursor at the next descriptor, whatever the format's entry size.
    at(fmt.columnEntrySize);
    return col;
}

RealIndex decodeRealIndex(ByteCursor& c)
{
    RealIndex idx;
    size_t base = c.position();
    idx.entryOffset = static_cast<uint32_t>(base);
    c.skip(4);
    // Ten 3-byte slots follow the first 4 bytes. A column number of 0xFFFF marks an unused slot,
    // and any nonzero order byte means ascending.
    for (size_t i = 0; i < kIndexColumnSlots; ++i) {
        uint16_t number = c.u16();
        uint8_t order = c.u8();
        if (number != 0xFFFF)
            idx.columns.push_back({number, order != 0});
    }
    // After the slots come the usage map at offset 34 and the root page at 38; flags follow at 46.
    idx.usageMap = RowPointer::fromDisk(c.u32());
    idx.rootPage = c.u32();
    c.skip(4);
    idx.flags = c.u8();
    c.seek(base + kRealIndexEntry);
    return idx;
}

LogicalIndex decodeLogicalIndex(ByteCursor& c)
{
    LogicalIndex idx;
    size_t base = c.position();
    idx.entryOffset = static_cast<uint32_t>(base);
    c.skip(4);
    idx.number = c.u32();
    idx.realIndex = c.u32();
    c.seek(base + 23);
    idx.kind = c.u8();
    c.seek(base + kLogicalIndexEntry);
    return idx;
}

// Fixed columns each own their bytes of the fixed area: two that share a byte would
// read each other's values, and one whose bytes end past what a page can hold has no
// value in any row. Either way every reader would print wrong values, so the table
// is refused as damaged.
void checkFixedColumns(const std::vector<Column>& columns, const FormatConstants& fmt)
{
    struct Range {
        size_t start, end;
        const Column* column;
        std::string text() const
        {
            return toUtf8(column->name) + " (bytes " + std::to_string(start) + " to " + std::to_string(end - 1) + ")";
        }
    };
    std::vector<Range> ranges;
    // A row's fixed area starts after the column count and ends before the page does.
    const size_t areaEnd = fmt.pageSize - fmt.rowCountOffset - 4 - fmt.rowCountWidth;
    for (const Column& c : columns) {
        // Variable columns, and fixed types whose size is 0, take no bytes and are skipped.
        const size_t size = c.isFixed() ? fixedSize(c) : 0;
        if (size == 0)
            continue;
        ranges.push_back({c.fixedOffset, size_t(c.fixedOffset) + size, &c});
        if (ranges.back().end > areaEnd)
            throw FormatError("fixed column " + ranges.back().text() + " lies outside the fixed area of a row");
    }
    // Once ranges are sorted by start, checking neighbours is enough, because any overlap implies
    // an overlapping adjacent pair. Example: A at offset 0 with 4 bytes and B at offset 2 give 2 <
    // 4, so A (bytes 0 to 3) and B are reported.
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].start < ranges[i - 1].end)
            throw FormatError("fixed columns " + ranges[i - 1].text() + " and " + ranges[i].text() + " overlap");
}

} // namespace

const char* columnTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::Boolean: return "Boolean";
    case ColumnType::Byte: return "Byte";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Long: return "Long";
    case ColumnType::Currency: return "Currency";
    case ColumnType::Single: return "Single";
    case ColumnType::Double: return "Double";
    case ColumnType::DateTime: return "DateTime";
    case ColumnType::Binary: return "Binary";
    case ColumnType::Text: return "Text";
    case ColumnType::Ole: return "OLE";
    case ColumnType::Memo: return "Memo";
    case ColumnType::Unknown0D: return "Binary(0x0D)";
    case ColumnType::Guid: return "GUID";
    case ColumnType::Numeric: return "Numeric";
    }
    return "Unknown";
}

const Column* TableDef::findColumn(std::u16string_view name) const
{
    int i = columnIndex(name);
    // The pointer points into columns and is valid only while that vector stays unchanged.
    return i < 0 ? nullptr : &columns[static_cast<size_t>(i)];
}

int TableDef::columnIndex(std::u16string_view name) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (sameJetName(columns[i].name, name))
            return static_cast<int>(i);
    return -1;
}

std::vector<uint8_t> readTableDefBytes(const PageFile& file, uint32_t tdefPage, std::vector<uint32_t>* chain)
{
    std::vector<uint8_t> bytes;
    // A page seen twice means the chain loops. The bounds test comes first, so seen is never
    // indexed past the file.
    std::vector<bool> seen(file.pageCount(), false);
    uint32_t page = tdefPage;
    bool first = true;
    while (true) {
        if (page >= file.pageCount() || seen[page])
            throw FormatError("table definition chain is broken at page " + std::to_string(page));
        seen[page] = true;
        std::vector<uint8_t> p = file.readPage(page);
        if (p[0] != PageTableDef)
            throw FormatError("page " + std::to_string(page) + " is not a table definition");
        if (chain)
            chain->push_back(page);
        // The first page is kept whole, so offsets in the string match the header layout; each
        // later page drops its first 8 bytes.
        bytes.insert(bytes.end(), p.begin() + (first ? 0 : 8), p.end());
        first = false;
        ByteCursor c(p.data(), p.size());
        c.seek(4);
        // Every page names its successor at offset 4; 0 ends the chain, so page 0 can never be a
        // continuation.
        page = c.u32();
        if (page == 0)
            return bytes;
    }
}

TableDef decodeTableDef(std::span<const uint8_t> bytes, const FormatConstants& fmt)
{
    ByteCursor c(bytes.data(), bytes.size());
    TableDef t;
    c.seek(8);
    t.length = c.u32();
    // Header offsets differ between Jet 3 and Jet 4, so they come from fmt; from tdefMaxColumns
    // on, the fields are read one after another.
    c.seek(fmt.tdefRowCount);
    t.rowCount = c.u32();
    c.seek(fmt.tdefAutoNumber);
    t.autoNumber = c.u32();
    c.seek(fmt.tdefTableType);
    t.tableType = c.u8();
    c.seek(fmt.tdefMaxColumns);
    t.maxColumns = c.u16();
    t.varColumnSlots = c.u16();
    uint16_t columnCount = c.u16();
    uint32_t indexCount = c.u32();
    uint32_t realIndexCount = c.u32();
    t.ownedPages = RowPointer::fromDisk(c.u32());
    t.freeSpacePages = RowPointer::fromDisk(c.u32());
    need(c, "header");

    // Checked before resize, so a damaged count cannot force a huge allocation.
    needEntries(c, realIndexCount, fmt.realIndexCountSize, "index counts");
    t.realIndexes.resize(realIndexCount);
    for (RealIndex& idx : t.realIndexes) {
        // Only the unique-key count at offset 4 is kept, and the rest of the block is skipped by
        // its format size.
        idx.countOffset = static_cast<uint32_t>(c.position());
        c.skip(4);
        idx.uniqueKeyCount = c.u32();
        c.skip(fmt.realIndexCountSize - 8);
    }

    needEntries(c, columnCount, fmt.columnEntrySize, "columns");
    t.columns.reserve(columnCount);
    for (uint16_t i = 0; i < columnCount; ++i)
        t.columns.push_back(decodeColumn(c, fmt));
    // Names follow all descriptors in the same order, so they are matched by position before
    // sorting.
    for (Column& col : t.columns)
        col.name = readName(c, fmt.version);
    need(c, "columns");

    if (fmt.version == Version::Jet4) {
        needEntries(c, realIndexCount, kRealIndexEntry, "indexes");
        for (RealIndex& idx : t.realIndexes) {
            RealIndex decoded = decodeRealIndex(c);
            // decodeRealIndex does not read the count block, so the values taken from it earlier
            // are carried over.
            decoded.uniqueKeyCount = idx.uniqueKeyCount;
            decoded.countOffset = idx.countOffset;
            idx = decoded;
        }
        needEntries(c, indexCount, kLogicalIndexEntry, "indexes");
        t.indexes.reserve(indexCount);
        for (uint32_t i = 0; i < indexCount; ++i)
            t.indexes.push_back(decodeLogicalIndex(c));
        for (LogicalIndex& idx : t.indexes)
            idx.name = readName(c, fmt.version);
        need(c, "indexes");
        // Records of 10 bytes (u16 column, owned-pages pointer, free-space pointer) run until
        // column 0xFFFF. need() after each read makes a truncated list throw rather than run on.
        while (true) {
            const size_t entryOffset = c.position();
            uint16_t number = c.u16();
            need(c, "long-value maps");
            if (number == 0xFFFF)
                break;
            LongValueMaps m;
            m.columnNumber = number;
            m.entryOffset = static_cast<uint32_t>(entryOffset);
            m.ownedPages = RowPointer::fromDisk(c.u32());
            m.freeSpacePages = RowPointer::fromDisk(c.u32());
            need(c, "long-value maps");
            t.longValueMaps.push_back(m);
        }
    } else {
        // Jet 3 files are only read: their index descriptors are not needed.
        t.realIndexes.clear();
    }

    // Sorting waits until names are attached; it is stable, so equal numbers keep their file
    // order.
    std::stable_sort(t.columns.begin(), t.columns.end(),
                     [](const Column& a, const Column& b) { return a.number < b.number; });
    checkFixedColumns(t.columns, fmt);
    return t;
}

} // namespace jet
