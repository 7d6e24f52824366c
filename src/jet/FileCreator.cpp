#include "jet/FileCreator.h"

#include "jet/ColumnValue.h"
#include "jet/File.h"
#include "jet/IndexTree.h"
#include "jet/LongValue.h"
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

constexpr size_t kMaxNameLength = 64;
constexpr size_t kMaxColumns = 255;
constexpr size_t kMaxIndexes = 32;
constexpr size_t kMaxIndexColumns = 10;
constexpr size_t kInlineLongValueMax = 64;    // longer values go to LVAL pages
constexpr size_t kSingleLongValueMax = 4076;  // longest value kept in one LVAL row
constexpr size_t kChainPieceMax = 4072;       // data bytes per chained LVAL row

bool isVariable(ColumnType t)
{
    return t == ColumnType::Text || t == ColumnType::Memo || t == ColumnType::Binary || t == ColumnType::Ole;
}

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

std::string tableProblem(const TableSpec& t)
{
    if (auto p = nameProblem(t.name, "a table"); !p.empty())
        return p;
    std::string table = toUtf8(t.name);
    if (t.name.size() >= 4 && sameJetName(t.name.substr(0, 4), u"MSys"))
        return "table name " + table + " is reserved for system tables";
    if (t.columns.empty())
        return "table " + table + " has no columns";
    if (t.columns.size() > kMaxColumns)
        return "table " + table + " has more than 255 columns";
    size_t autoNumbers = 0;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const ColumnSpec& c = t.columns[i];
        if (auto p = nameProblem(c.name, "a column"); !p.empty())
            return p + " (table " + table + ")";
        for (size_t j = 0; j < i; ++j)
            if (sameJetName(t.columns[j].name, c.name))
                return "table " + table + " has two columns named " + toUtf8(c.name);
        if ((c.type == ColumnType::Text || c.type == ColumnType::Binary) && (c.size < 1 || c.size > 255))
            return "column " + toUtf8(c.name) + " needs a size from 1 to 255";
        if (c.autoNumber && c.type != ColumnType::Long)
            return "autonumber column " + toUtf8(c.name) + " must be a long integer";
        autoNumbers += c.autoNumber;
    }
    if (autoNumbers > 1)
        return "table " + table + " has more than one autonumber column";
    if (t.indexes.size() > kMaxIndexes)
        return "table " + table + " has more than 32 indexes";
    size_t primaryKeys = 0;
    for (size_t i = 0; i < t.indexes.size(); ++i) {
        const IndexSpec& x = t.indexes[i];
        if (auto p = nameProblem(x.name, "an index"); !p.empty())
            return p + " (table " + table + ")";
        for (size_t j = 0; j < i; ++j)
            if (sameJetName(t.indexes[j].name, x.name))
                return "table " + table + " has two indexes named " + toUtf8(x.name);
        if (x.columns.empty() || x.columns.size() > kMaxIndexColumns)
            return "index " + toUtf8(x.name) + " needs 1 to 10 columns";
        for (const IndexColumnSpec& c : x.columns) {
            if (c.column >= t.columns.size())
                return "index " + toUtf8(x.name) + " names a column the table does not have";
            if (!canIndexColumnType(uint8_t(t.columns[c.column].type)))
                return "column " + toUtf8(t.columns[c.column].name) + " cannot be indexed (its type has no index keys here)";
        }
        primaryKeys += x.primaryKey;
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
    std::vector<bool> required;    // per column
    bool reportRows = false;       // user table: row problems go to RowFailure
    std::vector<uint32_t> chain;   // TDEF pages
    std::vector<uint32_t> dataPages;
    std::vector<std::vector<uint32_t>> lvalPages; // per longValueMaps entry
    std::vector<std::vector<uint32_t>> indexPages; // per real index
};

struct RowProblem {
    size_t row;
    std::string message;
};

// The file would need more pages than its global usage map can describe.
struct TooManyPages {};

class Builder {
public:
    std::vector<Bytes> pages;

    // Throws TooManyPages past what the global usage map can describe, before anything
    // is laid out on a page the file cannot account for.
    uint32_t allocate()
    {
        if (pages.size() >= globalUsageMapCapacity())
            throw TooManyPages{};
        pages.emplace_back();
        return uint32_t(pages.size() - 1);
    }

    // Lays out a table's long values, rows and indexes. Throws RowProblem.
    void layoutTable(TablePlan& plan);
    void writeUsageMaps(std::vector<TablePlan>& plans);

private:
    // The LVAL pages of one memo/OLE column; only the last one takes new rows.
    struct LvalColumn {
        std::vector<uint32_t>* pages;
        std::optional<RowPage> current;
        uint32_t currentNumber = 0;
    };
    RowPointer placeLval(LvalColumn& lv, const Bytes& row);
    Bytes storeLongValue(LvalColumn& lv, const Bytes& value);
    void flush(uint32_t number, const RowPage& page) { pages[number] = page.bytes(); }
    void buildIndexes(TablePlan& plan, const std::vector<RowPointer>& locations);
};

