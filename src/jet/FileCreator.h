#pragma once
// Writing a whole Jet 4 database file in one pass, from nothing (no template file).
//
// The file holds, in page order:
//   0  header (code page 1252, General sort order 1033, db_key 0, the password)
//   1  the global usage map (row 0; row 1 empty, as in Access-made files)
//   2  MSysObjects, 3 MSysACEs, 4 MSysQueries, 5 MSysRelationships: table definitions,
//      then the user tables' definitions (a long one continues on further pages)
//   then per table, in the same order: long-value (LVAL) pages of its memo columns,
//      its data pages, then its index pages (leaves, then the node levels)
//   last, the pages holding every usage-map row (owner 0).
// The catalog holds the containers Tables, Databases, Relationships, the MSysDb object,
// the four system tables and the user tables, each with access-control rows in MSysACEs.
//
// Since every table is known up front, rows given here are laid out too (tests and
// fixtures fill tables so); rows are added to an existing file by TableWriter.h.
#include "jet/Result.h"
#include "jet/TableDef.h"
#include "jet/Value.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace jet {

struct ColumnSpec {
    std::u16string name;
    ColumnType type = ColumnType::Long;
    uint16_t size = 0;       // Text: characters (1..255); Binary: bytes (1..255)
    bool notNull = false;    // kept as the column's Required property
    bool autoNumber = false; // Long only (COUNTER)
};

struct IndexColumnSpec {
    size_t column = 0; // position in TableSpec::columns
    bool ascending = true;
};

struct IndexSpec {
    std::u16string name;
    std::vector<IndexColumnSpec> columns;
    bool unique = false;
    bool primaryKey = false; // implies unique and required
};

struct TableSpec {
    std::u16string name;
    std::vector<ColumnSpec> columns;
    std::vector<IndexSpec> indexes;
};

struct TableContent {
    TableSpec schema;
    std::vector<std::vector<Value>> rows; // parallel to schema.columns; a NULL autonumber is assigned
    uint32_t autoNumber = 0;              // last autonumber handed out before these rows
};

struct NewDatabase {
    std::u16string password; // empty = none; at most 20 characters
    double created = 0;      // OLE date; 0 = now
    std::vector<TableContent> tables;
};

// Where a build failed because of one row.
struct RowFailure {
    std::u16string table;
    size_t row = SIZE_MAX; // index into TableContent::rows; SIZE_MAX: not a row problem
};

// Checks a schema: names, sizes, one autonumber, index columns. Empty when fine.
std::string validateSchema(const std::vector<TableSpec>& tables);

// The whole file's bytes.
Result<Bytes> buildDatabaseFile(const NewDatabase& database, RowFailure* failure = nullptr);

// Builds the file and writes it to `path` through a temporary file beside it and a
// rename, so `path` holds either its old bytes or the complete new file.
Result<bool> writeDatabaseFile(const std::filesystem::path& path, const NewDatabase& database,
                               RowFailure* failure = nullptr);

// The table definition (columns laid out, no pages assigned) of a table description.
TableDef layoutTable(const TableSpec& table, bool system);

// Today as an OLE date, in local time.
double oleDateNow();

} // namespace jet
