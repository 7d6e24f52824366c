/*
 * Provides a cursor over one table of the bound connection. Opening it by table name, or by a
 * select whose conditions compare text columns, lists where each matching row lives. Rows are then
 * read in runs, batches around the cursor that stay valid while the file is unchanged since their
 * mark. Writes go into a pending row, a full copy of the current row or a blank new one, and
 * update commits it with an optimistic check against the stored row. bindConnection must come
 * before open, and the connection must outlive the cursor.
 */
#include "db/RecordSet.h"

#include "db/DBConnection.h"
#include "db/FieldValue.h"
#include "jet/Database.h"
#include "jet/Sql.h"
#include "jet/TableWriter.h"
#include "platform/Gbk.h"

#include <QString>
#include <cmath>

namespace db {

namespace {

// Texts pass this boundary as GBK bytes in and UTF-16 or UTF-8 for the engine and its parser.
std::u16string utf16FromGbk(const std::string& text)
{
    return platform::fromGbk(text).toStdU16String();
}

std::string utf8FromGbk(const std::string& text)
{
    return platform::fromGbk(text).toStdString();
}

std::u16string utf16FromUtf8(const std::string& text)
{
    return QString::fromStdString(text).toStdU16String();
}

bool holdsText(jet::ColumnType type)
{
    return type == jet::ColumnType::Text || type == jet::ColumnType::Memo;
}

} // namespace

// Stores only a pointer; nothing is opened or checked, so it always succeeds.
bool RecordSet::bindConnection(DBConnection& connection)
{
    connection_ = &connection;
    return true;
}

jet::Database* RecordSet::database() const
{
    return connection_ ? connection_->database_.get() : nullptr;
}

bool RecordSet::open(const std::string& source, SourceKind kind)
{
    // Any earlier table, selection and staged edit are dropped first, so a failed open always
    // leaves the cursor closed.
    close();
    jet::Database* db = database();
    if (!db || source.empty())
        return false;

    std::u16string tableName;
    std::vector<jet::SqlCondition> conditions;
    if (kind == TableName) {
        tableName = utf16FromGbk(source);
    } else if (kind == SqlText) {
        // Only a select runs here; anything else the engine refuses before it touches the file.
        auto statement = jet::parseSql(utf8FromGbk(source));
        // A text that does not parse, or parses as anything but a select, gives false before any
        // table is looked up.
        if (!statement || statement->kind != jet::SqlStatement::Kind::Select)
            return false;
        tableName = utf16FromUtf8(statement->table);
        conditions = std::move(statement->conditions);
    } else {
        return false;
    }

    auto table = db->table(tableName);
    if (!table)
        return false;
    table_ = std::move(table.value());
    for (const jet::SqlCondition& c : conditions) {
        const int column = table_.columnIndex(utf16FromUtf8(c.column));
        // Every condition must name a text or memo column of the table; one bad condition closes
        // the cursor and fails the whole open.
        if (column < 0 || !holdsText(table_.columns[column].type)) {
            close();
            return false;
        }
        conditions_.push_back({column, utf16FromUtf8(c.value)});
    }
    if (!loadRows())
        return false;
    // Only a cursor opened by table name may later delete every row; a selection may not.
    openedOnTable_ = kind == TableName;
    return true;
}

// The cursor's table as the file defines it now (row count, pages), through the connection.
std::optional<jet::TableDef> RecordSet::freshTable() const
{
    jet::Database* db = database();
    if (!db)
        return std::nullopt;
    auto table = db->table(table_.name);
    return table ? std::optional<jet::TableDef>(std::move(table).value()) : std::nullopt;
}

// Lists the rows afresh, standing on the first one. On failure the cursor is closed.
bool RecordSet::loadRows()
{
    // A staged edit refers to the old row list, so it is dropped before the list is rebuilt.
    cancelEdit();
    std::optional<jet::TableDef> table = freshTable();
    if (!table) {
        close();
        return false;
    }
    // The table definition is read again, so row counts and pages are the ones the file has now,
    // not those from open.
    table_ = std::move(*table);
    rows_.clear();
    run_ = {};
    bool listed = false;
    if (conditions_.empty()) {
        auto located = database()->locateRows(table_);
        listed = located.ok();
        if (listed)
            for (const jet::Row& row : located.value())
                rows_.push_back(row.location);
    } else {
        // A selection reads every row to test it and keeps where the matching ones are.
        listed = database()
                     ->scanRows(table_,
                                [&](const jet::Row& row) {
                                    if (matches(row))
                                        rows_.push_back(row.location);
                                    return true;
                                })
                     .ok();
    }
    if (!listed) {
        close();
        return false;
    }
    open_ = true;
    // Starts on row 0; with no rows the index is 0 but onRecord is false and nothing is read.
    goTo(0);
    return true;
}

bool RecordSet::matches(const jet::Row& row) const
{
    for (const Condition& c : conditions_) {
        // A NULL or non-text cell never matches; conditions are joined with AND and compared
        // without regard to case, so "abc" matches "ABC".
        auto text = std::get_if<std::u16string>(&row.values[c.column]);
        if (!text || QStringView(*text).compare(QStringView(c.text), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

void RecordSet::close()
{
    cancelEdit();
    open_ = false;
    openedOnTable_ = false;
    table_ = {};
    conditions_.clear();
    rows_.clear();
    run_ = {};
    index_ = 0;
}

bool RecordSet::hasRows() const
{
    return open_ && !rows_.empty();
}

bool RecordSet::onRecord() const
{
    return hasRows() && index_ >= 0 && index_ < static_cast<int>(rows_.size());
}

bool RecordSet::goTo(int index)
{
    // goTo does not check bounds; callers keep the index between -1 and the row count. The
    // direction is worked out before index_ changes, and it tells readRun which way to extend the
    // run.
    cancelEdit();
    const bool backwards = index < index_;
    index_ = index;
    readCurrent(backwards);
    return true;
}

void RecordSet::readCurrent(bool backwards)
{
    jet::Database* db = database();
    if (!db) {
        run_ = {};
        return;
    }
    const int at = index_ - run_.first;
    // A new read is needed only on a real row that the run lacks, or when the run has no mark, or
    // when the file has changed since the mark; otherwise the cached run is reused.
    if (onRecord() && (!run_.mark || at < 0 || at >= static_cast<int>(run_.values.size()) ||
                       !db->unchangedSince(*run_.mark)))
        readRun(*db, backwards);
}

// The current row as read when the cursor arrived on it (kept in the run, not copied).
const std::vector<jet::Value>* RecordSet::current() const
{
    const int at = index_ - run_.first;
    // A row the engine could not read stays in the run as an empty slot, so current gives null for
    // it just as it does before the first row or after the last.
    if (!onRecord() || at < 0 || at >= static_cast<int>(run_.values.size()) || !run_.values[static_cast<size_t>(at)])
        return nullptr;
    return &*run_.values[static_cast<size_t>(at)];
}

// Reads the current row and, when the file has settled, the cursor's other rows on its
// page and on the pages that follow it the way the cursor is going, up to kRunRows rows:
// one engine operation for many moves.
void RecordSet::readRun(jet::Database& db, bool backwards)
{
    // Whether the last read settled decides the size of this one: after a read with no mark, or a
    // failed read, only the current row is read.
    const bool whole = run_.wanted;
    run_ = {};
    run_.first = index_;
    int end = index_ + 1;
    if (whole) {
        const int count = static_cast<int>(rows_.size());
        const auto samePage = [&](int a, int b) { return rows_[a].page == rows_[b].page; };
        // Whole pages: the current one, then more while the run is short.
        while (run_.first > 0 && (samePage(run_.first - 1, run_.first) || (backwards && end - run_.first < kRunRows)))
            --run_.first;
        while (end < count && (samePage(end, end - 1) || (!backwards && end - run_.first < kRunRows)))
            ++end;
    }
    auto read = db.readRows(table_, std::span<const jet::RowPointer>(rows_).subspan(run_.first, end - run_.first));
    if (!read) {
        // A failed read leaves an empty run with no mark and wanted false, so current gives null
        // and the next read asks for one row only.
        run_.values.clear();
        return;
    }
    for (std::optional<jet::Row>& row : read->rows)
        run_.values.push_back(row ? std::optional(std::move(row->values)) : std::nullopt);
    run_.mark = read->mark;
    run_.wanted = read->mark.has_value();
}

bool RecordSet::moveFirst()
{
    return hasRows() && goTo(0);
}

bool RecordSet::moveLast()
{
    return hasRows() && goTo(static_cast<int>(rows_.size()) - 1);
}

bool RecordSet::moveNext()
{
    // Stepping forward may land on the place after the last row; from there moveNext fails.
    return hasRows() && index_ < static_cast<int>(rows_.size()) && goTo(index_ + 1);
}

bool RecordSet::movePrevious()
{
    // Stepping back may land on -1, before the first row; from there movePrevious fails.
    return hasRows() && index_ >= 0 && goTo(index_ - 1);
}

bool RecordSet::moveTo(int index)
{
    if (!hasRows() || index < 0)
        return false;
    const int count = static_cast<int>(rows_.size());
    // Indexes past the end are clamped to the place after the last row: with 3 rows, moveTo(7)
    // leaves the cursor at 3 and returns false.
    goTo(index < count ? index : count);
    return index < count;
}

int RecordSet::recordCount() const
{
    // -1 marks a closed cursor, so that case can be told apart from an open one with no rows.
    return open_ ? static_cast<int>(rows_.size()) : -1;
}

int RecordSet::position() const
{
    // The codes are -2 for no rows or a closed cursor, -3 for before the first row, -4 for after
    // the last; otherwise the index itself.
    if (!hasRows())
        return -2;
    if (index_ < 0)
        return -3;
    if (index_ >= static_cast<int>(rows_.size()))
        return -4;
    return index_;
}

bool RecordSet::isBeforeFirst() const
{
    return !hasRows() || index_ < 0;
}

bool RecordSet::isAfterLast() const
{
    return !hasRows() || index_ >= static_cast<int>(rows_.size());
}

int RecordSet::columnIndex(std::u16string_view field) const
{
    return open_ ? table_.columnIndex(field) : -1;
}

const std::vector<jet::Value>* RecordSet::currentValues() const
{
    // While an edit or an add is staged, reads see the pending row, so a written value reads back
    // before update.
    if (edit_ != EditState::None)
        return &pending_;
    return current();
}

bool RecordSet::readText(std::u16string_view field, std::string& text) const
{
    text.clear();
    const int column = columnIndex(field);
    const auto* values = currentValues();
    if (column < 0 || !values)
        return false;
    text = fieldText((*values)[column]);
    return true;
}

bool RecordSet::readNumber(std::u16string_view field, double& number) const
{
    const int column = columnIndex(field);
    if (column < 0 || !isNumberKind(table_.columns[column].type))
        return false;
    const auto* values = currentValues();
    const std::optional<double> value = values ? fieldNumber((*values)[column]) : std::nullopt;
    // A NULL in a number column gives 0 and false; a column that is not of number kind gives false
    // and leaves the number unchanged.
    number = value.value_or(0.0);
    return value.has_value();
}

bool RecordSet::readInteger(std::u16string_view field, int32_t& integer) const
{
    const int column = columnIndex(field);
    if (column < 0 || !isIntegerKind(table_.columns[column].type))
        return false;
    const auto* values = currentValues();
    // Unlike readNumber, a NULL or a missing current row gives 0 and still returns true, as long
    // as the column is of integer kind.
    integer = (values ? fieldInteger((*values)[column]) : std::nullopt).value_or(0);
    return true;
}

bool RecordSet::readBoolean(std::u16string_view field, bool& boolean) const
{
    const int column = columnIndex(field);
    const auto* values = currentValues();
    const std::optional<bool> value = column >= 0 && values ? fieldBoolean((*values)[column]) : std::nullopt;
    boolean = value.value_or(false);
    return value.has_value();
}

bool RecordSet::readDateTime(std::u16string_view field, double& dateTime) const
{
    dateTime = 0.0;
    const int column = columnIndex(field);
    const auto* values = currentValues();
    if (column < 0 || !values)
        return false;
    // Only a date-time cell counts; the value handed out is its day count, and every other case
    // gives 0.0 and false.
    auto value = std::get_if<jet::DateTime>(&(*values)[column]);
    if (!value)
        return false;
    dateTime = value->days;
    return true;
}

template <class MakeCell>
bool RecordSet::assign(std::u16string_view field, MakeCell makeCell)
{
    const int column = columnIndex(field);
    // A write needs a current row unless an add or an edit is already staged. A cell that cannot
    // be built leaves the edit state as it was.
    if (column < 0 || (edit_ == EditState::None && !current()))
        return false;
    std::optional<jet::Value> cell = makeCell(table_.columns[column]);
    if (!cell)
        return false;
    if (edit_ == EditState::None) {
        // The first successful write copies the whole current row, so the columns not written keep
        // their read values when update runs.
        pending_ = *current();
        edit_ = EditState::Editing;
    }
    pending_[column] = std::move(*cell);
    return true;
}

bool RecordSet::writeText(std::u16string_view field, const std::string& text)
{
    return assign(field, [&](const jet::Column& column) -> std::optional<jet::Value> {
        // An empty text clears the cell to NULL in a column of any kind; a non-empty text is
        // accepted only in text and memo columns.
        if (text.empty())
            return jet::Value();
        if (!holdsText(column.type))
            return std::nullopt;
        return jet::Value(utf16FromGbk(text));
    });
}

bool RecordSet::writeNumber(std::u16string_view field, double number)
{
    return assign(field, [&](const jet::Column& column) { return numberCell(column, number); });
}

bool RecordSet::writeInteger(std::u16string_view field, int32_t integer)
{
    return assign(field, [&](const jet::Column& column) { return integerCell(column, integer); });
}

bool RecordSet::writeBoolean(std::u16string_view field, bool boolean)
{
    return assign(field, [&](const jet::Column& column) { return booleanCell(column, boolean); });
}

bool RecordSet::writeDateTime(std::u16string_view field, double dateTime)
{
    return assign(field, [&](const jet::Column& column) -> std::optional<jet::Value> {
        if (column.type != jet::ColumnType::DateTime || !std::isfinite(dateTime))
            return std::nullopt;
        return jet::Value(jet::DateTime{dateTime});
    });
}

bool RecordSet::addNew()
{
    if (!open_)
        return false;
    cancelEdit();
    // The new row starts with every column NULL, and any edit already staged is discarded.
    pending_.assign(table_.columns.size(), jet::Value());
    edit_ = EditState::Adding;
    return true;
}

void RecordSet::cancelEdit()
{
    edit_ = EditState::None;
    pending_.clear();
}

// The row as the file holds it now; nothing when it has gone or cannot be read.
std::optional<jet::Row> RecordSet::storedRow(jet::RowPointer location) const
{
    jet::Database* db = database();
    if (!db)
        return std::nullopt;
    auto row = db->readRow(table_, location);
    return row ? std::move(row).value() : std::nullopt;
}

// The optimistic lock: another connection may have changed or deleted the current row,
// or reused its place for another row, since the cursor read it.
bool RecordSet::unchangedSinceRead() const
{
    const std::vector<jet::Value>* read = current();
    if (!read)
        return false;
    const std::optional<jet::Row> stored = storedRow(rows_[index_]);
    // The whole stored row must equal what the cursor read; a deleted row, or one whose place now
    // holds another row, fails the check.
    return stored && stored->values == *read;
}

bool RecordSet::update()
{
    if (!open_)
        return false;
    // With nothing staged, update succeeds only if the cursor stands on a readable row.
    if (edit_ == EditState::None)
        return current() != nullptr;
    const EditState edit = edit_;
    const std::vector<jet::Value> values = std::move(pending_);
    // The edit is taken out before the engine writes, so a failed write discards the staged
    // values; they must be written again.
    cancelEdit();
    jet::Database* db = database();
    if (!db)
        return false;

    if (edit == EditState::Adding) {
        auto location = jet::insertRow(*db, table_.name, values);
        if (!location)
            return false;
        // A new row is placed at the end of the list and the cursor moves to it, even when it
        // would not match the cursor's selection.
        rows_.push_back(location.value());
        index_ = static_cast<int>(rows_.size()) - 1;
        run_ = {};
    } else {
        if (!unchangedSinceRead())
            return false;
        auto location = jet::updateRow(*db, table_.name, rows_[index_], values);
        if (!location)
            return false;
        // An updated row may move in the file, so its new location replaces the old one.
        rows_[index_] = location.value();
        run_ = {};
    }
    readCurrent();
    // If the written row cannot be read back, the run holds the values just written, so later
    // reads still see them.
    if (!current()) {
        run_ = {};
        run_.first = index_;
        run_.values.emplace_back(values);
    }
    return true;
}

bool RecordSet::deleteRecords(DeleteScope scope)
{
    if (scope == CurrentRecord)
        return deleteCurrent();
    if (scope == AllRecords)
        return deleteAll();
    return false;
}

bool RecordSet::deleteCurrent()
{
    cancelEdit();
    jet::Database* db = database();
    if (!db || !unchangedSinceRead())
        return false;
    auto deleted = jet::deleteRow(*db, table_.name, rows_[index_]);
    if (!deleted || !deleted.value())
        return false;
    // After the erase, the same index stands on the row that came next, or after the last one.
    rows_.erase(rows_.begin() + index_);
    run_ = {};
    readCurrent();
    return true;
}

bool RecordSet::deleteAll()
{
    // Works only on a cursor opened by table name. It rebuilds the row list when the engine
    // deletes the rows, and succeeds only if the table is then seen as empty.
    if (!connection_ || !openedOnTable_)
        return false;
    cancelEdit();
    jet::Database* db = database();
    if (db && jet::deleteAllRows(*db, table_.name))
        loadRows();
    return recordCount() == 0;
}

} // namespace db
