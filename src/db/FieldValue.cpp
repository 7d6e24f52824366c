/*
 * Converts between the engine's cell variant and the typed values the cursor reads and writes. On
 * the reading side, fieldText turns any alternative into a text that does not depend on the
 * locale, while fieldNumber, fieldInteger and fieldBoolean pick out or convert only the
 * alternatives they accept. On the writing side, numberCell, integerCell and booleanCell build a
 * cell of the target column's kind and refuse values outside its range; booleanCell falls back on
 * the other two. The helpers in the anonymous namespace do the rounding and text work for both
 * sides.
 */
#include "db/FieldValue.h"

#include "jet/Text.h"
#include "platform/Gbk.h"

#include <QString>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <limits>

namespace db {

namespace {

// Joins several lambdas into one callable with all their call operators, so std::visit in
// fieldText can take one lambda per alternative of the value variant.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// printf's "%.Nf" without the locale: Qt sets the process locale from the environment,
// and a decimal comma must not reach a stored text.
std::string fixedText(double value, int decimals)
{
    // Big enough for the integer digits of the largest finite double plus the sign, point and
    // decimals; if to_chars still fails, the result is an empty text rather than a partial one.
    char buf[DBL_MAX_10_EXP + 64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc{} ? std::string(buf, r.ptr) : std::string();
}

// Eight decimals from the exact digits, rounding half away from zero, so an 18-digit
// decimal is not first squeezed through a double.
std::string decimalText(const jet::Decimal& value)
{
    // The sign is taken off and put back at the end, so rounding works on the magnitude and "half
    // away from zero" holds for negatives too.
    std::string s = jet::decimalToString(value);
    const bool negative = !s.empty() && s.front() == '-';
    if (negative)
        s.erase(0, 1);
    const size_t dot = s.find('.');
    std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    // Only the ninth decimal decides: "12.3456789051" keeps "34567890", the ninth digit '5' rounds
    // up, and the result is "12.34567891".
    const bool roundUp = frac.size() > 8 && frac[8] >= '5';
    frac.resize(8, '0');
    std::string digits = s.substr(0, dot) + frac;
    // A carry runs left through the 9s: "9.999999995" gives digits "999999999", every digit
    // becomes 0, a '1' is put in front, and the point goes back in as "10.00000000".
    if (roundUp) {
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(0, 1, '1');
        else
            ++digits[i - 1];
    }
    digits.insert(digits.size() - 8, 1, '.');
    return negative ? '-' + digits : digits;
}

std::string currencyText(const jet::Currency& value)
{
    // Negating in unsigned arithmetic gives the magnitude even for the most negative units value,
    // which has no positive int64 counterpart.
    const uint64_t magnitude = value.units < 0 ? 0 - static_cast<uint64_t>(value.units) : value.units;
    std::string frac = std::to_string(magnitude % 10000);
    // Currency keeps four decimals; trailing zeros are cut but at least two stay: 35000 units
    // gives "3.50", and -125 gives "-0.0125".
    frac.insert(0, 4 - frac.size(), '0');
    while (frac.size() > 2 && frac.back() == '0')
        frac.pop_back();
    const std::string text = std::to_string(magnitude / 10000) + '.' + frac;
    return value.units < 0 ? '-' + text : text;
}

double decimalNumber(const jet::Decimal& value)
{
    // Joins the two 64-bit halves into the full 128-bit magnitude, then scales it by 10^scale in
    // long double before narrowing to double.
    const unsigned __int128 magnitude = (static_cast<unsigned __int128>(value.high) << 64) | value.low;
    const long double number = static_cast<long double>(magnitude) / std::pow(10.0L, value.scale);
    return static_cast<double>(value.negative ? -number : number);
}

// Rounds half to even, as the conversion of a fractional value to an integer does.
std::optional<int32_t> roundedInteger(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // nearbyint follows the current rounding mode, which by default is round-half-to-even: 2.5
    // gives 2 and 3.5 gives 4. Values outside the int32 range give nothing rather than wrapping.
    const double rounded = std::nearbyint(value);
    if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(rounded);
}

std::optional<int32_t> textInteger(const std::u16string& text)
{
    const std::string utf8 = jet::toUtf8(text);
    // Only spaces and tabs are trimmed; an all-blank or empty text gives nothing.
    const size_t begin = utf8.find_first_not_of(" \t");
    const size_t end = utf8.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return std::nullopt;
    double number = 0;
    const char* last = utf8.data() + end + 1;
    const auto r = std::from_chars(utf8.data() + begin, last, number);
    // from_chars must use up the whole trimmed text, so "1.5" reads as 1.5 and rounds to 2, while
    // "1.5x" or "abc" gives nothing.
    if (r.ec != std::errc{} || r.ptr != last)
        return std::nullopt;
    return roundedInteger(number);
}

} // namespace

bool isIntegerKind(jet::ColumnType type)
{
    using T = jet::ColumnType;
    return type == T::Byte || type == T::Integer || type == T::Long;
}

bool isNumberKind(jet::ColumnType type)
{
    using T = jet::ColumnType;
    return type == T::Single || type == T::Double || type == T::Numeric || type == T::Currency;
}

std::string fieldText(const jet::Value& value)
{
    return std::visit(
        Overloaded{
            [](std::monostate) { return std::string(); },
            [](bool v) { return std::string(v ? "TRUE" : "FALSE"); },
            [](uint8_t v) { return std::to_string(v); },
            [](int16_t v) { return std::to_string(v); },
            [](int32_t v) { return std::to_string(v); },
            [](const jet::Currency& v) { return currencyText(v); },
            [](float v) { return fixedText(v, 4); },
            [](double v) { return fixedText(v, 8); },
            [](const jet::Decimal& v) { return decimalText(v); },
            [](const jet::DateTime& v) { return jet::dateTimeToString(v); },
            [](const std::u16string& v) { return platform::toGbk(QString::fromStdU16String(v)); },
            [](const jet::Bytes&) { return std::string("[BLOB]"); },
            [](const jet::Guid&) { return std::string("UN_KNOW"); },
        },
        value);
}

// Only float, double, decimal and currency count; currency is kept as units of 1/10000, so 35000
// units read as 3.5.
std::optional<double> fieldNumber(const jet::Value& value)
{
    if (auto v = std::get_if<float>(&value))
        return *v;
    if (auto v = std::get_if<double>(&value))
        return *v;
    if (auto v = std::get_if<jet::Decimal>(&value))
        return decimalNumber(*v);
    if (auto v = std::get_if<jet::Currency>(&value))
        return static_cast<double>(v->units) / 10000.0;
    return std::nullopt;
}

std::optional<int32_t> fieldInteger(const jet::Value& value)
{
    if (auto v = std::get_if<uint8_t>(&value))
        return *v;
    if (auto v = std::get_if<int16_t>(&value))
        return *v;
    if (auto v = std::get_if<int32_t>(&value))
        return *v;
    return std::nullopt;
}

std::optional<bool> fieldBoolean(const jet::Value& value)
{
    // Each kind is first made an integer: yes/no as 1 or 0, date-time by rounding its day count,
    // text by reading it as a number, and number kinds by rounding. Anything that fails, NULL
    // included, gives nothing rather than false.
    std::optional<int32_t> integer;
    if (auto v = std::get_if<bool>(&value))
        integer = *v ? 1 : 0;
    else if (auto v = std::get_if<jet::DateTime>(&value))
        integer = roundedInteger(v->days);
    else if (auto v = std::get_if<std::u16string>(&value))
        integer = textInteger(*v);
    else if (auto number = fieldNumber(value))
        integer = roundedInteger(*number);
    else
        integer = fieldInteger(value);
    if (!integer)
        return std::nullopt;
    return *integer != 0;
}

std::optional<jet::Value> numberCell(const jet::Column& column, double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    switch (column.type) {
    case jet::ColumnType::Single:
        // A finite double beyond the float range would become infinity, so it is refused.
        if (std::fabs(value) > FLT_MAX)
            return std::nullopt;
        return jet::Value(static_cast<float>(value));
    case jet::ColumnType::Double:
        return jet::Value(value);
    case jet::ColumnType::Currency: {
        // The value is scaled to currency units and rounded: 3.14159 becomes 31416 units. Values
        // outside the int64 range are refused.
        const double units = std::nearbyint(value * 10000.0);
        if (units < -0x1p63 || units >= 0x1p63)
            return std::nullopt;
        return jet::Value(jet::Currency{static_cast<int64_t>(units)});
    }
    case jet::ColumnType::Numeric: {
        // A precision of 0 is treated as 28 digits. The scaled magnitude must fit in precision
        // digits: at scale 2 and precision 5, 123.456 becomes 12346 and fits, while 1000.0 becomes
        // 100000 and is refused.
        const int precision = column.precision ? column.precision : 28;
        const long double scaled = std::nearbyint(std::fabs(static_cast<long double>(value)) *
                                                  std::pow(10.0L, column.scale));
        if (scaled >= std::pow(10.0L, precision))
            return std::nullopt;
        const auto magnitude = static_cast<unsigned __int128>(scaled);
        jet::Decimal d;
        // A negative value that rounds to zero, such as -0.001 at scale 2, is stored as a positive
        // zero.
        d.negative = value < 0 && magnitude != 0;
        d.high = static_cast<uint64_t>(magnitude >> 64);
        d.low = static_cast<uint64_t>(magnitude);
        d.precision = column.precision;
        d.scale = column.scale;
        return jet::Value(d);
    }
    default:
        return std::nullopt;
    }
}

std::optional<jet::Value> integerCell(const jet::Column& column, int64_t value)
{
    switch (column.type) {
    case jet::ColumnType::Byte:
        // Each integer kind checks its own range before narrowing, so 300 is refused for a byte
        // column and not truncated.
        if (value < 0 || value > 255)
            return std::nullopt;
        return jet::Value(static_cast<uint8_t>(value));
    case jet::ColumnType::Integer:
        if (value < INT16_MIN || value > INT16_MAX)
            return std::nullopt;
        return jet::Value(static_cast<int16_t>(value));
    case jet::ColumnType::Long:
        if (value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        return jet::Value(static_cast<int32_t>(value));
    default:
        return std::nullopt;
    }
}

std::optional<jet::Value> booleanCell(const jet::Column& column, bool value)
{
    if (column.type == jet::ColumnType::Boolean)
        return jet::Value(value);
    if (isIntegerKind(column.type))
        return integerCell(column, value ? 1 : 0);
    // Every other kind goes to numberCell, which gives nothing for anything but the four number
    // kinds.
    return numberCell(column, value ? 1 : 0);
}

} // namespace db
