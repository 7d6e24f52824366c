#pragma once
// Turns a column's bytes in a row into a Value (fixed types little-endian as in
// Format notes: Currency int64 ×10000, DateTime f64 OLE date, Guid 16 bytes,
// Numeric: sign byte (non-zero = negative) then four u32 LE words, most significant first).
#include "jet/RowLayout.h"
#include "jet/Value.h"

#include <span>
#include <vector>

namespace jet {

class PageFile;
struct Column;
struct TableDef;

// Bytes a fixed column of this type occupies in the fixed area (0 for Boolean).
size_t fixedSize(const Column& col);

// The value of `col` in `row`; long values are fetched through `file`.
Value decodeColumnValue(const Column& col, const RowLayout& row, const PageFile& file);

// Decodes the rows of one table one after another into the same values: texts and byte
// arrays keep their storage from row to row, long values are gathered in one buffer.
class RowDecoder {
public:
    RowDecoder(const PageFile& file, const TableDef& table);
    // values gets one entry per column of the table, in its order. Throws FormatError.
    void decode(std::span<const uint8_t> row, std::vector<Value>& values);

private:
    const PageFile& file_;
    const TableDef& table_;
    RowLayout layout_;
    Bytes longValue_;
};

} // namespace jet
