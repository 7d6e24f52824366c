#pragma once
// Writing rows: insert, update and delete one row, or empty a table.
//
// All writes land whole or not at all (journaled). Values are one per TableDef::columns
// entry, in that order; std::monostate is NULL. An autonumber column given as NULL is
// filled by the engine; a NULL in a Required (NOT NULL) column is refused. On success the row's new location is returned. The table
// definition is re-read by the engine (row count etc.).
//
// What a write keeps in step: the table's data pages and usage maps, the global usage
// map on page 1, the TDEF row count and last autonumber, memo/OLE values and their
// pages, and the table's indexes (IndexMaintenance.h). Jet 3 files are refused.
#include "jet/Database.h"
#include "jet/Result.h"
#include "jet/TableDef.h"
#include "jet/Value.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace jet {

Result<RowPointer> insertRow(Database& db, std::u16string_view table, const std::vector<Value>& values);
// Adds the rows in one transaction: all of them or none. When a row is refused the error
// starts with "row N: " (N counts from 0) and *refusedRow, when given, is set to N.
// Gives the number of rows added.
Result<uint64_t> insertRows(Database& db, std::u16string_view table, const std::vector<std::vector<Value>>& rows,
                            size_t* refusedRow = nullptr);
// The same for rows handed over in batches, so that no more than one batch is held at a
// time: `next` fills the (emptied) batch and gives false after the last one, or an error,
// which refuses everything as it stands. Rows are numbered across batches.
using RowBatchSource = std::function<Result<bool>(std::vector<std::vector<Value>>& batch)>;
Result<uint64_t> insertRowBatches(Database& db, std::u16string_view table, const RowBatchSource& next,
                                  size_t* refusedRow = nullptr);
// The row keeps its location (its home slot); a row that no longer fits its page is
// moved elsewhere and its home slot points at it, as Access does.
Result<RowPointer> updateRow(Database& db, std::u16string_view table, RowPointer location,
                             const std::vector<Value>& values);
Result<bool> deleteRow(Database& db, std::u16string_view table, RowPointer location);
// The number of rows deleted. The autonumber is not reset.
Result<uint64_t> deleteAllRows(Database& db, std::u16string_view table);

} // namespace jet
