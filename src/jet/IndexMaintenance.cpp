#include "jet/IndexMaintenance.h"

#include "jet/ByteCursor.h"
#include "jet/IndexKey.h"
#include "jet/IndexTree.h"
#include "jet/IndexTreeEdit.h"
#include "jet/Text.h"
#include "jet/WriteTransaction.h"

#include <algorithm>
#include <optional>

namespace jet {

namespace {

enum RealIndexFlag : uint8_t {
    IndexUnique = 0x01,
    IndexIgnoreNulls = 0x02,
    IndexRequired = 0x08,
};

// The name a user knows the index by: a logical index over it, the primary key first.
std::string indexName(const TableDef& t, size_t real)
{
    const LogicalIndex* found = nullptr;
    for (const LogicalIndex& l : t.indexes)
        if (l.realIndex == real && (!found || l.kind == 0x01))
            found = &l;
    const std::string name = found ? toUtf8(found->name) : '#' + std::to_string(real);
    return name + " of table " + toUtf8(t.name);
}

// One real index with what its keys are made of.
struct IndexPlan {
    const RealIndex* index = nullptr;
    std::string name;
    std::vector<size_t> positions; // into TableDef::columns, in key order
    std::vector<KeyColumnSpec> keyColumns;
};

IndexPlan planIndex(const TableDef& t, size_t real)
{
    IndexPlan plan{&t.realIndexes[real], indexName(t, real), {}, {}};
    for (const IndexColumn& ic : plan.index->columns) {
        const int pos = [&] {
            for (size_t i = 0; i < t.columns.size(); ++i)
                if (t.columns[i].number == ic.columnNumber)
                    return int(i);
            return -1;
        }();
        if (pos < 0)
            throw FormatError("index " + plan.name + " names column number " + std::to_string(ic.columnNumber) +
                              ", which does not exist");
        const Column& c = t.columns[size_t(pos)];
        plan.positions.push_back(size_t(pos));
        plan.keyColumns.push_back({uint8_t(c.type), ic.ascending, c.sortOrder, c.sortVersion});
    }
    return plan;
}

// A row's entry in one index, or nothing when the index leaves the row out (all its
// columns NULL in an index that ignores NULLs). `nullKey` tells whether every column
// was NULL: such keys never clash in a unique index. `unencodable` says why the key
// could not be computed, when it could not.
struct RowKey {
    std::optional<IndexEntry> entry;
    bool nullKey = false;
    std::string unencodable;
};

RowKey rowKey(const IndexPlan& plan, const RowImage& row)
{
    std::vector<const Value*> values;
    bool allNull = true;
    for (size_t pos : plan.positions) {
        if (pos >= row.values.size())
            throw FormatError("the row has fewer values than the table has columns");
        const Value& v = row.values[pos];
        allNull = allNull && isNull(v) && ColumnType(plan.keyColumns[values.size()].typeCode) != ColumnType::Boolean;
        values.push_back(&v);
    }
    RowKey result;
    result.nullKey = allNull;
    if (allNull && (plan.index->flags & IndexIgnoreNulls))
        return result;
    std::optional<Bytes> key = encodeIndexKey(plan.keyColumns, values, result.unencodable);
    if (key)
        result.entry = IndexEntry{std::move(*key), row.location, 0};
    return result;
}

// A required index (a primary key) takes no row with an empty key column.
void checkRequired(const IndexPlan& plan, const RowImage& row)
{
    if (!(plan.index->flags & IndexRequired))
        return;
    for (size_t k = 0; k < plan.positions.size(); ++k)
        if (isNull(row.values[plan.positions[k]]) && ColumnType(plan.keyColumns[k].typeCode) != ColumnType::Boolean)
            throw FormatError("index " + plan.name + " does not allow an empty value; nothing was changed");
}

// The count of distinct keys kept for each real index in the table definition (the
// second field of its count block), moved by delta.
void addToUniqueKeyCount(WriteTransaction& tx, const TableDef& t, const RealIndex& index, int64_t delta)
{
    const size_t at = index.countOffset + 4;
    if (at + 4 > tx.pageSize())
        throw FormatError("table " + toUtf8(t.name) + ": index counts beyond the first definition page");
    std::vector<uint8_t> page = tx.readPage(t.page);
    ByteCursor c(page.data(), page.size());
    c.seek(at);
    const uint32_t count = c.u32();
    const uint32_t updated = uint32_t(std::max<int64_t>(int64_t(count) + delta, 0));
    for (size_t i = 0; i < 4; ++i)
        page[at + i] = uint8_t(updated >> (8 * i));
    tx.writePage(t.page, std::move(page));
}

// The key of a row about to be stored; throws when the index cannot take it.
RowKey newRowKey(const IndexPlan& plan, const RowImage& row)
{
    checkRequired(plan, row);
    RowKey key = rowKey(plan, row);
    if (!key.unencodable.empty())
        throw FormatError("index " + plan.name + ": " + key.unencodable + "; nothing was changed");
    return key;
}

std::string repeatedKey(const IndexPlan& plan)
{
    return "the value is already in unique index " + plan.name + "; nothing was changed";
}

// Every index of the table, ready to be written. Keys in another sort order than General
// cannot be written, and General ones would put the row where Access never looks for it,
// so such a table is refused before anything changes (every writing road plans first).
std::vector<IndexPlan> planIndexes(const TableDef& t)
{
    for (size_t i = 0; i < t.realIndexes.size(); ++i)
        if (const Column* c = columnInOtherSortOrder(t, t.realIndexes[i]))
            throw FormatError("index " + indexName(t, i) + " sorts text in sort order " +
                              describeSortOrder(sortOrderOf(*c)) +
                              ", which this program cannot write: the table can be read but not changed");
    std::vector<IndexPlan> plans;
    for (size_t i = 0; i < t.realIndexes.size(); ++i)
        plans.push_back(planIndex(t, i));
    return plans;
}

void updateIndex(WriteTransaction& tx, const TableDef& t, const IndexPlan& plan, const RowImage* oldRow,
                 const RowImage* newRow)
{
    const RowKey before = oldRow ? rowKey(plan, *oldRow) : RowKey{};
    const RowKey after = newRow ? newRowKey(plan, *newRow) : RowKey{};
    if (before.unencodable.empty() && before.entry == after.entry)
        return;
    IndexTreeEdit tree(tx, *plan.index, t.page, plan.name);
    // A key Access wrote that cannot be computed here is still found by its row.
    std::optional<IndexEntry> old = before.entry;
    if (!before.unencodable.empty() && !(old = tree.findRow(oldRow->location)))
        throw FormatError("index " + plan.name + " has no entry for the row; nothing was changed");
    if (old) {
        tree.remove(*old);
        if (!tree.hasKey(old->key))
            addToUniqueKeyCount(tx, t, *plan.index, -1);
    }
    if (after.entry) {
        const bool present = tree.hasKey(after.entry->key);
        if (present && (plan.index->flags & IndexUnique) && !after.nullKey)
            throw FormatError(repeatedKey(plan));
        tree.insert(*after.entry);
        if (!present)
            addToUniqueKeyCount(tx, t, *plan.index, +1);
    }
}

} // namespace

Result<bool> updateIndexes(WriteTransaction& tx, const TableDef& table, const RowImage* oldRow,
                           const RowImage* newRow)
{
    return guarded([&]() -> Result<bool> {
        if (table.realIndexes.empty())
            return true;
        if (tx.format().version != Version::Jet4)
            return Error{"indexes of Jet 3 files cannot be written"};
        for (const IndexPlan& plan : planIndexes(table))
            updateIndex(tx, table, plan, oldRow, newRow);
        return true;
    });
}

void emptyIndexes(WriteTransaction& tx, const TableDef& table)
{
    for (const IndexPlan& plan : planIndexes(table)) {
        IndexTreeEdit(tx, *plan.index, table.page, plan.name).clear();
        addToUniqueKeyCount(tx, table, *plan.index, -int64_t(UINT32_MAX));
    }
}

namespace {

// Entries waiting, over all indexes of the table, before they are put in: about 25 MiB.
constexpr size_t kMaxWaitingEntries = 1u << 18;

struct WaitingEntry {
    IndexEntry entry;
    uint64_t row = 0;
    bool nullKey = false;
};

} // namespace

struct PendingIndexEntries::Waiting {
    std::vector<IndexPlan> plans;
    std::vector<std::vector<WaitingEntry>> entries; // per plan
    size_t count = 0;
};

PendingIndexEntries::PendingIndexEntries(const TableDef& table) : table_(table), waiting_(new Waiting)
{
    waiting_->plans = planIndexes(table);
    waiting_->entries.resize(waiting_->plans.size());
}

PendingIndexEntries::~PendingIndexEntries() = default;

void PendingIndexEntries::add(WriteTransaction& tx, const RowImage& row, uint64_t rowNumber)
{
    Waiting& w = *waiting_;
    for (size_t p = 0; p < w.plans.size(); ++p) {
        RowKey key = newRowKey(w.plans[p], row);
        if (!key.entry)
            continue;
        w.entries[p].push_back(WaitingEntry{std::move(*key.entry), rowNumber, key.nullKey});
        ++w.count;
    }
    if (w.count >= kMaxWaitingEntries)
        flush(tx);
}

void PendingIndexEntries::flush(WriteTransaction& tx)
{
    Waiting& w = *waiting_;
    for (size_t p = 0; p < w.plans.size(); ++p) {
        const IndexPlan& plan = w.plans[p];
        std::vector<WaitingEntry>& waiting = w.entries[p];
        if (waiting.empty())
            continue;
        std::sort(waiting.begin(), waiting.end(), [](const WaitingEntry& a, const WaitingEntry& b) {
            return compareIndexEntries(a.entry.key, a.entry.row, b.entry.key, b.entry.row) < 0;
        });
        const bool unique = plan.index->flags & IndexUnique;
        // Two new rows with one key: the later one is refused, as one at a time would.
        for (size_t i = 1; unique && i < waiting.size(); ++i)
            if (waiting[i].entry.key == waiting[i - 1].entry.key && !waiting[i].nullKey)
                throw IndexRefusal(std::max(waiting[i].row, waiting[i - 1].row), repeatedKey(plan));
        std::vector<IndexEntry> entries;
        entries.reserve(waiting.size());
        for (WaitingEntry& e : waiting)
            entries.push_back(std::move(e.entry));
        int64_t newKeys = 0;
        IndexTreeEdit tree(tx, *plan.index, table_.page, plan.name);
        tree.insertAscending(std::move(entries), [&](size_t i, bool keyWasThere) {
            if (keyWasThere && unique && !waiting[i].nullKey)
                throw IndexRefusal(waiting[i].row, repeatedKey(plan));
            newKeys += !keyWasThere;
        });
        addToUniqueKeyCount(tx, table_, *plan.index, newKeys);
        waiting.clear();
    }
    w.count = 0;
}

} // namespace jet
