#include "jet/TableWriter.h"

#include "jet/ByteCursor.h"
#include "jet/ColumnValue.h"
#include "jet/EditablePage.h"
#include "jet/IndexMaintenance.h"
#include "jet/LongValueWriter.h"
#include "jet/PageFile.h"
#include "jet/PageImages.h"
#include "jet/Properties.h"
#include "jet/RowEncoder.h"
#include "jet/RowLayout.h"
#include "jet/RowStore.h"
#include "jet/Text.h"
#include "jet/UsageMapWriter.h"
#include "jet/WriteTransaction.h"

#include <algorithm>
#include <optional>
#include <random>

namespace jet {

namespace {

// Access moves a row at most once; allow a few more hops, never an endless loop.
constexpr int kMaxMoveHops = 8;

// A row as it is stored before the change.
struct StoredRow {
    RowImage image;             // home slot and values
    RowPointer data;            // where its bytes are (differs from home when moved)
    std::vector<uint8_t> bytes;
    bool moved() const { return !(data == image.location); }
};

bool hasVarColumns(const TableDef& t)
{
    return t.varColumnSlots > 0 ||
           std::any_of(t.columns.begin(), t.columns.end(), [](const Column& c) { return !c.isFixed(); });
}

[[noreturn]] void noRowAt(RowPointer at)
{
    throw FormatError("no row at page " + std::to_string(at.page) + " slot " + std::to_string(at.slot));
}

StoredRow loadRow(const WriteTransaction& tx, const PageFile& file, const TableDef& t, RowPointer home)
{
    StoredRow r;
    r.image.location = home;
    RowPointer at = home;
    for (int hop = 0;; ++hop) {
        if (at.page >= tx.pageCount() || hop > kMaxMoveHops)
            noRowAt(home);
        std::vector<uint8_t> bytes = tx.readPage(at.page);
        if (bytes[0] != PageData)
            noRowAt(home);
        EditablePage page = EditablePage::decode(bytes, tx.format());
        if (page.owner() != t.page || at.slot >= page.slotCount())
            noRowAt(home);
        uint16_t flags = page.flags(at.slot);
        // The home slot must be a live or moved row; the slots after it are targets.
        if (hop == 0 && (flags & SlotDeleted))
            noRowAt(home);
        if (!(flags & SlotMoved)) {
            r.data = at;
            r.bytes.assign(page.row(at.slot).begin(), page.row(at.slot).end());
            break;
        }
        if (page.row(at.slot).size() < 4)
            throw FormatError("moved row pointer is truncated");
        ByteCursor c(page.row(at.slot).data(), 4);
        at = RowPointer::fromDisk(c.u32());
    }
    RowLayout layout(r.bytes, tx.format(), hasVarColumns(t));
    for (const Column& col : t.columns)
        r.image.values.push_back(decodeColumnValue(col, layout, file));
    return r;
}

void checkIndexes(WriteTransaction& tx, const TableDef& t, const RowImage* oldRow, const RowImage* newRow)
{
    Result<bool> done = updateIndexes(tx, t, oldRow, newRow);
    if (!done)
        throw FormatError(done.error());
}

// Frees the long values a stored row points at.
void releaseLongValues(WriteTransaction& tx, const TableDef& t, const StoredRow& r)
{
    RowLayout layout(r.bytes, tx.format(), hasVarColumns(t));
    for (const Column& col : t.columns)
        if (col.isLongValue() && layout.hasValue(col))
            releaseLongValue(tx, t, col, layout.varBytes(col));
}

// Encodes the row, storing its memo/OLE values on their pages first.
Bytes buildRow(WriteTransaction& tx, const TableDef& t, const std::vector<Value>& values)
{
    Result<Bytes> row = encodeRow(t, values, [&](const Column& column, const Bytes& data) {
        return storeLongValue(tx, t, column, data);
    });
    if (!row)
        throw FormatError(row.error());
    return std::move(row).value();
}

void removeStoredRow(WriteTransaction& tx, const TableDef& t, const StoredRow& r)
{
    checkIndexes(tx, t, &r.image, nullptr);
    releaseLongValues(tx, t, r);
    if (r.moved())
        deleteRowAt(tx, tableRows(t), r.data);
    deleteRowAt(tx, tableRows(t), r.image.location);
}

// Row count (TDEF 16) moved by delta, never below zero; last autonumber (TDEF 20).
void updateTableCounts(WriteTransaction& tx, const TableDef& t, int64_t delta, std::optional<uint32_t> autoNumber)
{
    const FormatConstants& fmt = tx.format();
    std::vector<uint8_t> page = tx.readPage(t.page);
    ByteCursor c(page.data(), page.size());
    c.seek(fmt.tdefRowCount);
    int64_t count = std::clamp<int64_t>(int64_t(c.u32()) + delta, 0, UINT32_MAX);
    putU32(page, fmt.tdefRowCount, static_cast<uint32_t>(count));
    if (autoNumber)
        putU32(page, fmt.tdefAutoNumber, *autoNumber);
    tx.writePage(t.page, std::move(page));
}

TableDef tableOf(const Database& db, std::u16string_view name)
{
    Result<TableDef> t = db.table(name);
    if (!t)
        throw FormatError(t.error());
    return std::move(t).value();
}

void checkValueCount(const TableDef& t, const std::vector<Value>& values)
{
    if (values.size() != t.columns.size())
        throw FormatError("table " + toUtf8(t.name) + " has " + std::to_string(t.columns.size()) + " columns, " +
                          std::to_string(values.size()) + " values given");
}

Guid randomGuid()
{
    std::random_device rd;
    Guid g;
    for (auto& b : g.bytes)
        b = static_cast<uint8_t>(rd());
    g.bytes[7] = static_cast<uint8_t>((g.bytes[7] & 0x0F) | 0x40); // version 4 (Data3 is little-endian)
    g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

// Fills NULL autonumbers of a new row and moves `last` (the table's last autonumber)
// past any given value.
void fillAutoNumbers(const TableDef& t, std::vector<Value>& values, uint32_t& last)
{
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const Column& col = t.columns[i];
        if (col.type == ColumnType::Guid && (col.flags & ColumnGuidAutoNumber) && isNull(values[i]))
            values[i] = randomGuid();
        if (col.type != ColumnType::Long || !(col.flags & ColumnAutoNumber))
            continue;
        if (isNull(values[i])) {
            if (last >= uint32_t(INT32_MAX))
                throw FormatError("column " + toUtf8(col.name) + ": no autonumber values are left");
            values[i] = static_cast<int32_t>(++last);
        } else if (auto given = std::get_if<int32_t>(&values[i])) {
            last = std::max<uint32_t>(last, *given > 0 ? uint32_t(*given) : 0);
        }
    }
}

// Which columns are Required (NOT NULL): a property kept in the table's catalog row.
std::vector<bool> requiredColumns(const Database& db, const TableDef& t)
{
    std::vector<bool> required(t.columns.size(), false);
    const TableDef catalog = tableOf(db, u"MSysObjects");
    const int id = catalog.columnIndex(u"Id"), properties = catalog.columnIndex(u"LvProp");
    if (id < 0 || properties < 0)
        return required;
    Result<uint64_t> scanned = db.scanRows(catalog, [&](const Row& r) {
        const auto* rowId = std::get_if<int32_t>(&r.values[size_t(id)]);
        if (!rowId || (uint32_t(*rowId) & 0x00FFFFFFu) != t.page)
            return true;
        if (const auto* blob = std::get_if<Bytes>(&r.values[size_t(properties)]))
            for (const std::u16string& name : decodeRequiredColumns(*blob))
                if (int c = t.columnIndex(name); c >= 0)
                    required[size_t(c)] = true;
        return false;
    });
    if (!scanned)
        throw FormatError(scanned.error());
    return required;
}

void checkRequired(const TableDef& t, const std::vector<bool>& required, const std::vector<Value>& values)
{
    for (size_t i = 0; i < t.columns.size(); ++i)
        if (required[i] && isNull(values[i]) && t.columns[i].type != ColumnType::Boolean)
            throw FormatError("column " + toUtf8(t.columns[i].name) + " is required (NOT NULL) but has no value");
}

// An update keeps autonumbers: NULL means "as it was"; another value is refused.
void keepAutoNumbers(const TableDef& t, const std::vector<Value>& old, std::vector<Value>& values)
{
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (!t.columns[i].isAutoNumber())
            continue;
        if (isNull(values[i]))
            values[i] = old[i];
        else if (values[i] != old[i])
            throw FormatError("column " + toUtf8(t.columns[i].name) + " is an autonumber and cannot be changed");
    }
}

// Writes the new bytes of a row at its home slot, or, when they no longer fit there,
// elsewhere with the home slot pointing at them.
void rewriteRow(WriteTransaction& tx, const TableDef& t, const StoredRow& old, std::vector<uint8_t> row)
{
    const RowHome home = tableRows(t);
    const RowPointer at = old.image.location;
    if (old.moved())
        deleteRowAt(tx, home, old.data);
    EditablePage page = EditablePage::decode(tx.readPage(at.page), tx.format());
    if (page.canReplace(at.slot, row.size())) {
        page.replace(at.slot, std::move(row), 0);
        tx.writePage(at.page, page.encode());
        if (page.canAdd(kRoomWorthListing)) // the row may have shrunk
            listRoom(tx, home, at.page);
        return;
    }
    page.replace(at.slot, std::vector<uint8_t>(4, 0), SlotMoved);
    tx.writePage(at.page, page.encode());
    RowPointer target = placeRow(tx, home, std::move(row), SlotDeleted);
    page = EditablePage::decode(tx.readPage(at.page), tx.format());
    std::vector<uint8_t> pointer;
    appendU32(pointer, target.toDisk());
    page.replace(at.slot, std::move(pointer), SlotMoved);
    tx.writePage(at.page, page.encode());
}

// Runs one change in its own transaction and commits it when the change succeeded.
template <class T, class F>
Result<T> transact(Database& db, F&& change)
{
    auto tx = WriteTransaction::begin(db);
    if (!tx)
        return Error{tx.error()};
    Result<T> result = guarded([&]() -> T { return change(*tx.value()); });
    if (result && !tx.value()->commit())
        return Error{"the database file could not be written; nothing was changed"};
    return result;
}

// Rows being added to one table in one transaction; the definition's row count and
// last autonumber are written once, at the end.
// A row of a batch refused, with its number in the batch.
class RowRefused : public FormatError {
public:
    RowRefused(uint64_t number, const std::string& why) : FormatError(why), number(number) {}
    uint64_t number;
};

// Runs the change of a batch, turning a refused row into an error that starts with
// "row N: ", and setting *refusedRow when given.
template <class F>
auto numberingRefusals(size_t* refusedRow, F&& change)
{
    try {
        return change();
    } catch (const RowRefused& e) {
        if (refusedRow)
            *refusedRow = size_t(e.number);
        throw FormatError("row " + std::to_string(e.number) + ": " + e.what());
    }
}

class Inserting {
public:
    Inserting(const Database& db, std::u16string_view table)
        : t_(tableOf(db, table)), required_(requiredColumns(db, t_)), autoNumber_(t_.autoNumber), indexes_(t_)
    {
    }

