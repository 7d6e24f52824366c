#include "jet/IndexMaintenance.h"

#include "jet/Coding.h"
#include "jet/IndexKey.h"
#include "jet/IndexPlan.h"
#include "jet/IndexTree.h"
#include "jet/IndexTreeEdit.h"
#include "jet/Text.h"
#include "jet/WriteTransaction.h"

#include <algorithm>
#include <optional>

namespace jet {

namespace {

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

// One real index with what its keys are made of, and the name a user knows it by.
struct NamedPlan : IndexPlan {
    std::string name;
};

NamedPlan planNamedIndex(const TableDef& t, size_t real)
{
    const std::string name = indexName(t, real);
    try {
        return {planIndex(t, real), name};
    } catch (const FormatError& e) {
        throw FormatError("index " + name + " " + e.what());
    }
}

// A row's entry in one index (IndexPlan.h), pointing at the row.
struct RowEntry {
    std::optional<IndexEntry> entry;
    bool nullKey = false;
    std::string unencodable;
};

RowEntry rowEntry(const NamedPlan& plan, const RowImage& row)
{
    RowKey key = jet::rowKey(plan, row.values);
    RowEntry result{std::nullopt, key.nullKey, std::move(key.unencodable)};
    if (key.key)
        result.entry = IndexEntry{std::move(*key.key), row.location, 0};
    return result;
}

// A required index (a primary key) takes no row with an empty key column.
void checkRequired(const NamedPlan& plan, const RowImage& row)
{
    if (missingRequiredValue(plan, row.values))
        throw FormatError("index " + plan.name + " does not allow an empty value; nothing was changed");
}

// The count of distinct keys kept for each real index in the table definition (the
// second field of its count block), moved by delta.
void addToUniqueKeyCount(WriteTransaction& tx, const TableDef& t, const RealIndex& index, int64_t delta)
{
    const size_t at = index.countOffset + kIndexCountUniqueKeys;
    if (at + 4 > tx.pageSize())
        throw FormatError("table " + toUtf8(t.name) + ": index counts beyond the first definition page");
    std::vector<uint8_t> page = tx.readPage(t.page);
    const uint32_t count = getU32(page, at);
    putU32(page, at, uint32_t(std::max<int64_t>(int64_t(count) + delta, 0)));
    tx.writePage(t.page, std::move(page));
}

// The entry of a row about to be stored; throws when the index cannot take it.
RowEntry newRowEntry(const NamedPlan& plan, const RowImage& row)
{
    checkRequired(plan, row);
    RowEntry key = rowEntry(plan, row);
    if (!key.unencodable.empty())
        throw FormatError("index " + plan.name + ": " + key.unencodable + "; nothing was changed");
    return key;
}

std::string repeatedKey(const NamedPlan& plan)
{
    return "the value is already in unique index " + plan.name + "; nothing was changed";
}

// Every index of the table, ready to be written. Keys in another sort order than General
// cannot be written, and General ones would put the row where Access never looks for it,
// so such a table is refused before anything changes (every writing road plans first).
std::vector<NamedPlan> planIndexes(const TableDef& t)
{
    for (size_t i = 0; i < t.realIndexes.size(); ++i)
        if (const Column* c = columnInOtherSortOrder(t, t.realIndexes[i]))
            throw FormatError("index " + indexName(t, i) + " sorts text in sort order " +
                              describeSortOrder(sortOrderOf(*c)) +
                              ", which this program cannot write: the table can be read but not changed");
    std::vector<NamedPlan> plans;
    for (size_t i = 0; i < t.realIndexes.size(); ++i)
        plans.push_back(planNamedIndex(t, i));
    return plans;
}

void updateIndex(WriteTransaction& tx, const TableDef& t, const NamedPlan& plan, const RowImage* oldRow,
                 const RowImage* newRow)
{
    const RowEntry before = oldRow ? rowEntry(plan, *oldRow) : RowEntry{};
    const RowEntry after = newRow ? newRowEntry(plan, *newRow) : RowEntry{};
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
        for (const NamedPlan& plan : planIndexes(table))
            updateIndex(tx, table, plan, oldRow, newRow);
        return true;
    });
}

void emptyIndexes(WriteTransaction& tx, const TableDef& table)
{
    for (const NamedPlan& plan : planIndexes(table)) {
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
    std::vector<NamedPlan> plans;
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
        RowEntry key = newRowEntry(w.plans[p], row);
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
        const NamedPlan& plan = w.plans[p];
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
