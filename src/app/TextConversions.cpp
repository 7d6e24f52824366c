#include "app/TextConversions.h"

#include "platform/Gbk.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>

// Everything here formats and parses by hand or with <charconv>, never with printf or
// strtod: those follow the process locale, and Qt sets that from the environment, so a
// user with a German locale would otherwise see "3,5" and have "3.5" read as 3.

namespace app {

namespace {

using platform::isGbkLeadByte;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text up to its first zero byte, with full-width punctuation, digits and letters
// folded to ASCII pair by pair. Folding works on GBK characters, not on single bytes,
// because a trail byte can look like ASCII or like a lead byte.
std::string foldFullWidth(const std::string& text)
{
    std::string folded;
    for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (!isGbkLeadByte(lead)) {
            folded += text[i];
            continue;
        }
        if (i + 1 >= text.size())
            break; // a lone lead byte at the end ends the text
        const auto trail = static_cast<unsigned char>(text[++i]);
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE)
            folded += static_cast<char>(trail - 0x80); // full-width "!" .. "~"
        else if (lead == 0xA1 && trail == 0xA1)
            folded += ' '; // ideographic space
        else if (lead == 0xA1 && trail == 0xAB)
            folded += '~';
        else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF))
            folded += '*';
        else {
            folded += static_cast<char>(lead);
            folded += static_cast<char>(trail);
        }
    }
    return folded;
}

size_t skipDigits(std::string_view text, size_t at)
{
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at;
}

// Length of the longest leading part of text (no sign) that reads as a decimal number:
// digits with an optional fraction, or a fraction alone, then an optional exponent.
size_t decimalNumberLength(std::string_view text)
{
    size_t end = skipDigits(text, 0);
    const bool hasWhole = end > 0;
    bool hasFraction = false;
    if (end < text.size() && text[end] == '.') {
        const size_t fractionEnd = skipDigits(text, end + 1);
        hasFraction = fractionEnd > end + 1;
        if (hasWhole || hasFraction)
            end = fractionEnd;
    }
    if (!hasWhole && !hasFraction)
        return 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        const size_t exponentEnd = skipDigits(text, exponent);
        if (exponentEnd > exponent)
            end = exponentEnd;
    }
    return end;
}

// from_chars leaves the value alone when it is out of range; tell overflow (infinity,
// as strtod gives) from underflow (0) by the rough decimal magnitude of the number.
// Out of range means hundreds of places away from 1, so a place more or less is no matter.
double outOfRangeValue(std::string_view number)
{
    const size_t mantissaEnd = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, mantissaEnd);
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t firstSignificant = mantissa.find_first_of("123456789");
    if (firstSignificant == std::string_view::npos)
        return 0.0;
    long long position = static_cast<long long>(point) - static_cast<long long>(firstSignificant);
    if (mantissaEnd != std::string_view::npos) {
        // Saturate: an exponent of a thousand digits still only needs its sign and size.
        std::string_view exponent = number.substr(mantissaEnd + 1);
        const bool negative = !exponent.empty() && exponent.front() == '-';
        long long value = 0;
        for (char c : exponent)
            if (isDigit(c))
                value = std::min(value * 10 + (c - '0'), 1'000'000LL);
        position += negative ? -value : value;
    }
    return position > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Skips the blanks (and tabs when allowed) that may stand before a number.
size_t skipLeadingBlanks(std::string_view text, bool tabsToo)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (tabsToo && text[at] == '\t')))
        ++at;
    return at;
}

// Reads an optional sign at text[at]; returns true when it is a minus.
bool readSign(std::string_view text, size_t& at)
{
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        return text[at++] == '-';
    return false;
}

// GBK bytes of the unit characters of a date text.
constexpr const char* kYear = "\xC4\xEA";   // 年
constexpr const char* kMonth = "\xD4\xC2";  // 月
constexpr const char* kDay = "\xC8\xD5";    // 日
constexpr const char* kHour = "\xCA\xB1";   // 时
constexpr const char* kMinute = "\xB7\xD6"; // 分
constexpr const char* kSecond = "\xC3\xEB"; // 秒

constexpr long long kOleDayOfUnixEpoch = 25569; // 1970-01-01 counted from 1899-12-30

struct CivilDateTime {
    int year, month, day, hour, minute, second;
};

CivilDateTime splitDateTime(double dateTime)
{
    constexpr double firstPrintable = -657434.0;  // 100-01-01 00:00:00
    constexpr double lastPrintable = 2958465.0;   // 9999-12-31 00:00:00
    if (std::isnan(dateTime))
        dateTime = 0.0;
    dateTime = std::clamp(dateTime, firstPrintable, lastPrintable);

    // The day counts signed from 1899-12-30, and the time of day is the fraction's
    // absolute value: -1.25 is 1899-12-29 06:00. Rounding to the second keeps values
    // such as 15:32:47, which a double holds as 15:32:46.99999, on the right second.
    long long day = static_cast<long long>(std::trunc(dateTime));
    long long seconds = std::llround(std::fabs(dateTime - static_cast<double>(day)) * 86400.0);
    if (seconds >= 86400) {
        ++day;
        seconds -= 86400;
    }
    using namespace std::chrono;
    const year_month_day date{sys_days{days{day - kOleDayOfUnixEpoch}}};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(seconds / 3600),
            static_cast<int>(seconds / 60 % 60),
            static_cast<int>(seconds % 60)};
}

