/*
 * Builds a complete Jet database file in memory from table descriptions and their rows, and can
 * write it to disk. buildDatabaseFile validates the schema, then makes one TablePlan per system
 * table followed by one per user table. layoutFile hands out pages in order through a shared
 * Builder: header, global map, every table definition chain, then each table's long-value, data
 * and index pages, then the usage-map rows. Table definitions are encoded last, once their page
 * numbers and map pointers are known, and pages 0 and 1 are filled after that. Row errors travel
 * as RowProblem and are rethrown with the table named; running out of page numbers travels as
 * TooManyPages.
 */
#include "jet/FileCreator.h"

#include "jet/ColumnValue.h"
#include "jet/File.h"
#include "jet/IndexPlan.h"
#include "jet/IndexTree.h"
#include "jet/LongValue.h"
#include "jet/PageFiller.h"
#include "jet/PageImages.h"
#include "jet/Properties.h"
#include "jet/RowEncoder.h"
#include "jet/SystemTables.h"
#include "jet/TableDefWriter.h"
#include "jet/Text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <set>

namespace jet {

namespace {

// Limits enforced by the validators below; their messages spell out the same numbers, so changing
// a limit also means changing that text.
constexpr size_t kMaxNameLength = 64;
constexpr size_t kMaxColumns = 255;
constexpr size_t kMaxIndexes = 32;
constexpr size_t kMaxIndexColumns = 10;

// Types kept in the variable part of a row; makeColumn gives every other type ColumnFixed.
bool isVariable(ColumnType t)
{
    return t == ColumnType::Text || t == ColumnType::Memo || t == ColumnType::Binary || t == ColumnType::Ole;
}

// Declared length in bytes. Text stores two bytes per character, so size 50 gives 100. Memo and
// OLE report 0 because their data lives on LVAL pages. Other types take fixedSize of a Column that
// carries only the type.
uint16_t columnLength(const ColumnSpec& c)
{
    switch (c.type) {
    case ColumnType::Text: return uint16_t(c.size * 2);
    case ColumnType::Binary: return c.size;
    case ColumnType::Memo:
    case ColumnType::Ole: return 0;
    case ColumnType::Boolean: return 1;
    default: {
        Column probe;
        probe.type = c.type;
        return uint16_t(fixedSize(probe));
    }
    }
}

// Empty result means the name is acceptable. The 64 limit counts UTF-16 units. Control characters
// below 0x20 and the five listed marks are refused.
std::string nameProblem(std::u16string_view name, const char* what)
{
    if (name.empty())
        return std::string(what) + " without a name";
    if (name.size() > kMaxNameLength)
        return std::string(what) + " name " + toUtf8(name) + " is longer than 64 characters";
    for (char16_t c : name)
        if (c < 0x20 || c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']')
            return std::string(what) + " name " + toUtf8(name) + " has a character names may not hold";
    return {};
}

// A problem with the name of item i of a table's columns or indexes.
template <class Item>
std::string itemNameProblem(const std::vector<Item>& items, size_t i, const char* what, const char* plural,
                            const std::string& table)
{
    if (auto p = nameProblem(items[i].name, what); !p.empty())
        return p + " (table " + table + ")";
    // Each item is compared only with earlier ones, so of two clashing names the later one is
    // reported.
    for (size_t j = 0; j < i; ++j)
        if (sameJetName(items[j].name, items[i].name))
            return "table " + table + " has two " + plural + " named " + toUtf8(items[i].name);
    return {};
}

std::string columnProblem(const TableSpec& t, size_t i, const std::string& table)
{
    const ColumnSpec& c = t.columns[i];
    if (auto p = itemNameProblem(t.columns, i, "a column", "columns", table); !p.empty())
        return p;
    // Size is checked only for Text and Binary; columnLength ignores it for the other types.
    if ((c.type == ColumnType::Text || c.type == ColumnType::Binary) && (c.size < 1 || c.size > 255))
        return "column " + toUtf8(c.name) + " needs a size from 1 to 255";
    if (c.autoNumber && c.type != ColumnType::Long)
        return "autonumber column " + toUtf8(c.name) + " must be a long integer";
    return {};
}

std::string indexProblem(const TableSpec& t, size_t i, const std::string& table)
{
    const IndexSpec& x = t.indexes[i];
    if (auto p = itemNameProblem(t.indexes, i, "an index", "indexes", table); !p.empty())
        return p;
    if (x.columns.empty() || x.columns.size() > kMaxIndexColumns)
        return "index " + toUtf8(x.name) + " needs 1 to 10 columns";
    for (const IndexColumnSpec& c : x.columns) {
        // Index columns are positions in the columns vector, so an out-of-range position is
        // refused before it is used to read the column type.
        if (c.column >= t.columns.size())
            return "index " + toUtf8(x.name) + " names a column the table does not have";
        if (!canIndexColumnType(uint8_t(t.columns[c.column].type)))
            return "column " + toUtf8(t.columns[c.column].name) + " cannot be indexed (its type has no index keys here)";
    }
    return {};
}

// Checks run in a fixed order and the first failure is returned: name, reserved prefix, column
// count, each column, autonumber count, index count, each index, primary-key count.
std::string tableProblem(const TableSpec& t)
{
    if (auto p = nameProblem(t.name, "a table"); !p.empty())
        return p;
    std::string table = toUtf8(t.name);
    // Names that sameJetName matches against the MSys prefix are kept for the system tables every
    // file holds.
    if (t.name.size() >= 4 && sameJetName(t.name.substr(0, 4), u"MSys"))
        return "table name " + table + " is reserved for system tables";
    if (t.columns.empty())
        return "table " + table + " has no columns";
    if (t.columns.size() > kMaxColumns)
        return "table " + table + " has more than 255 columns";
    size_t autoNumbers = 0;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (auto p = columnProblem(t, i, table); !p.empty())
            return p;
        autoNumbers += t.columns[i].autoNumber;
    }
    if (autoNumbers > 1)
        return "table " + table + " has more than one autonumber column";
    if (t.indexes.size() > kMaxIndexes)
        return "table " + table + " has more than 32 indexes";
    size_t primaryKeys = 0;
    for (size_t i = 0; i < t.indexes.size(); ++i) {
        if (auto p = indexProblem(t, i, table); !p.empty())
            return p;
        primaryKeys += t.indexes[i].primaryKey;
    }
    if (primaryKeys > 1)
        return "table " + table + " has more than one primary key";
    return {};
}

// One table on its way into the file.
struct TablePlan {
    TableDef def;
    CatalogObject object;
    std::vector<std::vector<Value>> rows;
    // From ColumnSpec::notNull for user tables; all false for system tables.
    std::vector<bool> required;    // per column
    bool reportRows = false;       // user table: row problems go to RowFailure
    std::vector<uint32_t> chain;   // TDEF pages
    std::vector<uint32_t> dataPages;
    // Parallel to def.longValueMaps and filled in that order by layoutTable.
    std::vector<std::vector<uint32_t>> lvalPages; // per longValueMaps entry
    // Parallel to def.realIndexes.
    std::vector<std::vector<uint32_t>> indexPages; // per real index
};

// row is zero-based; layoutFile adds one when it names the row in a message.
struct RowProblem {
    size_t row;
    std::string message;
};

// The file would need more pages than its global usage map can describe.
struct TooManyPages {};

// Holds every page by number: a page's number is its index in pages. allocate reserves an empty
// slot, which is filled once the page's content is known.
class Builder {
public:
    std::vector<Bytes> pages;