RowPointer Builder::placeLval(LvalColumn& lv, const Bytes& row)
{
    if (!lv.current || !lv.current->fits(row.size())) {
        if (lv.current)
            flush(lv.currentNumber, *lv.current);
        lv.currentNumber = allocate();
        lv.current.emplace(kLvalOwner);
        lv.pages->push_back(lv.currentNumber);
    }
    return RowPointer{lv.currentNumber, lv.current->add(row)};
}

Bytes Builder::storeLongValue(LvalColumn& lv, const Bytes& value)
{
    Bytes field(kLongValueHeaderSize, 0);
    uint32_t length = uint32_t(value.size());
    if (value.size() <= kInlineLongValueMax) {
        putU32(field, 0, length | LongValueInline);
        field.insert(field.end(), value.begin(), value.end());
        return field;
    }
    if (value.size() <= kSingleLongValueMax) {
        putU32(field, 0, length | LongValueSingle);
        putU32(field, 4, placeLval(lv, value).toDisk());
        return field;
    }
    // A chain: each piece points at the next, so the last piece is placed first.
    size_t pieces = (value.size() + kChainPieceMax - 1) / kChainPieceMax;
    RowPointer next{0, 0};
    for (size_t i = pieces; i-- > 0;) {
        size_t from = i * kChainPieceMax, to = std::min(value.size(), from + kChainPieceMax);
        Bytes piece;
        appendU32(piece, next.toDisk());
        piece.insert(piece.end(), value.begin() + from, value.begin() + to);
        next = placeLval(lv, piece);
    }
    putU32(field, 0, length | LongValueChain);
    putU32(field, 4, next.toDisk());
    return field;
}

void Builder::layoutTable(TablePlan& plan)
{
    TableDef& t = plan.def;
    std::vector<LvalColumn> lvals(t.longValueMaps.size());
    plan.lvalPages.resize(t.longValueMaps.size());
    for (size_t i = 0; i < lvals.size(); ++i)
        lvals[i].pages = &plan.lvalPages[i];
    auto lvalFor = [&](const Column& c) -> LvalColumn& {
        for (size_t i = 0; i < t.longValueMaps.size(); ++i)
            if (t.longValueMaps[i].columnNumber == c.number)
                return lvals[i];
        throw RowProblem{0, "no long-value maps for column " + toUtf8(c.name)};
    };
    LongValueStore store = [&](const Column& c, const Bytes& value) { return storeLongValue(lvalFor(c), value); };

    std::vector<Bytes> encoded;
    for (size_t r = 0; r < plan.rows.size(); ++r) {
        std::vector<Value>& row = plan.rows[r];
        if (row.size() != t.columns.size())
            throw RowProblem{r, "the row has " + std::to_string(row.size()) + " values for " +
                                    std::to_string(t.columns.size()) + " columns"};
        for (size_t c = 0; c < t.columns.size(); ++c) {
            const Column& col = t.columns[c];
            if (col.isAutoNumber()) {
                if (isNull(row[c]))
                    row[c] = int32_t(++t.autoNumber);
                else if (auto* v = std::get_if<int32_t>(&row[c]); v && *v > 0 && uint32_t(*v) > t.autoNumber)
                    t.autoNumber = uint32_t(*v);
            }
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
    for (LvalColumn& lv : lvals)
        if (lv.current)
            flush(lv.currentNumber, *lv.current);

    std::vector<RowPointer> locations;
    std::optional<RowPage> current;
    uint32_t currentNumber = 0;
    for (const Bytes& row : encoded) {
        if (!current || !current->fits(row.size())) {
            if (current)
                flush(currentNumber, *current);
            currentNumber = allocate();
            current.emplace(t.page);
            plan.dataPages.push_back(currentNumber);
        }
        locations.push_back(RowPointer{currentNumber, current->add(row)});
    }
    if (current)
        flush(currentNumber, *current);
    t.rowCount = uint32_t(plan.rows.size());
    buildIndexes(plan, locations);
}

void Builder::buildIndexes(TablePlan& plan, const std::vector<RowPointer>& locations)
{
    TableDef& t = plan.def;
    plan.indexPages.resize(t.realIndexes.size());
    for (size_t i = 0; i < t.realIndexes.size(); ++i) {
        RealIndex& index = t.realIndexes[i];
        std::vector<KeyColumnSpec> keyColumns;
        std::vector<size_t> positions;
        for (const IndexColumn& ic : index.columns) {
            size_t pos = 0;
            while (pos < t.columns.size() && t.columns[pos].number != ic.columnNumber)
                ++pos;
            positions.push_back(pos);
            const Column& c = t.columns[pos];
            keyColumns.push_back({uint8_t(c.type), ic.ascending, c.sortOrder, c.sortVersion});
        }
        std::string indexName = toUtf8(t.indexes.at(i).name);
        std::vector<TreeEntry> entries;
        std::vector<size_t> entryRows;
        for (size_t r = 0; r < plan.rows.size(); ++r) {
            std::vector<const Value*> values;
            bool allNull = true;
            for (size_t pos : positions) {
                values.push_back(&plan.rows[r][pos]);
                allNull = allNull && isNull(plan.rows[r][pos]);
                if ((index.flags & 0x08) && isNull(plan.rows[r][pos]))
                    throw RowProblem{r, "column " + toUtf8(t.columns[pos].name) + " of index " + indexName +
                                            " may not be NULL"};
            }
            if (allNull && (index.flags & 0x02))
                continue; // ignore-nulls index
            std::string error;
            std::optional<Bytes> key = encodeIndexKey(keyColumns, values, error);
            if (!key)
                throw RowProblem{r, "index " + indexName + ": " + error};
            entries.push_back(TreeEntry{std::move(*key), locations[r].page, locations[r].slot});
            entryRows.push_back(allNull ? SIZE_MAX : r);
        }
        std::vector<size_t> order(entries.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return treeEntryLess(entries[a], entries[b]); });
        std::vector<TreeEntry> sorted;
        uint32_t distinct = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            const TreeEntry& e = entries[order[k]];
            bool repeat = !sorted.empty() && sorted.back().key == e.key;
            // Several NULL keys do not break uniqueness.
            if (repeat && (index.flags & 0x01) && entryRows[order[k]] != SIZE_MAX)
                throw RowProblem{std::max(entryRows[order[k]], entryRows[order[k - 1]]),
                                 "the value repeats a key of unique index " + indexName};
            distinct += !repeat;
            sorted.push_back(e);
        }
        std::vector<BuiltPage> built;
        index.rootPage = buildIndexTree(sorted, t.page, [&] { return allocate(); }, built);
        index.uniqueKeyCount = distinct;
        for (BuiltPage& p : built) {
            plan.indexPages[i].push_back(p.number);
            pages[p.number] = std::move(p.bytes);
        }
    }
}

