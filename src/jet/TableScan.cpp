#include "jet/TableScan.h"

#include "jet/ByteCursor.h"
#include "jet/ColumnValue.h"
#include "jet/DataPage.h"
#include "jet/PageFile.h"
#include "jet/Result.h"
#include "jet/UsageMap.h"

#include <algorithm>

namespace jet {

namespace {

// Access moves a row at most once; allow a few more hops, never an endless loop.
constexpr int kMaxMoveHops = 8;

// Keeps the last page read and its slots, since consecutive rows mostly share a page.
struct PageReader {
    explicit PageReader(const PageFile& f) : file(f) {}
    const PageFile& file;
    uint32_t number = 0;
    PageBytes bytes;
    DataPageHeader header;

    const DataPageHeader& load(uint32_t page)
    {
        if (!bytes || page != number) {
            bytes = file.page(page);
            decodeDataPage(*bytes, file.format(), header);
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
        ByteCursor c(pages.bytes->data() + s.start, 4);
        at = RowPointer::fromDisk(c.u32());
    }
    throw FormatError("moved row chain is too long");
}

bool before(RowPointer a, RowPointer b)
{
    return a.page != b.page ? a.page < b.page : a.slot < b.slot;
}

// The table's data pages, read one after another: each page's rows come out in slot
// order, a moved row where its bytes are. Moved rows are found first (their home may
// come after the page that holds their bytes); they are few, the rows are not collected.
class RowWalk {
public:
    RowWalk(const PageFile& file, const TableDef& table)
        : file_(file), table_(table), pages_(file), homes_(file), dataPages_(readUsageMap(file, table.ownedPages))
    {
        for (uint32_t p : dataPages_) {
            if (!ownedDataPage(p))
                continue;
            for (size_t i = 0; i < pages_.header.slots.size(); ++i) {
                const RowSlot& s = pages_.header.slots[i];
                if (!s.live() && !s.deleted()) {
                    const RowPointer home{p, static_cast<uint8_t>(i)};
                    moved_.push_back({home, followMove(homes_, table_, home), {}});
                }
            }
        }
        std::stable_sort(moved_.begin(), moved_.end(), [](const Row& a, const Row& b) { return before(a.data, b.data); });
    }

    // Calls onRow(location, data, bytes) for each row in table order until it returns false.
    template <class OnRow>
    void run(OnRow&& onRow)
    {
        size_t nextMoved = 0;
        auto page = dataPages_.begin();
        while (page != dataPages_.end() || nextMoved < moved_.size()) {
            // The next page holding rows: a data page, or one a moved row went to.
            uint32_t p = page != dataPages_.end() ? *page : moved_[nextMoved].data.page;
            if (nextMoved < moved_.size())
                p = std::min(p, moved_[nextMoved].data.page);
            const bool listed = page != dataPages_.end() && *page == p;
            if (listed)
                ++page;
            const bool owned = listed && ownedDataPage(p);
            const size_t slots = owned ? pages_.header.slots.size() : 0;
            // Live rows of this page and moved rows whose bytes are here, by slot.
            for (size_t i = 0;;) {
                if (nextMoved < moved_.size() && moved_[nextMoved].data.page == p &&
                    (i >= slots || moved_[nextMoved].data.slot <= i)) {
                    const Row& m = moved_[nextMoved++];
                    if (!emit(m.location, m.data, onRow))
                        return;
                    continue;
                }
                if (i >= slots)
                    break;
                const RowPointer home{p, static_cast<uint8_t>(i++)};
                if (pages_.header.slots[home.slot].live() && !emit(home, home, onRow))
                    return;
            }
        }
    }

private:
    // Loads page p into pages_; false when it is not a data page of this table.
    bool ownedDataPage(uint32_t p)
    {
        const PageBytes bytes = file_.page(p);
        if ((*bytes)[0] != PageData)
            return false;
        return pages_.load(p).owner == table_.page;
    }

    template <class OnRow>
    bool emit(RowPointer location, RowPointer data, OnRow& onRow)
    {
        const DataPageHeader& h = data == location ? pages_.header : homes_.load(data.page);
        if (data.slot >= h.slots.size()) // the file changed under us
            throw FormatError("row slot vanished while reading");
        const RowSlot& s = h.slots[data.slot];
        const PageBytes& bytes = data == location ? pages_.bytes : homes_.bytes;
        return onRow(location, data, std::span<const uint8_t>(*bytes).subspan(s.start, s.end - s.start));
    }

    const PageFile& file_;
    const TableDef& table_;
    PageReader pages_;  // the page being walked
    PageReader homes_;  // pages moved rows lead to
    std::vector<uint32_t> dataPages_;
    std::vector<Row> moved_; // location and data only, in table order
};

} // namespace

std::vector<Row> locateRows(const PageFile& file, const TableDef& table)
{
    const PageFile::Operation operation(file);
    std::vector<Row> rows;
    RowWalk(file, table).run([&](RowPointer location, RowPointer data, std::span<const uint8_t>) {
        rows.push_back({location, data, {}});
        return true;
    });
    return rows;
}

uint64_t walkRowBytes(const PageFile& file, const TableDef& table, const RowBytesVisitor& onRow)
{
    const PageFile::Operation operation(file);
    uint64_t count = 0;
    RowWalk(file, table).run([&](RowPointer location, RowPointer data, std::span<const uint8_t> bytes) {
        ++count;
        return onRow(location, data, bytes);
    });
    return count;
}

uint64_t scanTable(const PageFile& file, const TableDef& table, const std::function<bool(const Row&)>& onRow)
{
    const PageFile::Operation operation(file);
    RowDecoder decoder(file, table);
    Row row;
    uint64_t count = 0;
    RowWalk(file, table).run([&](RowPointer location, RowPointer data, std::span<const uint8_t> bytes) {
        row.location = location;
        row.data = data;
        decoder.decode(bytes, row.values);
        ++count;
        return onRow(row);
    });
    return count;
}

std::vector<std::optional<Row>> readRows(const PageFile& file, const TableDef& table,
                                         std::span<const RowPointer> locations)
{
    const PageFile::Operation operation(file);
    PageReader pages(file);
    RowDecoder decoder(file, table);
    std::vector<std::optional<Row>> rows;
    rows.reserve(locations.size());
    for (RowPointer location : locations) {
        const DataPageHeader& home = pages.load(location.page);
        if (home.owner != table.page || location.slot >= home.slots.size() || home.slots[location.slot].deleted()) {
            rows.emplace_back();
            continue;
        }
        Row row{location, location, {}};
        if (home.slots[location.slot].moved())
            row.data = followMove(pages, table, location);
        const DataPageHeader& h = pages.load(row.data.page);
        if (row.data.slot >= h.slots.size())
            throw FormatError("row slot vanished while reading");
        const RowSlot& s = h.slots[row.data.slot];
        decoder.decode(std::span<const uint8_t>(*pages.bytes).subspan(s.start, s.end - s.start), row.values);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<Row> readRow(const PageFile& file, const TableDef& table, RowPointer location)
{
    return std::move(readRows(file, table, std::span<const RowPointer>(&location, 1)).front());
}

} // namespace jet
