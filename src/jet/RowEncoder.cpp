/*
 * Builds the bytes of one row from a table definition and a value per column. Each value is first
 * checked against its column by checkColumnValue. Fixed-size columns are copied into a zero-filled
 * fixed area at their offsets. Text goes through encodeText, and memo and OLE bytes are handed to
 * the LongValueStore callback, which returns the field to keep in the row. Finally the variable
 * data, its offset table, the slot count and the null mask are appended, and a row longer than
 * kMaxRowSize is refused.
 */
#include "jet/RowEncoder.h"

#include "jet/ColumnValue.h"
#include "jet/PageImages.h"
#include "jet/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace jet {

namespace {

// A memo with more characters than this is written as plain UCS-2 even when its column allows
// compression; encodeRow applies the limit only to memos.
constexpr size_t kMaxCompressedMemoChars = 1024;

// U+FEFF is FF FE in UCS-2LE, and readers take any value that starts FF FE for a
// compressed one. A text that starts with it is therefore written in the compressed form:
// FF FE, the 00 that switches to two bytes a character, then the whole text.
bool startsWithCompressionMark(std::u16string_view text)
{
    return !text.empty() && text.front() == u'\uFEFF';
}

// In the compressed form a 00 byte switches runs wherever it stands, so a character whose
// low byte is 00 (U+0000, U+0100 .. U+FF00) cannot follow that start: the first one, if any.
std::optional<char16_t> unstorableAfterMark(std::u16string_view text)
{
    // Only a text that begins with U+FEFF is restricted; any other text may hold any character.
    if (!startsWithCompressionMark(text))
        return std::nullopt;
    for (char16_t c : text)
        if ((c & 0xFF) == 0)
            return c;
    return std::nullopt;
}

std::string codePointName(char16_t c)
{
    char name[8];
    // Eight bytes hold "U+", four hex digits and the terminating NUL; for example 0x100 gives
    // "U+0100".
    std::snprintf(name, sizeof name, "U+%04X", unsigned(c));
    return name;
}

template <class T>
void appendRaw(Bytes& b, T v)
{
    // The value's bytes are copied in the host's byte order, through a buffer so that no alignment
    // is needed.
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    b.insert(b.end(), raw, raw + sizeof(T));
}

// The Value alternative each column type takes.
bool holdsKind(const Column& c, const Value& v)
{
    // Any type not listed falls to false, so checkColumnValue refuses every non-null value for
    // such a column.
    switch (c.type) {
    case ColumnType::Boolean: return std::holds_alternative<bool>(v);
    case ColumnType::Byte: return std::holds_alternative<uint8_t>(v);
    case ColumnType::Integer: return std::holds_alternative<int16_t>(v);
    case ColumnType::Long: return std::holds_alternative<int32_t>(v);
    case ColumnType::Currency: return std::holds_alternative<Currency>(v);
    case ColumnType::Single: return std::holds_alternative<float>(v);
    case ColumnType::Double: return std::holds_alternative<double>(v);
    case ColumnType::DateTime: return std::holds_alternative<DateTime>(v);
    case ColumnType::Text:
    case ColumnType::Memo: return std::holds_alternative<std::u16string>(v);
    case ColumnType::Binary:
    case ColumnType::Ole: return std::holds_alternative<Bytes>(v);
    case ColumnType::Guid: return std::holds_alternative<Guid>(v);
    case ColumnType::Numeric: return std::holds_alternative<Decimal>(v);
    default: return false;
    }
}

Bytes fixedBytes(const Value& v)
{
    Bytes b;
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The bool, text, Bytes and Decimal alternatives leave b empty. encodeRow never copies
            // a boolean here and sends Decimal through decimalBytes instead.
            if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
                          std::is_same_v<T, float> || std::is_same_v<T, double>)
                appendRaw(b, x);
            else if constexpr (std::is_same_v<T, Currency>)
                appendRaw(b, x.units);
            else if constexpr (std::is_same_v<T, DateTime>)
                appendRaw(b, x.days);
            else if constexpr (std::is_same_v<T, Guid>)
                b.assign(x.bytes.begin(), x.bytes.end());
        },
        v);
    return b;
}

