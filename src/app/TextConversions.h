#pragma once
// The fixed conversions between texts, numbers and date-times. Texts are GBK byte
// strings; numbers are doubles; integers are 32-bit; date-times are OLE Automation
// dates (days since 1899-12-30, the fraction's absolute value is the time of day).
// None of them fails: every input has a defined result.
#include <cstdint>
#include <string>

namespace app {

// Decimal digits, "-" before negative values.
std::string integerToText(int32_t value);

// As "%.13g" in the C locale ("0.3333333333333", "1.234567890123e+15"); -0 gives "0".
std::string numberToText(double value);

// The longest leading decimal number after blanks and tabs, full-width characters
// folded to ASCII first; 0 when there is none, infinity when it overflows.
double textToNumber(const std::string& text);

// The sign and digits after leading blanks, folded the same way; 0 when there are
// none, the nearest 32-bit integer when they overflow.
int32_t textToInteger(const std::string& text);

// "2018年8月10日15时32分" in GBK, the time written up to its last part that is not
// zero; clamped to 100-01-01 .. 9999-12-31 00:00, and NaN counts as 0.
std::string dateTimeToText(double dateTime);

// The data sheet editor's reading of a typed date: year (up to 4 digits), month and day
// (up to 2), then optionally hour, minute and second (up to 2 each), full-width
// characters folded first. Between the parts one optional separator: "-", ".", "/", ":"
// or the part's own unit (年 月 日 时 分), and after the day a blank as well; after the
// second only the end or 秒. Missing time parts are 0. A text that does not fit, or a
// value out of range (year 100-9999, real calendar days, 0-23 hours, 0-59 minutes and
// seconds), gives 100-01-01 00:00:00.
double textToDateTime(const std::string& text);

// Rounds halves away from zero to decimals places (fewer than 0 count as 0).
double roundNumber(double value, int decimals);

} // namespace app
