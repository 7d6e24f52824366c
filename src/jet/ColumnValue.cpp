/*
 * Turns one column of a row already split by RowLayout into a Value. Booleans come from the null
 * mask, other fixed types from the fixed area, and text, binary and memo/OLE fields from the
 * variable area, with long values fetched through readLongValue. decodeColumnValue decodes one
 * column with fresh buffers. RowDecoder keeps one layout, one long-value buffer and the caller's
 * values vector across rows, so text and byte storage is reused.
 */
#include "jet/ColumnValue.h"

#include "jet/ByteCursor.h"
#include "jet/LongValue.h"
#include "jet/PageFile.h"
#include "jet/Result.h"
#include "jet/RowLayout.h"
#include "jet/TableDef.h"
#include "jet/Text.h"

#include <algorithm>

namespace jet {

namespace {

// The alternative T of out, emptied but keeping its storage when out held a T already.
template <class T>
T& reuse(Value& out)
{
    // Only a value that already holds T is cleared in place; a value holding any other alternative
    // is replaced by an empty T.
    T* held = std::get_if<T>(&out);
    if (!held)
        return out.emplace<T>();
    held->clear();
    return *held;
}

void decodeText(std::span<const uint8_t> bytes, const PageFile& file, Value& out)
{
    std::u16string& text = reuse<std::u16string>(out);
    // Jet4 text goes through appendJet4Text; any other version is read as code page 1252.
    if (file.format().version == Version::Jet4)
        appendJet4Text(bytes, text);
    else
        appendCodePage1252(bytes, text);
}

void decodeBytes(std::span<const uint8_t> bytes, Value& out)
{
    reuse<Bytes>(out).assign(bytes.begin(), bytes.end());
}

Decimal decodeDecimal(std::span<const uint8_t> b, const Column& col)
{
    ByteCursor c(b.data(), b.size());
    Decimal d;
    d.negative = c.u8() != 0;
    // A Numeric field is a sign byte, then four u32 words with the most significant first: w3 and
    // w2 make the high 64 bits, w1 and w0 the low 64.
    uint64_t w3 = c.u32(), w2 = c.u32(), w1 = c.u32(), w0 = c.u32();
    d.high = (w3 << 32) | w2;
    d.low = (w1 << 32) | w0;
    d.precision = col.precision;
    d.scale = col.scale;
    return d;
}

Value decodeFixed(const Column& col, std::span<const uint8_t> b)
{
    ByteCursor c(b.data(), b.size());
    switch (col.type) {
    case ColumnType::Byte: return c.u8();
    case ColumnType::Integer: return c.i16();
    case ColumnType::Long: return c.i32();
    case ColumnType::Currency: return Currency{c.i64()};
    case ColumnType::Single: return c.f32();
    case ColumnType::Double: return c.f64();
    case ColumnType::DateTime: return DateTime{c.f64()};
    case ColumnType::Guid: {
        Guid g;
        // Both callers hand over exactly fixedSize bytes, 16 for a Guid.
        std::copy(b.begin(), b.end(), g.bytes.begin());
        return g;
    }
    case ColumnType::Numeric: return decodeDecimal(b, col);
    // Any other type reaching here keeps its raw bytes.
    default: return Bytes(b.begin(), b.end());
    }
}

} // namespace

size_t fixedSize(const Column& col)
{
    switch (col.type) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long:
    case ColumnType::Single: return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    // Types not listed, such as fixed Text, take the column's declared length.
    default: return col.length;
    }
}

namespace {

// The value of col in row, into out; scratch holds long values on their way.
void decodeInto(const Column& col, const RowLayout& row, const PageFile& file, Value& out, Bytes& scratch)
{
    if (col.type == ColumnType::Boolean) {
        // A Boolean occupies no bytes: its value is its null-mask bit, and it is false for a
        // column number at or past the row's column count.
        out = row.maskBit(col.number) && col.number < row.columnCount();
        return;
    }
    // A column with no value in this row decodes as std::monostate.
    if (!row.hasValue(col)) {
        out = std::monostate{};
        return;
    }
    if (col.isFixed()) {
        auto b = row.fixedBytes(col, fixedSize(col));
        if (col.type == ColumnType::Text)
            decodeText(b, file, out);
        else
            out = decodeFixed(col, b);
        return;
    }
    auto b = row.varBytes(col);
    switch (col.type) {
    case ColumnType::Text: decodeText(b, file, out); return;
    case ColumnType::Memo:
        // An empty memo field is an empty string, and no long-value header is read.
        if (b.empty()) {
            reuse<std::u16string>(out);
            return;
        }
        // The memo's bytes are gathered in scratch first, then decoded as text into out.
        readLongValue(file, b, scratch);
        decodeText(scratch, file, out);
        return;
    case ColumnType::Ole:
        if (b.empty()) {
            reuse<Bytes>(out);
            return;
        }
        // OLE bytes are read straight into out's byte buffer.
        readLongValue(file, b, reuse<Bytes>(out));
        return;
    case ColumnType::Binary:
    case ColumnType::Unknown0D: decodeBytes(b, out); return;
    default:
        // A fixed-size type kept with the variable data: same bytes as the fixed form.
        if (b.size() != fixedSize(col))
            throw FormatError("variable column " + toUtf8(col.name) + " has the wrong size");
        out = decodeFixed(col, b);
    }
}

bool hasVarColumns(const TableDef& table)
{
    // The layout assumes a variable area when the definition reserves variable slots or any column
    // is not fixed.
    return table.varColumnSlots > 0 ||
           std::any_of(table.columns.begin(), table.columns.end(), [](const Column& c) { return !c.isFixed(); });
}

} // namespace

Value decodeColumnValue(const Column& col, const RowLayout& row, const PageFile& file)
{
    Value value;
    Bytes scratch;
    decodeInto(col, row, file, value, scratch);
    return value;
}

RowDecoder::RowDecoder(const PageFile& file, const TableDef& table)
    : file_(file), table_(table), layout_(file.format(), hasVarColumns(table))
{
}

void RowDecoder::decode(std::span<const uint8_t> row, std::vector<Value>& values)
{
    // split must come first: it prepares the layout that hasValue, fixedBytes and varBytes read
    // from for this row.
    layout_.split(row);
    // resize keeps the Values already there, so decodeInto can reuse their string and byte storage
    // from the previous row.
    values.resize(table_.columns.size());
    for (size_t i = 0; i < values.size(); ++i)
        decodeInto(table_.columns[i], layout_, file_, values[i], longValue_);
}

} // namespace jet