    // Throws TooManyPages past what the global usage map can describe, before anything
    // is laid out on a page the file cannot account for.
    uint32_t allocate()
    {
        // Checked before the slot is added, so pages never grows past the capacity.
        if (pages.size() >= globalUsageMapCapacity())
            throw TooManyPages{};
        pages.emplace_back();
        return uint32_t(pages.size() - 1);
    }

    // Lays out a table's long values, rows and indexes. Throws RowProblem.
    void layoutTable(TablePlan& plan);
    void writeUsageMaps(std::vector<TablePlan>& plans);

private:
    // New pages of one owner, each kept as it is finished.
    PageFiller newPages(uint32_t owner)
    {
        // The filler asks allocate for each new page number and stores each finished page into its
        // slot.
        return PageFiller(owner, [this] { return allocate(); }, [this](uint32_t n, Bytes page) { pages[n] = std::move(page); });
    }
    void buildIndexes(TablePlan& plan, const std::vector<RowPointer>& locations);
};

void Builder::layoutTable(TablePlan& plan)
{
    TableDef& t = plan.def;
    // The LVAL pages of each memo/OLE column; only the last one takes new rows.
    std::vector<PageFiller> lvals(t.longValueMaps.size(), newPages(kLvalOwner));
    // Finds a column's filler by column number. A long-value column with no map entry fails the
    // table as row 0.
    auto lvalFor = [&](const Column& c) -> PageFiller& {
        for (size_t i = 0; i < t.longValueMaps.size(); ++i)
            if (t.longValueMaps[i].columnNumber == c.number)
                return lvals[i];
        throw RowProblem{0, "no long-value maps for column " + toUtf8(c.name)};
    };
    // Handed to encodeRow so that memo and OLE values go onto LVAL pages while rows are encoded.
    // For that reason a table's LVAL pages are allocated before its data pages.
    LongValueStore store = [&](const Column& c, const Bytes& value) {
        PageFiller& pages = lvalFor(c);
        return storeLongValue(value, [&](Bytes row) { return pages.add(row); });
    };

    std::vector<Bytes> encoded;
    for (size_t r = 0; r < plan.rows.size(); ++r) {
        std::vector<Value>& row = plan.rows[r];
        if (row.size() != t.columns.size())
            throw RowProblem{r, "the row has " + std::to_string(row.size()) + " values for " +
                                    std::to_string(t.columns.size()) + " columns"};
        for (size_t c = 0; c < t.columns.size(); ++c) {
            const Column& col = t.columns[c];
            // A NULL takes the next counter value; a positive given value above the counter raises
            // it. With the counter at 7, a NULL becomes 8. A later 20 lifts the counter to 20, so
            // the next NULL gets 21. Values that are zero, negative or not int32 leave the counter
            // alone.
            if (col.isAutoNumber()) {
                if (isNull(row[c]))
                    row[c] = int32_t(++t.autoNumber);
                else if (auto* v = std::get_if<int32_t>(&row[c]); v && *v > 0 && uint32_t(*v) > t.autoNumber)
                    t.autoNumber = uint32_t(*v);
            }
            // Runs before the required check, so a NULL Boolean is stored as false and never fails
            // as a missing required value.
            if (col.type == ColumnType::Boolean && isNull(row[c]))
                row[c] = false;
            if (plan.required[c] && isNull(row[c]))
                throw RowProblem{r, "column " + toUtf8(col.name) + " is required (NOT NULL) but has no value"};
        }
        Result<Bytes> bytes = encodeRow(t, row, store);
        if (!bytes)
            throw RowProblem{r, bytes.error()};
        encoded.push_back(std::move(bytes.value()));
    }
    // finish writes out each filler's last partial page; pages are pushed in longValueMaps order
    // to keep lvalPages parallel.
    for (PageFiller& lv : lvals) {
        lv.finish();
        plan.lvalPages.push_back(lv.pages());
    }

    // locations[r] is the page and slot of row r; buildIndexes uses it to point index entries at
    // rows.
    std::vector<RowPointer> locations;
    PageFiller data = newPages(t.page);
    for (const Bytes& row : encoded)
        locations.push_back(data.add(row));
    data.finish();
    plan.dataPages = data.pages();
    t.rowCount = uint32_t(plan.rows.size());
    buildIndexes(plan, locations);
}

// Each real index i is paired with logical index i for its name. Rows are turned into key entries,
// sorted, checked for uniqueness, and built into a tree whose pages come from allocate.
void Builder::buildIndexes(TablePlan& plan, const std::vector<RowPointer>& locations)
{
    TableDef& t = plan.def;
    plan.indexPages.resize(t.realIndexes.size());
    for (size_t i = 0; i < t.realIndexes.size(); ++i) {
        RealIndex& index = t.realIndexes[i];
        const IndexPlan keys = planIndex(t, i);
        std::string indexName = toUtf8(t.indexes.at(i).name);
        std::vector<TreeEntry> entries;
        std::vector<size_t> entryRows;
        for (size_t r = 0; r < plan.rows.size(); ++r) {
            // A required key column that is NULL fails the row before any key is built.
            if (std::optional<size_t> pos = missingRequiredValue(keys, plan.rows[r]))
                throw RowProblem{r, "column " + toUtf8(t.columns[*pos].name) + " of index " + indexName +
                                        " may not be NULL"};
            RowKey key = rowKey(keys, plan.rows[r]);
            // No key and no message means the row is left out of an index that ignores NULLs; a
            // message means the key could not be encoded.
            if (!key.key && key.unencodable.empty())
                continue; // ignore-nulls index
            if (!key.key)
                throw RowProblem{r, "index " + indexName + ": " + key.unencodable};
            entries.push_back(TreeEntry{std::move(*key.key), locations[r].page, locations[r].slot});
            // SIZE_MAX marks NULL keys, so the uniqueness check below lets them repeat.
            entryRows.push_back(key.nullKey ? SIZE_MAX : r);
        }
        // Positions are sorted rather than entries, so entryRows stays aligned with entries.
        std::vector<size_t> order(entries.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return treeEntryLess(entries[a], entries[b]); });
        std::vector<TreeEntry> sorted;
        uint32_t distinct = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            const TreeEntry& e = entries[order[k]];
            // Each key is compared only with the previous sorted one, and distinct counts the
            // first of each run. Keys 1, 1, 2 give distinct 2.
            bool repeat = !sorted.empty() && sorted.back().key == e.key;
            // Several NULL keys do not break uniqueness.
            if (repeat && (index.flags & IndexUnique) && entryRows[order[k]] != SIZE_MAX)
                throw RowProblem{std::max(entryRows[order[k]], entryRows[order[k - 1]]),
                                 "the value repeats a key of unique index " + indexName};
            distinct += !repeat;
            sorted.push_back(e);
        }
        std::vector<BuiltPage> built;
        // buildIndexTree takes numbers from allocate and returns the finished pages in built; they
        // are copied into their slots and listed for this index's usage map.
        index.rootPage = buildIndexTree(sorted, t.page, [&] { return allocate(); }, built);
        index.uniqueKeyCount = distinct;
        for (BuiltPage& p : built) {
            plan.indexPages[i].push_back(p.number);
            pages[p.number] = std::move(p.bytes);
        }
    }
}

