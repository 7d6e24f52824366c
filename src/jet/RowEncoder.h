#pragma once
// Encoding one Jet 4 table row (layout in RowLayout.h) from values, the inverse of
// decodeColumnValue. Every new row carries ncols = max_cols and nvar = the table's var
// slot count, with the fixed area fully present (zeros for NULLs).
//
// Text is stored compressed (FF FE + one byte per character) when every character is in
// U+0001..U+00FF, there are more than two, the column allows compression and (for memos) the value has at most 1024
// characters; otherwise as plain UCS-2LE. A text that starts with U+FEFF, whose bytes FF FE
// would read as the mark of a compressed value, is stored as FF FE 00 and then UCS-2LE; such
// a text cannot also hold a character whose low byte is zero, and is refused.
#include "jet/Result.h"
#include "jet/TableDef.h"
#include "jet/Value.h"

#include <functional>
#include <string>
#include <vector>

namespace jet {

// Stores the bytes of one memo/OLE value and gives the field the row holds for it
// (the 12-byte long-value header, followed by the value when stored inline).
using LongValueStore = std::function<Bytes(const Column& column, const Bytes& value)>;

// The bytes a text value takes in a row or a long value.
Bytes encodeText(std::u16string_view text, bool compressible);

// Checks that `value` suits the column (its Value alternative, text and binary lengths).
// Empty when it does, else a message naming the column.
std::string checkColumnValue(const Column& column, const Value& value);

// The row for `values` (parallel to table.columns). Fails when a value does not suit
// its column or the row is longer than a page allows.
Result<Bytes> encodeRow(const TableDef& table, const std::vector<Value>& values, const LongValueStore& store);

} // namespace jet