// Reads up to maxDigits decimal digits at text[at]; false when there is none.
bool readDigits(std::string_view text, size_t& at, size_t maxDigits, int& value)
{
    const size_t start = at;
    value = 0;
    while (at < text.size() && at - start < maxDigits && isDigit(text[at]))
        value = value * 10 + (text[at++] - '0');
    return at > start;
}

// Skips one separator at text[at]: an ASCII one, the part's unit character (GBK, two
// bytes) or, where allowed, a blank.
void skipSeparator(std::string_view text, size_t& at, std::string_view unit, bool blankToo)
{
    if (at >= text.size())
        return;
    const char c = text[at];
    if (c == '-' || c == '.' || c == '/' || c == ':' || (blankToo && c == ' '))
        ++at;
    else if (text.substr(at, unit.size()) == unit)
        at += unit.size();
}

} // namespace

std::string integerToText(int32_t value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string numberToText(double value)
{
    // Negative zero (from rounding a tiny negative size, say) reads as plain 0.
    if (value == 0.0)
        return "0";
    // to_chars in general form with a precision behaves as "%.13g" in the C locale.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, 13);
    return std::string(buffer, result.ptr);
}

double textToNumber(const std::string& text)
{
    const std::string folded = foldFullWidth(text);
    const std::string_view view = folded;
    size_t at = skipLeadingBlanks(view, true);
    const bool negative = readSign(view, at);
    const std::string_view number = view.substr(at, decimalNumberLength(view.substr(at)));
    if (number.empty())
        return 0.0;
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        value = outOfRangeValue(number);
    return negative ? -value : value;
}

int32_t textToInteger(const std::string& text)
{
    const std::string folded = foldFullWidth(text);
    const std::string_view view = folded;
    size_t at = skipLeadingBlanks(view, false);
    const bool negative = readSign(view, at);
    // Count in 64 bits and stop at the 32-bit range, so a long row of digits gives the
    // nearest integer instead of wrapping round to a wrong sign.
    constexpr long long limit = 1LL << 31;
    long long magnitude = 0;
    for (; at < view.size() && isDigit(view[at]); ++at)
        magnitude = std::min(magnitude * 10 + (view[at] - '0'), limit);
    const long long value = negative ? -magnitude : std::min(magnitude, limit - 1);
    return static_cast<int32_t>(value);
}

std::string dateTimeToText(double dateTime)
{
    const CivilDateTime t = splitDateTime(dateTime);
    std::string text = integerToText(t.year) + kYear + integerToText(t.month) + kMonth
                       + integerToText(t.day) + kDay;
    // The time is written only as far as its last part that is not zero.
    if (t.second != 0 || t.minute != 0 || t.hour != 0)
        text += integerToText(t.hour) + kHour;
    if (t.second != 0 || t.minute != 0)
        text += integerToText(t.minute) + kMinute;
    if (t.second != 0)
        text += integerToText(t.second) + kSecond;
    return text;
}

double textToDateTime(const std::string& text)
{
    constexpr double kUnreadable = -657434.0; // 100-01-01 00:00:00
    const std::string folded = foldFullWidth(text);
    const std::string_view view = folded;
    size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(view, at, 4, year))
        return kUnreadable;
    skipSeparator(view, at, kYear, false);
    if (!readDigits(view, at, 2, month))
        return kUnreadable;
    skipSeparator(view, at, kMonth, false);
    if (!readDigits(view, at, 2, day))
        return kUnreadable;
    skipSeparator(view, at, kDay, true);
    // The time parts, each optional from where the text ends.
    if (readDigits(view, at, 2, hour)) {
        skipSeparator(view, at, kHour, false);
        if (readDigits(view, at, 2, minute)) {
            skipSeparator(view, at, kMinute, false);
            if (readDigits(view, at, 2, second) && view.substr(at) == kSecond)
                at = view.size();
        }
    }
    if (at != view.size())
        return kUnreadable;

    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                              std::chrono::day{unsigned(day)}};
    if (year < 100 || !date.ok() || hour > 23 || minute > 59 || second > 59)
        return kUnreadable;
    const double dayNumber = static_cast<double>(sys_days{date}.time_since_epoch().count() + kOleDayOfUnixEpoch);
    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before 1899-12-30 the day counts down while the time of day still counts up.
    return dayNumber < 0 ? dayNumber - time : dayNumber + time;
}

double roundNumber(double value, int decimals)
{
    if (value == 0.0 || !std::isfinite(value))
        return value;
    // Halves go away from zero. The small lift catches halves that binary fractions
    // hold just below .5, such as 1.005 * 100 = 100.49999999999999.
    const double scale = std::pow(10.0, std::max(decimals, 0));
    const double lifted = std::fabs(value) * scale + 1e-12;
    if (!(lifted < 0x1p52))
        return value; // a double this large has no fraction left to round
    double whole = std::floor(lifted);
    if (lifted - whole >= 0.5)
        whole += 1.0;
    const double rounded = whole / scale;
    return value < 0 ? -rounded : rounded;
}

} // namespace app
