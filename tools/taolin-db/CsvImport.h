#pragma once
// Reading the CSV that `taolin-db export` writes (RFC 4180, UTF-8, a header of column
// names) back into rows for `taolin-db import`.
//   empty and unquoted        NULL
//   text, memo                the text, quoted or not ("" is the empty text)
//   Byte, Short, Long         decimal integers in the column's range
//   Currency                  decimal with up to 4 decimals
//   Single, Double            decimal or exponent form
//   DateTime                  YYYY-MM-DD, YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS
//   BIT                       1/0, -1, true/false
//   BINARY                    hexadecimal digits
#include "jet/Result.h"
#include "jet/TableDef.h"
#include "jet/Value.h"

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace taolin_db {

struct CsvCell {
    std::string text;
    bool quoted = false;
};

struct CsvRecord {
    size_t line = 0; // where the record starts, from 1
    std::vector<CsvCell> cells;
};

// Reads records one at a time from a stream, so a large file is never held whole.
class CsvReader {
public:
    explicit CsvReader(std::istream& in);
    // The next record, nothing after the last; fails on a quote that is never closed.
    jet::Result<std::optional<CsvRecord>> next();

private:
    int get();
    int peek();

    std::streambuf& in_;
    std::string pending_; // bytes read ahead at the start that were no byte-order mark
    size_t line_ = 1;
};

// Splits CSV text into records; fails on a quote that is never closed.
jet::Result<std::vector<CsvRecord>> parseCsv(std::string_view text);

// The value a cell gives for a column; an error message when it does not fit.
jet::Result<jet::Value> cellValue(const jet::Column& column, const CsvCell& cell);

// The table column each field of the header names.
jet::Result<std::vector<int>> csvColumns(const jet::TableDef& table, const CsvRecord& header);

// The row a record gives (nothing for a blank line); errors start with its line number.
jet::Result<std::optional<std::vector<jet::Value>>> csvRow(const jet::TableDef& table, const std::vector<int>& columns,
                                                           const CsvRecord& record);

// Rows for `table` from the records (the first is the header). Errors start with the
// line number of the offending record.
jet::Result<std::vector<std::vector<jet::Value>>> csvRows(const jet::TableDef& table,
                                                          const std::vector<CsvRecord>& records,
                                                          std::vector<size_t>* lines);

// Days since 1899-12-30 for a calendar date and time.
double oleDate(int year, int month, int day, int hour, int minute, int second);

} // namespace taolin_db
