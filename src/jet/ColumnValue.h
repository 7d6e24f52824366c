#pragma once
// Turns a column's bytes in a row into a Value (fixed types little-endian as in
// Format notes: Currency int64 ×10000, DateTime f64 OLE date, Guid 16 bytes,
// Numeric: sign byte (non-zero = negative) then four u32 LE words, most significant first).
#include "jet/Value.h"

namespace jet {

class PageFile;
class RowLayout;
struct Column;

// Bytes a fixed column of this type occupies in the fixed area (0 for Boolean).
size_t fixedSize(const Column& col);

// The value of `col` in `row`; long values are fetched through `file`.
Value decodeColumnValue(const Column& col, const RowLayout& row, const PageFile& file);

} // namespace jet