    // Adds the row; throws RowRefused naming it by `number`, or an earlier row whose
    // index entries were put in meanwhile (they wait until finish(), or until many do).
    RowPointer add(WriteTransaction& tx, const std::vector<Value>& values, uint64_t number)
    {
        try {
            checkValueCount(t_, values);
            RowImage added{{}, values};
            fillAutoNumbers(t_, added.values, autoNumber_);
            checkRequired(t_, required_, added.values);
            std::vector<uint8_t> row = buildRow(tx, t_, added.values);
            added.location = placeRow(tx, tableRows(t_), std::move(row));
            indexes_.add(tx, added, number);
            ++count_;
            return added.location;
        } catch (const IndexRefusal& e) {
            throw RowRefused(e.row, e.what());
        } catch (const FormatError& e) {
            throw RowRefused(number, e.what());
        }
    }

    // Throws RowRefused like add().
    void finish(WriteTransaction& tx)
    {
        try {
            indexes_.flush(tx);
        } catch (const IndexRefusal& e) {
            throw RowRefused(e.row, e.what());
        }
        updateTableCounts(tx, t_, int64_t(count_), autoNumber_);
    }

private:
    const TableDef t_;
    const std::vector<bool> required_;
    uint32_t autoNumber_;
    PendingIndexEntries indexes_;
    uint64_t count_ = 0;
};

} // namespace

