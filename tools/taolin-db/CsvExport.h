#pragma once
// CSV (RFC 4180, UTF-8) rendering of rows for `taolin-db export`.
//   NULL            empty, unquoted
//   text, memo      always quoted, "" doubled (so the empty text is "")
//   integers        decimal;  Single/Double: shortest form that reads back exactly
//   currency        up to 4 decimals;  numeric: exactly `scale` decimals
//   date-time       YYYY-MM-DD HH:MM:SS;  boolean 1/0;  binary, OLE: upper-case hex
//   GUID            {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
#include "jet/TableDef.h"
#include "jet/Value.h"

#include <string>
#include <vector>

namespace taolin_db {

std::string csvCell(const jet::Value& value);
std::string csvHeader(const std::vector<jet::Column>& columns);
// Appends one record (with its line break) to out.
void appendCsvRow(std::string& out, const std::vector<jet::Value>& values);

} // namespace taolin_db
