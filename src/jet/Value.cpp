/*
 * Formats the engine's non-text values as text: currency, decimal, OLE dates, GUIDs and floating
 * point. Each format has an append form that writes onto a caller's string, and a returning form
 * built on it. Dates are truncated to a day count, moved from the OLE epoch to the Unix one and
 * split into year, month and day.
 */
#include "jet/Value.h"

#include <charconv>
#include <cmath>

namespace jet {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // Years are counted from March, so the leap day is the last day of a year; January and
    // February then belong to the next civil year, hence y += m <= 2. Day 0 traces to doe 135080,
    // yoe 369, doy 306 and mp 10, giving 1970-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

constexpr int64_t kOleEpochFromUnixDays = -25569; // 1899-12-30

// v in decimal, zero-padded to at least `width` digits.
void appendPadded(std::string& out, uint64_t v, size_t width)
{
    // 24 bytes hold the 20 digits of the largest uint64_t.
    char buf[24];
    const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    const auto digits = static_cast<size_t>(end - buf);
    if (digits < width)
        out.append(width - digits, '0');
    out.append(buf, digits);
}

template <class Number>
void appendShortest(std::string& out, Number v)
{
    char buf[64];
    // to_chars with no format or precision gives the shortest text that reads back to the same
    // value.
    const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, static_cast<size_t>(end - buf));
}

template <class T>
std::string textOf(const T& value, void (*append)(const T&, std::string&))
{
    std::string out;
    append(value, out);
    return out;
}

} // namespace

std::string doubleToString(double v)
{
    std::string out;
    appendShortest(out, v);
    return out;
}

std::string floatToString(float v)
{
    std::string out;
    appendShortest(out, v);
    return out;
}

void appendCurrency(const Currency& c, std::string& out)
{
    // The magnitude is negated in unsigned arithmetic so the most negative units value still has
    // one.
    const uint64_t mag = c.units < 0 ? 0 - static_cast<uint64_t>(c.units) : static_cast<uint64_t>(c.units);
    if (c.units < 0)
        out += '-';
    appendPadded(out, mag / 10000, 1);
    uint64_t frac = mag % 10000;
    if (frac == 0)
        return;
    size_t digits = 4;
    // Trailing zeros of the four-digit fraction are dropped: 35000 units gives 3 and frac 5000,
    // printed as 3.5, while 123 units keeps four digits and prints 0.0123.
    for (; frac % 10 == 0; frac /= 10)
        --digits;
    out += '.';
    appendPadded(out, frac, digits);
}

void appendDecimal(const Decimal& d, std::string& out)
{
    unsigned __int128 mag = (static_cast<unsigned __int128>(d.high) << 64) | d.low;
    if (d.negative && mag != 0)
        out += '-';
    char buf[40]; // 2^128 has 39 digits
    char* const end = buf + sizeof buf;
    char* first = end;
    do {
        *--first = static_cast<char>('0' + static_cast<int>(mag % 10));
        mag /= 10;
    } while (mag != 0);
    const auto count = static_cast<size_t>(end - first);
    const size_t scale = d.scale;
    // Digits were written from the right, so the last `scale` of them are the fraction: magnitude
    // 1250 with scale 2 prints 12.50, and 5 with scale 3 prints 0.005. A negative zero prints no
    // sign.
    if (scale == 0) {
        out.append(first, count);
    } else if (count <= scale) {
        out += "0.";
        out.append(scale - count, '0');
        out.append(first, count);
    } else {
        out.append(first, count - scale);
        out += '.';
        out.append(end - scale, scale);
    }
}

void appendDateTime(const DateTime& d, std::string& out)
{
    // Outside Access's range (years 100-9999) there is no calendar form worth printing.
    if (!std::isfinite(d.days) || d.days < -657435.0 || d.days > 2958466.0) {
        appendShortest(out, d.days);
        return;
    }
    int64_t day = static_cast<int64_t>(std::trunc(d.days));
    // The fraction is the time of day even for negative dates.
    int64_t seconds = std::llround(std::fabs(d.days - static_cast<double>(day)) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        day += 1;
    }
    int64_t y;
    unsigned m, dd;
    civilFromDays(day + kOleEpochFromUnixDays, y, m, dd);
    // The range above keeps the year at 100 or later.
    appendPadded(out, static_cast<uint64_t>(y), 4);
    out += '-';
    appendPadded(out, m, 2);
    out += '-';
    appendPadded(out, dd, 2);
    out += ' ';
    appendPadded(out, static_cast<uint64_t>(seconds / 3600), 2);
    out += ':';
    appendPadded(out, static_cast<uint64_t>(seconds / 60 % 60), 2);
    out += ':';
    appendPadded(out, static_cast<uint64_t>(seconds % 60), 2);
}

void appendGuid(const Guid& g, std::string& out)
{
    // Data1..Data3 are little-endian, the last eight bytes in order.
    static const uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static const char digits[] = "0123456789ABCDEF";
    out += '{';
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        // Bytes 3 2 1 0 print first, so stored bytes 33 22 11 00 begin the text as 00112233.
        const uint8_t b = g.bytes[order[i]];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    out += '}';
}

std::string currencyToString(const Currency& c) { return textOf(c, appendCurrency); }
std::string decimalToString(const Decimal& d) { return textOf(d, appendDecimal); }
std::string dateTimeToString(const DateTime& d) { return textOf(d, appendDateTime); }
std::string guidToString(const Guid& g) { return textOf(g, appendGuid); }

} // namespace jet