// Each map row encodes a page list inline. The rows go onto owner-0 pages placed after every
// table's pages, and each row's position is stored back through its pointer into the TableDef.
// This is why definitions are encoded only after this call.
void Builder::writeUsageMaps(std::vector<TablePlan>& plans)
{
    // Every map row, in the order the TDEF pointers will be filled.
    std::vector<std::pair<RowPointer*, Bytes>> rows;
    // A free-space map names only the last page of a list, or no page when the list is empty.
    auto lastOnly = [](const std::vector<uint32_t>& pages) {
        return pages.empty() ? std::vector<uint32_t>{} : std::vector<uint32_t>{pages.back()};
    };
    for (TablePlan& p : plans) {
        rows.push_back({&p.def.ownedPages, encodeInlineUsageMap(p.dataPages)});
        rows.push_back({&p.def.freeSpacePages, encodeInlineUsageMap(lastOnly(p.dataPages))});
        for (size_t i = 0; i < p.def.realIndexes.size(); ++i)
            rows.push_back({&p.def.realIndexes[i].usageMap, encodeInlineUsageMap(p.indexPages[i])});
        for (size_t i = 0; i < p.def.longValueMaps.size(); ++i) {
            rows.push_back({&p.def.longValueMaps[i].ownedPages, encodeInlineUsageMap(p.lvalPages[i])});
            rows.push_back({&p.def.longValueMaps[i].freeSpacePages, encodeInlineUsageMap(lastOnly(p.lvalPages[i]))});
        }
    }
    PageFiller mapPages = newPages(0);
    for (auto& [pointer, row] : rows)
        *pointer = mapPages.add(row);
    mapPages.finish();
}

