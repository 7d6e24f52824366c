/*
 * Turns column values into byte strings whose unsigned lexicographic order is the index order.
 * Each column writes a flag byte (0x7F for a value and 0x00 for NULL ascending; 0x80 and 0xFF
 * descending) and then its value bytes. Integers are big-endian with the sign bit flipped,
 * floating values are IEEE bits reshaped to sort as bytes, text goes through the General sort
 * order, and a boolean is one byte. encodeKey chains columns and leaves an empty key on any error.
 * compareIndexEntries orders entries by key, then by row page and slot.
 */
#include "jet/IndexKey.h"

#include "jet/GeneralSortOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace jet {
namespace {

constexpr uint8_t kAscendingValue = 0x7F;
constexpr uint8_t kAscendingNull = 0x00;
constexpr uint8_t kDescendingValue = 0x80;
constexpr uint8_t kDescendingNull = 0xFF;

void invert(std::vector<uint8_t>& bytes)
{
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(~b);
}

// Keeps the low width bytes, most significant first: 0x1234 at width 2 gives 12 34. Higher bits
// are dropped.
std::vector<uint8_t> bigEndian(uint64_t bits, size_t width)
{
    std::vector<uint8_t> bytes(width);
    for (size_t i = 0; i < width; ++i)
        bytes[width - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    return bytes;
}

// Two's complement with the sign bit flipped sorts as unsigned bytes.
std::vector<uint8_t> integerBytes(int64_t value, size_t width, bool ascending)
{
    // At width 2, -1 becomes FF FF and then 7F FF, 0 becomes 80 00, and 1 becomes 80 01, so -1 < 0
    // < 1 as bytes. Descending inverts everything, so 0 becomes 7F FF.
    std::vector<uint8_t> bytes = bigEndian(static_cast<uint64_t>(value), width);
    bytes[0] ^= 0x80;
    if (!ascending)
        invert(bytes);
    return bytes;
}

// IEEE bits sort as unsigned bytes once positives get their sign bit set and negatives
// are inverted (larger magnitude = smaller value).
std::vector<uint8_t> floatingBytes(uint64_t bits, size_t width, bool ascending)
{
    // Ascending, 1.0 (3F F0 00...) becomes BF F0 00... and -1.0 (BF F0 00...) is inverted to 40 0F
    // FF..., so negatives sort below positives. Descending inverts the positives instead. -0.0 has
    // its sign bit set and so gets a key next to +0.0's but distinct from it.
    std::vector<uint8_t> bytes = bigEndian(bits, width);
    const bool negative = (bytes[0] & 0x80) != 0;
    if (!negative)
        bytes[0] ^= 0x80;
    if (negative == ascending)
        invert(bytes);
    return bytes;
}

std::vector<uint8_t> singleBytes(double value, bool ascending)
{
    // Narrowed to float first, so two doubles that differ only beyond float precision share a key.
    const float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return floatingBytes(bits, 4, ascending);
}

std::vector<uint8_t> doubleBytes(double value, bool ascending)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return floatingBytes(bits, 8, ascending);
}

bool inRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

} // namespace

// Ten types can be keyed. appendKeyColumn refuses any other with UnsupportedType before it looks
// at the value.
bool hasKeyEncoding(ColumnType type)
{
    switch (type) {
    case ColumnType::Boolean:
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency:
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::Text:
    case ColumnType::Memo:
        return true;
    default:
        return false;
    }
}

namespace {

// The value bytes of a non-NULL, non-boolean, non-text column.
KeyError numericBytes(const KeyColumn& column, const KeyValue& value, std::vector<uint8_t>& bytes)
{
    const bool asc = column.ascending;
    switch (column.type) {
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency: {
        const int64_t* v = std::get_if<int64_t>(&value);
        if (!v)
            return KeyError::WrongValueKind;
        // Byte is a single byte in 0..255, stored as is ascending and bit-inverted descending: 5
        // gives 05 or FA.
        if (column.type == ColumnType::Byte) {
            if (!inRange(*v, 0, 255))
                return KeyError::ValueOutOfRange;
            bytes = {static_cast<uint8_t>(asc ? *v : ~*v)};
        } else if (column.type == ColumnType::Integer) {
            if (!inRange(*v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()))
                return KeyError::ValueOutOfRange;
            bytes = integerBytes(*v, 2, asc);
        } else if (column.type == ColumnType::Long) {
            if (!inRange(*v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()))
                return KeyError::ValueOutOfRange;
            bytes = integerBytes(*v, 4, asc);
        } else {
            // Currency takes all 8 bytes with no range check, since every int64 fits.
            bytes = integerBytes(*v, 8, asc);
        }
        return KeyError::None;
    }
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime: {
        const double* v = std::get_if<double>(&value);
        if (!v)
            return KeyError::WrongValueKind;
        // DateTime is keyed as a double, like Double.
        bytes = column.type == ColumnType::Single ? singleBytes(*v, asc) : doubleBytes(*v, asc);
        return KeyError::None;
    }
    default:
        return KeyError::UnsupportedType;
    }
}

} // namespace

