#pragma once
// The record cursor every window reads and writes rows through: one table, or the rows
// of one table that a select statement picks.
//
// Open lists where each of those rows is (positions, not copies), so a table of a
// million rows opens without holding its values. The cursor stands on a record, before
// the first one or after the last one; arriving on a record reads that row, and what it
// read is what the field reads give until the cursor moves, and what update() and
// deleteRecords() check the stored row against. Rows other connections add or delete
// later show only after a new open; a row another connection deleted reads as no record.
// Typed reads and writes name a field by its stored name (matched without regard to
// ASCII case). Writes are held in the cursor until update(), which hands the whole row
// to the engine; a write that fails leaves the other writes of the same edit in place.
// Nothing here throws or shows a message: results are flags, counts and fixed defaults.
//
// Texts (sources, field values) are GBK byte strings; date-times are OLE dates (days
// since 1899-12-30 00:00).
#include "jet/TableDef.h"
#include "jet/TableScan.h"
#include "jet/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jet {
class Database;
}

namespace db {

class DBConnection;

class RecordSet {
public:
    enum SourceKind { SqlText = 1, TableName = 2 };
    enum DeleteScope { CurrentRecord = 1, AllRecords = 3 };

    // The connection later opens and writes use; it may be opened before or after this,
    // and must outlive every later call on this cursor. Always true.
    bool bindConnection(DBConnection& connection);

    // Closes an open cursor, then opens source: a table name (TableName), or a statement
    // "select * from T [where c='v' [and c='v']...]" (SqlText). Text equality in the
    // where clause ignores letter case by Unicode simple case folding, and nothing else:
    // accents, full and half widths and blanks all count; a NULL cell equals no text.
    // A statement the engine does not accept, a missing table or column, a condition on
    // a column that holds no text, no bound or open connection, an empty source or
    // another kind: false, and nothing runs. On success the cursor stands on the first
    // record, or before the first and after the last at once when there is none.
    bool open(const std::string& source, SourceKind kind);
    // Drops the list of rows, any pending edit and the retained table name.
    void close();

    // Stepping from the last record to after it, or from the first to before it,
    // succeeds; a step from beyond an end, or any move on an empty or closed cursor,
    // fails. A move drops an edit not yet committed with update().
    bool moveFirst();
    bool moveLast();
    bool moveNext();
    bool movePrevious();
    // To the record with that 0-based index. At or beyond the record count the cursor
    // goes after the last record and the result is false.
    bool moveTo(int index);

    // Rows in the cursor; -1 when it is closed or its open failed.
    int recordCount() const;
    // 0-based index of the current record; -3 before the first, -4 after the last, -2
    // on an empty or closed cursor.
    int position() const;
    // True exactly when no step in that direction is possible (both on an empty or
    // closed cursor).
    bool isBeforeFirst() const;
    bool isAfterLast() const;

    // Reads of the current record (of the new record after addNew, of the pending values
    // during an edit). Failure values:
    //   readText      "" (FieldValue.h gives the text of each kind)
    //   readNumber    number kinds only, else unchanged; 0.0 on NULL or no record
    //   readInteger   integer kinds only, else unchanged; 0 on NULL or no record, and
    //                 then still true
    //   readBoolean   false (any cell converted to an integer, then non-zero)
    //   readDateTime  0.0 (1899-12-30 00:00:00) for anything but a stored date-time
    // A field that does not exist counts as a wrong kind.
    bool readText(std::u16string_view field, std::string& text) const;
    bool readNumber(std::u16string_view field, double& number) const;
    bool readInteger(std::u16string_view field, int32_t& integer) const;
    bool readBoolean(std::u16string_view field, bool& boolean) const;
    bool readDateTime(std::u16string_view field, double& dateTime) const;

    // Assign one field of the current record, or of the new record after addNew, held
    // until update(). False, and nothing assigned, on a closed cursor, off any record,
    // for a missing field or a value the field's kind cannot hold:
    //   writeText      "" stores NULL in any field; other texts only in text and memo
    //   writeNumber    number kinds (rounded to four decimals in currency, to the
    //                  column's scale in decimal)
    //   writeInteger   integer kinds, within their range
    //   writeBoolean   yes/no, or 1 and 0 in integer and number fields
    //   writeDateTime  date-time fields
    bool writeText(std::u16string_view field, const std::string& text);
    bool writeNumber(std::u16string_view field, double number);
    bool writeInteger(std::u16string_view field, int32_t integer);
    bool writeBoolean(std::u16string_view field, bool boolean);
    bool writeDateTime(std::u16string_view field, double dateTime);

    // Starts a new record, every field NULL (autonumbers are filled at update).
    bool addNew();
    // Commits the pending edit or new record to the table the cursor reads (for a select,
    // the table it selects from). The engine writes the row whole or not at all. The
    // update is refused when the stored row changed or went since the cursor read it.
    // On failure the pending edit or new record is dropped and the table is unchanged.
    // A new record, once stored, is counted and becomes the current, last row. Nothing
    // pending: true on a record that is still there, false otherwise.
    bool update();
    // CurrentRecord deletes the current record (refused, like update, when it changed
    // since the cursor read it); the cursor then stands on the row that followed it, or after
    // the last. AllRecords empties the cursor's table, only on a cursor opened with
    // TableName, then reads the table again; true exactly when it then holds no row.
    // Any other scope: false.
    bool deleteRecords(DeleteScope scope);

private:
    enum class EditState { None, Editing, Adding };
    struct Condition {
        int column = 0;
        std::u16string text;
    };

    jet::Database* database() const;
    std::optional<jet::TableDef> freshTable() const;
    bool loadRows();
    bool matches(const jet::Row& row) const;
    bool hasRows() const;
    bool onRecord() const;
    bool goTo(int index);
    void readCurrent(bool backwards = false);
    void readRun(jet::Database& db, bool backwards);
    const std::vector<jet::Value>* current() const;
    int columnIndex(std::u16string_view field) const;
    const std::vector<jet::Value>* currentValues() const;
    template <class MakeCell>
    bool assign(std::u16string_view field, MakeCell makeCell);
    void cancelEdit();
    std::optional<jet::Row> storedRow(jet::RowPointer location) const;
    bool unchangedSinceRead() const;
    bool deleteCurrent();
    bool deleteAll();

    DBConnection* connection_ = nullptr;
    bool open_ = false;
    bool openedOnTable_ = false; // open(TableName): only then may deleteRecords(AllRecords) run
    jet::TableDef table_;
    std::vector<Condition> conditions_;
    std::vector<jet::RowPointer> rows_; // home slot of each row, in table order
    int index_ = 0; // -1 before the first row, rows_.size() after the last
    // The rows of the current row's page and of the next pages the way the cursor went,
    // read together when the cursor came onto that page (rows_[first] on): moving within
    // the run reads nothing while the file holds what was read then. Forgotten whenever
    // rows_ changes. The current row is the run's (nothing when it had gone).
    static constexpr int kRunRows = 256;
    struct PageRun {
        int first = 0;
        std::vector<std::optional<std::vector<jet::Value>>> values;
        std::optional<uint64_t> mark; // jet::Database::unchangedSince; nothing: read rows one by one
        bool wanted = true;           // false after a read the file was too fresh to mark
    };
    PageRun run_;
    EditState edit_ = EditState::None;
    std::vector<jet::Value> pending_;
};

} // namespace db