// Every column is marked updatable, fixed unless its type is variable, and autonumber when asked.
// The sort order is the same for every column.
Column makeColumn(const ColumnSpec& c, uint16_t number, bool system)
{
    Column col;
    col.name = c.name;
    col.type = c.type;
    col.number = number;
    col.length = columnLength(c);
    col.flags = ColumnUpdatable | (isVariable(c.type) ? 0 : ColumnFixed) | (c.autoNumber ? ColumnAutoNumber : 0);
    if (!system && (c.type == ColumnType::Text || c.type == ColumnType::Memo))
        col.extraFlags = 0x01; // compressed Unicode allowed, as Access sets it by default
    col.sortOrder = 1033;
    return col;
}

// Lays out every page but the header and the global map. Throws RowProblem (its message
// naming the table and row) and TooManyPages.
void layoutFile(Builder& b, std::vector<TablePlan>& plans, double created, RowFailure* failure)
{
    b.allocate(); // header
    b.allocate(); // global usage map
    // All definition chains are allocated first, so they follow pages 0 and 1 in plan order. A
    // table's first chain page is also its catalog id.
    for (TablePlan& p : plans) {
        size_t count = tableDefPageCount(encodeTableDef(p.def).size());
        for (size_t i = 0; i < count; ++i)
            p.chain.push_back(b.allocate());
        p.def.page = p.chain.front();
        p.object.id = p.def.page;
        p.object.parentId = kTablesId;
        p.object.name = p.def.name;
        p.object.type = ObjectTable;
        p.object.flags = p.def.tableType == 0x53 ? kSystemObjectFlag : 0;
    }
    // Every catalog object, built-in or table, gets a row in plans[0] and its access rows in
    // plans[1]. This needs every table's id, so it runs after the chains are allocated and before
    // any table is laid out.
    std::vector<CatalogObject> objects = builtInObjects();
    for (const TablePlan& p : plans)
        objects.push_back(p.object);
    for (const CatalogObject& o : objects) {
        plans[0].rows.push_back(catalogRow(o, created));
        for (auto& row : accessRows(o))
            plans[1].rows.push_back(std::move(row));
    }

    for (TablePlan& p : plans) {
        try {
            b.layoutTable(p);
        } catch (const RowProblem& problem) {
            // failure is filled only for user tables, with the zero-based row as given.
            if (failure && p.reportRows) {
                failure->table = p.def.name;
                failure->row = problem.row;
            }
            // The message is one-based, so row index 0 reads as row 1. System tables are named as
            // catalogs without a row.
            std::string where = p.reportRows ? "table " + toUtf8(p.def.name) + ", row " + std::to_string(problem.row + 1)
                                             : "catalog of table " + toUtf8(p.def.name);
            throw RowProblem{problem.row, where + ": " + problem.message};
        }
    }
    b.writeUsageMaps(plans);
    for (TablePlan& p : plans) {
        std::vector<Bytes> tdef = tableDefPages(encodeTableDef(p.def), p.chain);
        for (size_t i = 0; i < p.chain.size(); ++i)
            b.pages[p.chain[i]] = std::move(tdef[i]);
    }
}

} // namespace