// A non-General order reads, for example, "LCID 1031 (0x0407), version 1". The version part is
// added only when it is nonzero.
std::string describeSortOrder(SortOrder order)
{
    if (order == kGeneralLegacySortOrder)
        return "General (LCID 1033)";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", unsigned(order.lcid));
    std::string text = "LCID " + std::to_string(order.lcid) + " (" + hex + ")";
    if (order.version != 0)
        text += ", version " + std::to_string(order.version);
    return text;
}

// Returns the first Text or Memo key column whose sort order is not General, or null when there is
// none, so a caller can learn before encoding that keys for this index would fail with
// UnsupportedSortOrder. Index column numbers that match no column are skipped.
const Column* columnInOtherSortOrder(const TableDef& table, const RealIndex& index)
{
    for (const IndexColumn& ic : index.columns)
        for (const Column& c : table.columns)
            if (c.number == ic.columnNumber && (c.type == ColumnType::Text || c.type == ColumnType::Memo) &&
                sortOrderOf(c) != kGeneralLegacySortOrder)
                return &c;
    return nullptr;
}

const char* describeKeyError(KeyError error)
{
    switch (error) {
    case KeyError::None: return "no error";
    case KeyError::UnsupportedType: return "the index has a column type whose keys cannot be written";
    case KeyError::UnsupportedSortOrder: return "the index has a text column in a sort order other than General";
    case KeyError::ValueOutOfRange: return "the value does not fit the column type";
    case KeyError::WrongValueKind: return "the value is of the wrong kind for the column type";
    case KeyError::ColumnCountMismatch: return "the index columns and the values do not match";
    }
    return "unknown key error";
}

KeyError appendKeyColumn(std::vector<uint8_t>& key, const KeyColumn& column, const KeyValue& value)
{
    if (!hasKeyEncoding(column.type))
        return KeyError::UnsupportedType;
    const bool asc = column.ascending;
    const uint8_t valueFlag = asc ? kAscendingValue : kDescendingValue;

    // Ascending, true gives 7F 00 and false gives 7F FF, so true sorts first; descending reverses
    // this. No NULL flag is ever written for a boolean.
    if (column.type == ColumnType::Boolean) {
        // Booleans live in the null mask and have no NULL: a missing value is false.
        if (!std::holds_alternative<bool>(value) && !std::holds_alternative<std::monostate>(value))
            return KeyError::WrongValueKind;
        const bool truth = std::holds_alternative<bool>(value) && std::get<bool>(value);
        key.push_back(valueFlag);
        key.push_back(truth == asc ? 0x00 : 0xFF);
        return KeyError::None;
    }

    const bool text = column.type == ColumnType::Text || column.type == ColumnType::Memo;
    // Checked before the NULL case, so even a NULL in a text column with another sort order is
    // refused.
    if (text && column.sortOrder != kGeneralLegacySortOrder)
        return KeyError::UnsupportedSortOrder;

    // A NULL is the flag byte alone. 0x00 sorts before any ascending value's 0x7F, and 0xFF after
    // any descending value's 0x80.
    if (std::holds_alternative<std::monostate>(value)) {
        key.push_back(asc ? kAscendingNull : kDescendingNull);
        return KeyError::None;
    }

    if (text) {
        const std::u16string* s = std::get_if<std::u16string>(&value);
        if (!s)
            return KeyError::WrongValueKind;
        key.push_back(valueFlag);
        appendGeneralLegacyText(key, *s, asc);
        return KeyError::None;
    }

    std::vector<uint8_t> bytes;
    const KeyError error = numericBytes(column, value, bytes);
    if (error != KeyError::None)
        return error;
    // The flag is pushed only once the value bytes exist, so a failed column appends nothing to
    // key.
    key.push_back(valueFlag);
    key.insert(key.end(), bytes.begin(), bytes.end());
    return KeyError::None;
}

KeyError encodeKey(std::span<const KeyColumn> columns, std::span<const KeyValue> values,
                   std::vector<uint8_t>& key)
{
    // The key is cleared at the start and again on failure, so after an error it is empty, never a
    // partial prefix.
    key.clear();
    if (columns.size() != values.size())
        return KeyError::ColumnCountMismatch;
    for (size_t i = 0; i < columns.size(); ++i) {
        const KeyError error = appendKeyColumn(key, columns[i], values[i]);
        if (error != KeyError::None) {
            key.clear();
            return error;
        }
    }
    return KeyError::None;
}

int compareIndexEntries(std::span<const uint8_t> keyA, RowPointer rowA,
                        std::span<const uint8_t> keyB, RowPointer rowB)
{
    // Keys compare as unsigned bytes, and a key that is a prefix of the other sorts first. Equal
    // keys fall back to the row's page and then its slot, which gives duplicate keys a fixed
    // order.
    const auto order = std::lexicographical_compare_three_way(keyA.begin(), keyA.end(),
                                                              keyB.begin(), keyB.end());
    if (order != 0)
        return order < 0 ? -1 : 1;
    if (rowA.page != rowB.page)
        return rowA.page < rowB.page ? -1 : 1;
    if (rowA.slot != rowB.slot)
        return rowA.slot < rowB.slot ? -1 : 1;
    return 0;
}

} // namespace jet