void Builder::writeUsageMaps(std::vector<TablePlan>& plans)
{
    // Every map row, in the order the TDEF pointers will be filled.
    std::vector<std::pair<RowPointer*, Bytes>> rows;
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
    std::optional<RowPage> page;
    uint32_t number = 0;
    for (auto& [pointer, row] : rows) {
        if (!page || !page->fits(row.size())) {
            if (page)
                flush(number, *page);
            number = allocate();
            page.emplace(0);
        }
        *pointer = RowPointer{number, page->add(row)};
    }
    if (page)
        flush(number, *page);
}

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
            if (failure && p.reportRows) {
                failure->table = p.def.name;
                failure->row = problem.row;
            }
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
        real.flags = 0x80 | (x.unique || x.primaryKey ? 0x01 : 0) | (x.primaryKey ? 0x08 : 0);
        t.realIndexes.push_back(real);
        t.indexes.push_back(LogicalIndex{x.name, uint32_t(i), uint32_t(i), uint8_t(x.primaryKey ? 1 : 0), 0});
    }
    return t;
}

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
    const double created = db.created != 0 ? db.created : oleDateNow();

    std::vector<TablePlan> plans;
    for (TableDef& def : systemTableDefs()) {
        TablePlan p;
        p.def = std::move(def);
        p.required.assign(p.def.columns.size(), false);
        plans.push_back(std::move(p));
    }
    for (const TableContent& t : db.tables) {
        TablePlan p;
        p.def = layoutTable(t.schema, false);
        p.def.autoNumber = t.autoNumber;
        p.rows = t.rows;
        p.reportRows = true;
        std::vector<std::u16string> required;
        for (const ColumnSpec& c : t.schema.columns) {
            p.required.push_back(c.notNull);
            if (c.notNull)
                required.push_back(c.name);
        }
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
    RowPage globalMap(1);
    globalMap.add(encodeGlobalUsageMap(uint32_t(b.pages.size())));
    globalMap.add(encodeInlineUsageMap({})); // the second map, empty in every Access-made file
    b.pages[1] = globalMap.bytes();
    b.pages[0] = encodeHeaderPage(db.password, created);
    const uint32_t pageCount = uint32_t(b.pages.size());

    Bytes file;
    file.reserve(size_t(pageCount) * kPageSize);
    for (const Bytes& page : b.pages)
        file.insert(file.end(), page.begin(), page.end());
    return file;
}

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

double oleDateNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    using namespace std::chrono;
    sys_days day = year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday;
    double days = double((day - sys_days{1899y / December / 30}).count());
    return days + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

} // namespace jet