// Fixed columns are packed in column order and variable columns numbered in order. For Long, Text,
// Double, the Long gets offset 0, the Text variable slot 0, and the Double the offset just past
// the Long's fixedSize.
TableDef layoutTable(const TableSpec& table, bool system)
{
    TableDef t;
    t.name = table.name;
    t.tableType = system ? 0x53 : 0x4E;
    uint16_t fixedOffset = 0, varIndex = 0;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        Column col = makeColumn(table.columns[i], uint16_t(i), system);
        if (col.isFixed()) {
            col.fixedOffset = col.type == ColumnType::Boolean ? 0 : fixedOffset;
            fixedOffset = uint16_t(fixedOffset + fixedSize(col));
        } else {
            col.varIndex = varIndex++;
        }
        if (col.isLongValue())
            t.longValueMaps.push_back(LongValueMaps{col.number, {}, {}});
        t.columns.push_back(std::move(col));
    }
    t.maxColumns = uint16_t(t.columns.size());
    t.varColumnSlots = varIndex;
    for (size_t i = 0; i < table.indexes.size(); ++i) {
        const IndexSpec& x = table.indexes[i];
        RealIndex real;
        for (const IndexColumnSpec& c : x.columns)
            real.columns.push_back({uint16_t(c.column), c.ascending});
        // A primary key sets both the unique and the required flag; a plain unique index sets only
        // the first.
        real.flags = IndexJet4 | (x.unique || x.primaryKey ? IndexUnique : 0) | (x.primaryKey ? IndexRequired : 0);
        t.realIndexes.push_back(real);
        // Each spec gets its own real index, so logical index i points to real index i.
        t.indexes.push_back(LogicalIndex{x.name, uint32_t(i), uint32_t(i), uint8_t(x.primaryKey ? 1 : 0), 0});
    }
    return t;
}

