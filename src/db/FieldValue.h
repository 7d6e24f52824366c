#pragma once
// How a stored cell becomes what the cursor's typed reads hand out, and how the typed
// writes become a cell of a column's kind. Texts are GBK.
//
// Column kinds as the cursor sees them:
//   integer  byte, integer (16 bit), long integer
//   number   single, double, decimal (numeric), currency
//   text, memo, date-time, yes/no, binary and OLE (byte arrays), GUID
#include "jet/TableDef.h"
#include "jet/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace db {

bool isIntegerKind(jet::ColumnType type);
bool isNumberKind(jet::ColumnType type);

// The text form of any cell:
//   NULL ""; integers in decimal; single "%.4f"; double and decimal "%.8f";
//   currency at least two and at most four decimals, no symbol or grouping ("3.50",
//   "-0.0125"); date-time "YYYY-MM-DD HH:MM:SS"; yes/no "TRUE"/"FALSE"; text unchanged
//   (characters GBK lacks become '?'); byte arrays "[BLOB]"; anything else "UN_KNOW".
// Numbers are written the same whatever the user's locale.
std::string fieldText(const jet::Value& value);

// A number cell as a double; nothing for NULL or another kind.
std::optional<double> fieldNumber(const jet::Value& value);

// An integer cell; nothing for NULL or another kind.
std::optional<int32_t> fieldInteger(const jet::Value& value);

// Any cell converted to a 32-bit integer (fractions rounded half to even, text read as
// a decimal number), then tested for non-zero; nothing when it does not convert.
std::optional<bool> fieldBoolean(const jet::Value& value);

// The cell a column of number kind holds for value: currency rounded to four decimals,
// decimal to the column's scale. Nothing for another kind or a value out of its range.
std::optional<jet::Value> numberCell(const jet::Column& column, double value);

// The cell a column of integer kind holds for value; nothing for another kind or a value
// out of its range.
std::optional<jet::Value> integerCell(const jet::Column& column, int64_t value);

// The cell for a yes/no: the column's own kind for yes/no, 1 or 0 in integer and number
// columns; nothing for any other kind.
std::optional<jet::Value> booleanCell(const jet::Column& column, bool value);

} // namespace db
