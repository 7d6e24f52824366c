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

std::u16string decodeText(std::span<const uint8_t> bytes, const PageFile& file)
{
    return file.format().version == Version::Jet4 ? decodeJet4Text(bytes) : decodeCodePage1252(bytes);
}

Decimal decodeDecimal(std::span<const uint8_t> b, const Column& col)
{
    ByteCursor c(b.data(), b.size());
    Decimal d;
    d.negative = c.u8() != 0;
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
        std::copy(b.begin(), b.end(), g.bytes.begin());
        return g;
    }
    case ColumnType::Numeric: return decodeDecimal(b, col);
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
    default: return col.length;
    }
}

Value decodeColumnValue(const Column& col, const RowLayout& row, const PageFile& file)
{
    if (col.type == ColumnType::Boolean)
        return row.maskBit(col.number) && col.number < row.columnCount();
    if (!row.hasValue(col))
        return std::monostate{};
    if (col.isFixed()) {
        auto b = row.fixedBytes(col, fixedSize(col));
        if (col.type == ColumnType::Text)
            return decodeText(b, file);
        return decodeFixed(col, b);
    }
    auto b = row.varBytes(col);
    switch (col.type) {
    case ColumnType::Text: return decodeText(b, file);
    case ColumnType::Memo:
        if (b.empty())
            return std::u16string();
        return decodeText(readLongValue(file, b), file);
    case ColumnType::Ole:
        if (b.empty())
            return Bytes();
        return readLongValue(file, b);
    case ColumnType::Binary:
    case ColumnType::Unknown0D: return Bytes(b.begin(), b.end());
    default:
        // A fixed-size type kept with the variable data: same bytes as the fixed form.
        if (b.size() != fixedSize(col))
            throw FormatError("variable column " + toUtf8(col.name) + " has the wrong size");
        return decodeFixed(col, b);
    }
}

} // namespace jet