// Returns the first problem found. A table's name is compared with earlier tables only after the
// table itself passes its checks.
std::string validateSchema(const std::vector<TableSpec>& tables)
{
    for (size_t i = 0; i < tables.size(); ++i) {
        if (auto p = tableProblem(tables[i]); !p.empty())
            return p;
        for (size_t j = 0; j < i; ++j)
            if (sameJetName(tables[j].name, tables[i].name))
                return "two tables are named " + toUtf8(tables[i].name);
    }
    return {};
}

Result<Bytes> buildDatabaseFile(const NewDatabase& db, RowFailure* failure)
{
    std::vector<TableSpec> tableSpecs;
    for (const TableContent& t : db.tables)
        tableSpecs.push_back(t.schema);
    if (std::string problem = validateSchema(tableSpecs); !problem.empty())
        return Error{problem};
    if (db.password.size() > 20)
        return Error{"a database password has at most 20 characters"};
    // One time is used for every catalog row and for the header, so they agree.
    const double created = db.created != 0 ? db.created : oleDateNow();

    std::vector<TablePlan> plans;
    // System tables come first; layoutFile relies on plans[0] and plans[1] being the tables that
    // take catalog and access rows.
    for (TableDef& def : systemTableDefs()) {
        TablePlan p;
        p.def = std::move(def);
        p.required.assign(p.def.columns.size(), false);
        plans.push_back(std::move(p));
    }
    for (const TableContent& t : db.tables) {
        TablePlan p;
        p.def = layoutTable(t.schema, false);
        // Numbering continues from the counter given with the table.
        p.def.autoNumber = t.autoNumber;
        p.rows = t.rows;
        p.reportRows = true;
        std::vector<std::u16string> required;
        for (const ColumnSpec& c : t.schema.columns) {
            p.required.push_back(c.notNull);
            if (c.notNull)
                required.push_back(c.name);
        }
        // The names of the NOT NULL columns are stored as properties of the table's catalog
        // object.
        p.object.properties = encodeRequiredColumns(required);
        plans.push_back(std::move(p));
    }

    Builder b;
    try {
        layoutFile(b, plans, created, failure);
    } catch (const TooManyPages&) {
        return Error{"the new file would need more than " + std::to_string(globalUsageMapCapacity()) +
                     " pages, more than a file written whole can describe; create it with fewer rows and import "
                     "the rest"};
    } catch (const RowProblem& problem) {
        return Error{problem.message};
    } catch (const FormatError& e) {
        return Error{e.what()};
    }
    // Built last because the global map must cover the final page count, which includes the
    // usage-map pages.
    RowPage globalMap(1);
    globalMap.add(encodeGlobalUsageMap(uint32_t(b.pages.size())));
    globalMap.add(encodeInlineUsageMap({})); // the second map, empty in every Access-made file
    b.pages[1] = globalMap.bytes();
    b.pages[0] = encodeHeaderPage(db.password, created);
    const uint32_t pageCount = uint32_t(b.pages.size());

    Bytes file;
    // Assumes every page holds exactly kPageSize bytes.
    file.reserve(size_t(pageCount) * kPageSize);
    for (const Bytes& page : b.pages)
        file.insert(file.end(), page.begin(), page.end());
    return file;
}

// failure may be filled even when the result is an error. The temporary file is synced before the
// rename; on any failure it is removed and the error names path.
Result<bool> writeDatabaseFile(const std::filesystem::path& path, const NewDatabase& db, RowFailure* failure)
{
    Result<Bytes> bytes = buildDatabaseFile(db, failure);
    if (!bytes)
        return Error{bytes.error()};
    std::filesystem::path temp = path;
    temp += ".taolin-tmp";
    bool ok = false;
    if (std::unique_ptr<File> file = File::open(temp, File::Mode::CreateOrEmpty))
        ok = file->writeAt(0, bytes.value()) && file->sync();
    if (!ok || !renameOver(temp, path)) {
        removeFile(temp);
        return Error{"cannot write " + pathText(path)};
    }
    return true;
}

// Whole days counted from the OLE epoch in the code, plus the local time of day as a fraction:
// 06:00 adds 21600/86400 = 0.25.
double oleDateNow()
{
    const std::tm local = localTimeOf(std::time(nullptr));
    using namespace std::chrono;
    sys_days day = year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday;
    double days = double((day - sys_days{1899y / December / 30}).count());
    return days + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

} // namespace jet