// Sign byte, then the magnitude at the column's scale as four little-endian u32 words,
// most significant first. Empty when the value does not fit the column's precision or
// has more decimals than its scale.
std::optional<Bytes> decimalBytes(const Column& c, const Decimal& d)
{
    using U128 = unsigned __int128;
    // The 128-bit magnitude is joined from the two 64-bit halves; the sign is handled separately.
    U128 mag = (U128(d.high) << 64) | d.low;
    U128 limit = 1; // 10^precision, and never more than Access's 96 bits
    // A precision of 0 is treated as 28 digits.
    for (int i = 0; i < (c.precision ? c.precision : 28); ++i)
        limit *= 10;
    // The bound is capped at 2^96 because the stored magnitude has only 96 significant bits.
    limit = std::min(limit, U128(1) << 96);
    // Each missing decimal multiplies by 10. The bound is checked before each step, so the product
    // cannot overflow: 12.5 (125, scale 1) in a scale-3 column becomes 12500.
    for (uint8_t s = d.scale; s < c.scale; ++s) {
        if (mag >= limit)
            return std::nullopt;
        mag *= 10;
    }
    // Extra decimals are dropped only when they are zeros: 1.50 at scale 1 becomes 15, while 1.55
    // is refused.
    for (uint8_t s = d.scale; s > c.scale; --s) {
        if (mag % 10 != 0)
            return std::nullopt;
        mag /= 10;
    }
    if (mag >= limit)
        return std::nullopt;
    // Sign byte, then four 32-bit words, most significant first.
    Bytes b;
    b.reserve(1 + 4 * sizeof(uint32_t));
    // A negative zero is stored with the positive sign byte.
    b.push_back(d.negative && mag != 0 ? 0x80 : 0x00);
    // Bits 127..96 go out first and bits 31..0 last, each word through appendRaw.
    for (int word = 3; word >= 0; --word)
        appendRaw(b, uint32_t(mag >> (32 * word)));
    return b;
}

} // namespace

// Turns text into either the compressed form (FF FE followed by one byte per character) or
// UCS-2LE. Text and memo values both take this path.
Bytes encodeText(std::u16string_view text, bool compressible)
{
    // Compressing 1 or 2 characters would not save space.
    bool compress = compressible && text.size() > 2;
    // A 0x00 character would read as a run switch, and anything above 0xFF does not fit one byte,
    // so either one forces UCS-2.
    for (char16_t c : text)
        compress = compress && c >= 0x01 && c <= 0xFF;
    Bytes b;
    if (compress) {
        // For example "abc" becomes FF FE 61 62 63.
        b = {0xFF, 0xFE};
        for (char16_t c : text)
            b.push_back(uint8_t(c));
        return b;
    }
    if (startsWithCompressionMark(text))
        b = {0xFF, 0xFE, 0x00};
    appendUcs2(b, text);
    return b;
}

std::string checkColumnValue(const Column& c, const Value& v)
{
    // The column name is converted once, for whichever message is returned.
    std::string name = toUtf8(c.name);
    // A null value suits every column here.
    if (isNull(v))
        return {};
    if (!holdsKind(c, v))
        return "column " + name + " cannot hold a value of this kind";
    // c.length counts bytes, so the character limit is half of it: a length of 510 allows 255
    // characters.
    if (c.type == ColumnType::Text && std::get<std::u16string>(v).size() > c.length / 2u)
        return "text for column " + name + " is longer than " + std::to_string(c.length / 2) + " characters";
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo)
        if (auto bad = unstorableAfterMark(std::get<std::u16string>(v)))
            return "text for column " + name + " starts with U+FEFF and holds " + codePointName(*bad) +
                   ", which cannot be stored after it";
    // Binary lengths are compared in bytes, unlike text.
    if (c.type == ColumnType::Binary && std::get<Bytes>(v).size() > c.length)
        return "value for column " + name + " is longer than " + std::to_string(c.length) + " bytes";
    return {};
}