Result<RowPointer> insertRow(Database& db, std::u16string_view table, const std::vector<Value>& values)
{
    return transact<RowPointer>(db, [&](WriteTransaction& tx) {
        try {
            Inserting one(db, table);
            RowPointer at = one.add(tx, values, 0);
            one.finish(tx);
            return at;
        } catch (const RowRefused& e) {
            throw FormatError(e.what());
        }
    });
}

Result<uint64_t> insertRows(Database& db, std::u16string_view table, const std::vector<std::vector<Value>>& rows,
                            size_t* refusedRow)
{
    return transact<uint64_t>(db, [&](WriteTransaction& tx) {
        return numberingRefusals(refusedRow, [&] {
            Inserting batch(db, table);
            for (size_t r = 0; r < rows.size(); ++r)
                batch.add(tx, rows[r], r);
            batch.finish(tx);
            return uint64_t(rows.size());
        });
    });
}

Result<uint64_t> insertRowBatches(Database& db, std::u16string_view table, const RowBatchSource& next,
                                  size_t* refusedRow)
{
    return transact<uint64_t>(db, [&](WriteTransaction& tx) {
        return numberingRefusals(refusedRow, [&] {
            Inserting rows(db, table);
            std::vector<std::vector<Value>> batch;
            uint64_t added = 0;
            for (;;) {
                batch.clear();
                Result<bool> more = next(batch);
                if (!more)
                    throw FormatError(more.error());
                if (!more.value())
                    break;
                for (const std::vector<Value>& values : batch)
                    rows.add(tx, values, added++);
            }
            rows.finish(tx);
            return added;
        });
    });
}

