#include "jet/TableScan.h"

#include "jet/ByteCursor.h"
#include "jet/ColumnValue.h"
#include "jet/DataPage.h"
#include "jet/PageFile.h"
#include "jet/Result.h"
#include "jet/RowLayout.h"
#include "jet/UsageMap.h"

#include <algorithm>

namespace jet {

namespace {

// Access moves a row at most once; allow a few more hops, never an endless loop.
constexpr int kMaxMoveHops = 8;

// Keeps the last page read, since consecutive rows mostly share a page.
struct PageReader {
    explicit PageReader(const PageFile& f) : file(f) {}
    const PageFile& file;
    uint32_t number = 0;
    std::vector<uint8_t> bytes;
    DataPageHeader header;

    const DataPageHeader& load(uint32_t page)
    {
        if (bytes.empty() || page != number) {
            bytes = file.readPage(page);
            header = decodeDataPage(bytes, file.format());
            number = page;
        }
        return header;
    }
};

RowPointer followMove(PageReader& pages, const TableDef& table, RowPointer from)
{
    RowPointer at = from;
    for (int hop = 0; hop <= kMaxMoveHops; ++hop) {
        const DataPageHeader& h = pages.load(at.page);
        if (h.owner != table.page || at.slot >= h.slots.size())
            throw FormatError("moved row points outside its table");
        const RowSlot& s = h.slots[at.slot];
        if (hop > 0 && !s.moved())
            return at;
        if (s.end - s.start < 4)
            throw FormatError("moved row pointer is truncated");
        ByteCursor c(pages.bytes.data() + s.start, 4);
        at = RowPointer::fromDisk(c.u32());
    }
    throw FormatError("moved row chain is too long");
}

} // namespace

std::vector<Row> locateRows(const PageFile& file, const TableDef& table)
{
    std::vector<uint32_t> dataPages = readUsageMap(file, table.ownedPages);
    PageReader pages(file);
    std::vector<Row> rows;
    for (uint32_t p : dataPages) {
        std::vector<uint8_t> bytes = file.readPage(p);
        if (bytes[0] != PageData)
            continue;
        DataPageHeader h = decodeDataPage(bytes, file.format());
        if (h.owner != table.page)
            continue;
        for (size_t i = 0; i < h.slots.size(); ++i) {
            const RowSlot& s = h.slots[i];
            RowPointer home{p, static_cast<uint8_t>(i)};
            if (s.live())
                rows.push_back({home, home, {}});
            else if (!s.deleted()) // moved: the bytes live where the pointer leads
                rows.push_back({home, followMove(pages, table, home), {}});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.data.page != b.data.page ? a.data.page < b.data.page : a.data.slot < b.data.slot;
    });
    return rows;
}

uint64_t scanTable(const PageFile& file, const TableDef& table, const std::function<bool(const Row&)>& onRow)
{
    std::vector<Row> located = locateRows(file, table);
    const bool hasVarColumns = table.varColumnSlots > 0 ||
                               std::any_of(table.columns.begin(), table.columns.end(),
                                           [](const Column& c) { return !c.isFixed(); });
    PageReader pages(file);
    uint64_t count = 0;
    for (Row& row : located) {
        const DataPageHeader& h = pages.load(row.data.page);
        if (row.data.slot >= h.slots.size()) // the file changed under us
            throw FormatError("row slot vanished while reading");
        const RowSlot& s = h.slots[row.data.slot];
        RowLayout layout(std::span<const uint8_t>(pages.bytes).subspan(s.start, s.end - s.start), file.format(),
                         hasVarColumns);
        row.values.reserve(table.columns.size());
        for (const Column& col : table.columns)
            row.values.push_back(decodeColumnValue(col, layout, file));
        ++count;
        if (!onRow(row))
            break;
        row.values = {};
    }
    return count;
}

} // namespace jet