Result<Bytes> encodeRow(const TableDef& t, const std::vector<Value>& values, const LongValueStore& store)
{
    // The mask holds one bit per column number up to maxColumns: 10 columns take 2 bytes.
    const size_t maskBytes = (t.maxColumns + 7) / 8;
    Bytes mask(maskBytes, 0);
    Bytes row;
    appendU16(row, t.maxColumns);
    // The fixed area runs past the ncols field to the furthest end of any fixed column. A column
    // at fixedOffset 4 with 8 bytes gives fixedEnd 14.
    size_t fixedEnd = 2;
    for (const Column& c : t.columns)
        if (c.isFixed())
            fixedEnd = std::max(fixedEnd, 2 + c.fixedOffset + fixedSize(c));
    // Unwritten fixed bytes stay zero, which is how a NULL fixed column appears.
    row.resize(fixedEnd, 0);
    // There is one buffer per variable slot. A slot with no value stays empty and still gets an
    // offset, so it takes zero bytes.
    std::vector<Bytes> varData(t.varColumnSlots);
    std::vector<bool> varPresent(t.varColumnSlots, false);

    for (size_t i = 0; i < t.columns.size(); ++i) {
        const Column& c = t.columns[i];
        // values must have an entry for every column; at() throws std::out_of_range otherwise.
        const Value& v = values.at(i);
        if (std::string problem = checkColumnValue(c, v); !problem.empty())
            return Error{problem};
        // A boolean's value is its mask bit, so false and NULL both leave the bit clear.
        bool present = c.type == ColumnType::Boolean ? (!isNull(v) && std::get<bool>(v)) : !isNull(v);
        if (present)
            mask[c.number / 8] |= uint8_t(1u << (c.number % 8));
        // NULLs and booleans add no bytes, whether fixed or variable.
        if (!present || c.type == ColumnType::Boolean)
            continue;
        if (c.isFixed()) {
            Bytes b;
            if (c.type == ColumnType::Numeric) {
                auto d = decimalBytes(c, std::get<Decimal>(v));
                if (!d)
                    return Error{"number for column " + toUtf8(c.name) + " does not fit its precision and scale"};
                b = std::move(*d);
            } else {
                b = fixedBytes(v);
            }
            // The fixed area starts after the 2-byte ncols, so a column's bytes go at 2 +
            // fixedOffset.
            std::memcpy(row.data() + 2 + c.fixedOffset, b.data(), b.size());
            continue;
        }
        Bytes b;
        if (c.type == ColumnType::Text) {
            b = encodeText(std::get<std::u16string>(v), c.compressedUnicode());
        } else if (c.type == ColumnType::Memo) {
            const auto& text = std::get<std::u16string>(v);
            // The store callback decides where the long value lives. Its return value is what the
            // row keeps in the column's slot.
            b = store(c, encodeText(text, c.compressedUnicode() && text.size() <= kMaxCompressedMemoChars));
        } else if (c.type == ColumnType::Ole) {
            b = store(c, std::get<Bytes>(v));
        } else {
            // This branch covers Binary, the remaining variable type. Its bytes go into the row
            // unchanged.
            b = std::get<Bytes>(v);
        }
        varData.at(c.varIndex) = std::move(b);
        varPresent.at(c.varIndex) = true;
    }

    // Slots are written in index order, then eod and the offsets from the last slot to the first,
    // then nvar. With fixedEnd 10 and slots of 3 and 0 bytes, this writes eod 13, then 13, 10,
    // then 2.
    if (t.varColumnSlots > 0) {
        std::vector<uint16_t> starts;
        for (const Bytes& b : varData) {
            starts.push_back(uint16_t(row.size()));
            row.insert(row.end(), b.begin(), b.end());
        }
        appendU16(row, uint16_t(row.size())); // eod
        for (size_t i = starts.size(); i-- > 0;)
            appendU16(row, starts[i]);
        appendU16(row, t.varColumnSlots);
    }
    // The null mask always ends the row, where RowLayout looks for it from the back.
    row.insert(row.end(), mask.begin(), mask.end());
    // The size is checked only once the row is complete, since the long-value fields and the
    // offset table count too.
    if (row.size() > kMaxRowSize)
        return Error{"the row is " + std::to_string(row.size()) + " bytes long; a row may take at most " +
                     std::to_string(kMaxRowSize)};
    return row;
}

} // namespace jet