Result<RowPointer> updateRow(Database& db, std::u16string_view table, RowPointer location,
                             const std::vector<Value>& values)
{
    return transact<RowPointer>(db, [&](WriteTransaction& tx) {
        const TableDef t = tableOf(db, table);
        checkValueCount(t, values);
        const StoredRow old = loadRow(tx, db.pages(), t, location);
        RowImage updated{location, values};
        keepAutoNumbers(t, old.image.values, updated.values);
        checkRequired(t, requiredColumns(db, t), updated.values);
        checkIndexes(tx, t, &old.image, &updated);
        releaseLongValues(tx, t, old);
        rewriteRow(tx, t, old, buildRow(tx, t, updated.values));
        return location;
    });
}

Result<bool> deleteRow(Database& db, std::u16string_view table, RowPointer location)
{
    return transact<bool>(db, [&](WriteTransaction& tx) {
        const TableDef t = tableOf(db, table);
        removeStoredRow(tx, t, loadRow(tx, db.pages(), t, location));
        updateTableCounts(tx, t, -1, std::nullopt);
        return true;
    });
}

Result<uint64_t> deleteAllRows(Database& db, std::u16string_view table)
{
    return transact<uint64_t>(db, [&](WriteTransaction& tx) {
        // Page by page rather than row by row: every page of the table and of its long
        // values goes back to the file, and the indexes start empty.
        const TableDef t = tableOf(db, table);
        const uint64_t count = locateRows(db.pages(), t).size();
        releaseAllRows(tx, tableRows(t));
        for (const LongValueMaps& m : t.longValueMaps)
            if (m.ownedPages.page != 0 && m.freeSpacePages.page != 0) // Access leaves page 0 for "no map"
                releaseAllRows(tx, {kLvalOwner, m.ownedPages, m.freeSpacePages});
        emptyIndexes(tx, t);
        updateTableCounts(tx, t, -int64_t(UINT32_MAX), std::nullopt);
        return count;
    });
}

} // namespace jet
