/*
 * Checks the app's text conversions against fixed expected values: integers and doubles to text,
 * text back to doubles and 32-bit integers, OLE Automation dates to and from GBK date text, and
 * rounding to a number of decimals. Text inputs are GBK bytes built from UTF-16 literals by the
 * gbk helper, so full-width characters can be fed in. Dates are built with oleDate from the day
 * number k2018_08_10 plus a time of day. The last test switches LC_NUMERIC to a locale with a
 * decimal comma and checks that both directions still use a point, then puts the previous locale
 * back.
 */
#include "app/TextConversions.h"

#include "platform/Gbk.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace app;

// GBK bytes of a text written here in UTF-8.
std::string gbk(const char16_t* text)
{
    // Every expected date text and every full-width input goes through platform::toGbk, so these
    // tests also rely on it giving the same bytes the conversions read and write.
    return platform::toGbk(QString::fromUtf16(text));
}

// An OLE Automation date from its day number and a time of day.
double oleDate(int day, int hour = 0, int minute = 0, int second = 0)
{
    // Seconds since midnight over 86400 give the day fraction: for 15:32:47 that is 55967 / 86400,
    // about 0.64777. The int sum is at most 86399, so it cannot overflow.
    const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    // In OLE Automation dates the fraction counts forward from midnight even on negative days, so
    // it is subtracted there: oleDate(-1, 6) is -1.25, which is 1899-12-29 06:00, not -0.75.
    return day < 0 ? day - time : day + time;
}

// Day number of 2018-08-10, counted from day 0, which is 1899-12-30 as the date tests read back.
constexpr int k2018_08_10 = 43322;

TEST(IntegerToText, PlainDecimalDigits)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {240, "240"}, {1000000, "1000000"},
        {std::numeric_limits<int32_t>::max(), "2147483647"},
        {std::numeric_limits<int32_t>::min(), "-2147483648"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(integerToText(value), text) << value;
}

TEST(NumberToText, ThirteenSignificantDigits)
{
    const std::pair<double, const char*> cases[] = {
        {12, "12"}, {3.5, "3.5"}, {-1, "-1"}, {240, "240"}, {0, "0"}, {-0.0, "0"},
        {1.0 / 3, "0.3333333333333"},
        {1234567890123456.0, "1.234567890123e+15"},
        {9999999999999.0, "9999999999999"}, {1e13, "1e+13"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"},
        {123456.78901234567, "123456.7890123"},
        {0.1 + 0.2, "0.3"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(numberToText(value), text) << value;
}

TEST(NumberToText, FadeLevelsReadBackAsWritten)
{
    // Each fade level from 10 to 240 must round-trip as its plain integer text, through both
    // readers.
    for (int level = 10; level <= 240; level += 10) {
        const std::string text = numberToText(level);
        EXPECT_EQ(text, std::to_string(level));
        EXPECT_EQ(textToNumber(text), level);
        EXPECT_EQ(textToInteger(text), level);
    }
}

// Reading skips leading white space, then takes an optional sign, digits with at most one point,
// and an exponent only when digits follow it; anything after that is ignored. So "1e+" gives 1 and
// "1.2.3" gives 1.2, while a sign apart from its digits ("- 1") gives 0. Hexadecimal, inf and nan
// are not read, and an embedded NUL ends the text.
TEST(TextToNumber, LongestLeadingDecimalNumber)
{
    const std::pair<std::string, double> cases[] = {
        {"", 0}, {"12", 12}, {"12abc", 12}, {"abc", 0}, {" 12", 12}, {"\t 12", 12},
        {"1e3", 1000}, {"1E+3", 1000}, {"2.5e-1", 0.25}, {"1e", 1}, {"1e+", 1},
        {"-", 0}, {"+", 0}, {"-3.5", -3.5}, {"+4", 4}, {".5", 0.5}, {"5.", 5},
        {".", 0}, {"1.2.3", 1.2}, {"- 1", 0}, {"0x10", 0}, {"inf", 0}, {"nan", 0},
        {"12 34", 12}, {std::string("12\0" "34", 5), 12},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(textToNumber(text), value) << '"' << text << '"';
}

// Full-width digits, sign, point, letter e and the ideographic space are folded to their ASCII
// forms before reading. Any other character, such as the leading one in the last case, stops the
// number before it starts.
TEST(TextToNumber, FoldsFullWidthGbkCharacters)
{
    const std::pair<std::string, double> cases[] = {
        {"\xA3\xB1\xA3\xB2", 12},              // full-width 1 2
        {gbk(u"１２"), 12},
        {gbk(u"－３．５"), -3.5},               // full-width minus, digits, full stop
        {gbk(u"　７"), 7},                      // ideographic space before the number
        {gbk(u"１ｅ２"), 100},
        {"1\xA3", 1},                          // a lone lead byte ends the text
        {"\xA3", 0},
        {gbk(u"陶12"), 0},                      // other characters stay as they are
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(textToNumber(text), value);
}

// Overflow gives infinity with the text's sign, and underflow gives 0. The exponent in the last
// two cases is beyond 64-bit range. Even so, 1 must still give infinity, and a zero mantissa must
// give 0, not NaN from 0 times infinity.
TEST(TextToNumber, OutOfRangeGivesInfinityOrZero)
{
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(textToNumber("1e400"), infinity);
    EXPECT_EQ(textToNumber("-1e400"), -infinity);
    EXPECT_EQ(textToNumber(std::string(400, '9')), infinity);
    EXPECT_EQ(textToNumber("1e-400"), 0);
    EXPECT_EQ(textToNumber("0." + std::string(400, '0') + "1"), 0);
    EXPECT_EQ(textToNumber("1e99999999999999999999"), infinity);
    EXPECT_EQ(textToNumber("0e99999999999999999999"), 0);
}

// Unlike textToNumber, the integer reader stops at the first non-digit, so "12.7" truncates toward
// zero to 12 and "1e3" gives 1. Values past the int32 range clamp to its ends. The minimum is
// written -2147483647 - 1 because the literal 2147483648 does not fit in int.
TEST(TextToInteger, SignAndLeadingDigits)
{
    const std::pair<std::string, int32_t> cases[] = {
        {"12", 12}, {"12.7", 12}, {"-12.7", -12}, {"abc", 0}, {"", 0}, {"-7x", -7},
        {"+5", 5}, {" 42", 42}, {"-", 0}, {"1e3", 1}, {gbk(u"１２３"), 123},
        {gbk(u"　－８"), -8}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", 2147483647}, {"-99999999999999999999", -2147483647 - 1},
        {"9\xA3", 9},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(textToInteger(text), value) << '"' << text << '"';
}

// Midnight writes the date alone. Any other time writes the hour, then minutes when minutes or
// seconds are set, then seconds only when set, with zeros filled in between (0:0:5). In the last
// case 0.9999999 of a day is 86399.99136 seconds, which rounds to a whole 86400 and carries into
// the next date with no time left.
TEST(DateTimeToText, WritesTheTimeUpToItsLastPartThatIsNotZero)
{
    const std::pair<double, const char16_t*> cases[] = {
        {oleDate(k2018_08_10, 15, 32, 47), u"2018年8月10日15时32分47秒"},
        {oleDate(k2018_08_10, 15, 32, 0), u"2018年8月10日15时32分"},
        {oleDate(k2018_08_10, 15, 0, 0), u"2018年8月10日15时"},
        {oleDate(k2018_08_10), u"2018年8月10日"},
        {oleDate(k2018_08_10, 0, 0, 5), u"2018年8月10日0时0分5秒"},
        {oleDate(k2018_08_10, 0, 7, 0), u"2018年8月10日0时7分"},
        {oleDate(k2018_08_10, 23, 59, 59), u"2018年8月10日23时59分59秒"},
        {0, u"1899年12月30日"},
        {-1.25, u"1899年12月29日6时"},      // days count back, the time still forward
        {36585, u"2000年2月29日"},
        {61, u"1900年3月1日"},
        {oleDate(k2018_08_10) + 0.9999999, u"2018年8月11日"},  // rounds to the next day
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(dateTimeToText(value), gbk(text)) << value;
}

// A value below day -657434 (100-01-01) or above day 2958465 (9999-12-31) is replaced by that day,
// so any time it carried is lost. Infinities clamp the same way, and NaN is written as day 0.
TEST(DateTimeToText, ClampsToThePrintableRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, const char16_t*> cases[] = {
        {-657434, u"100年1月1日"},
        {-700000, u"100年1月1日"},
        {-657434.5, u"100年1月1日"},
        {2958465, u"9999年12月31日"},
        {2958465.5, u"9999年12月31日"},       // 9999-12-31 12:00 loses its time
        {1e300, u"9999年12月31日"},
        {infinity, u"9999年12月31日"},
        {-infinity, u"100年1月1日"},
        {nan, u"1899年12月30日"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(dateTimeToText(value), gbk(text)) << value;
}

// Every form the data sheet editor reads, the range limits, and texts that do not fit.
TEST(TextToDateTime, ReadsTheEditorsDateForms)
{
    constexpr double unreadable = -657434.0; // 100-01-01 00:00:00
    // Separators may mix freely, and packed digits such as 2018081012 read as a date followed by
    // an hour. Each day and time part is checked against the Gregorian calendar and against 0-23
    // and 0-59. Year 99 is below the lowest date and fails like year 10000.
    const std::pair<const char16_t*, double> cases[] = {
        {u"2018年8月10日", oleDate(k2018_08_10)},
        {u"2018-8-10", oleDate(k2018_08_10)},
        {u"2018.8.10", oleDate(k2018_08_10)},
        {u"2018:8:10", oleDate(k2018_08_10)},
        {u"2018/08/10 12:30", oleDate(k2018_08_10, 12, 30)},
        {u"20180810", oleDate(k2018_08_10)},
        {u"2018081012", oleDate(k2018_08_10, 12)},
        {u"2018年8月10日12时30分25秒", oleDate(k2018_08_10, 12, 30, 25)},
        {u"2018年8月10日12时30分25", oleDate(k2018_08_10, 12, 30, 25)},
        {u"2018年8月10日12时", oleDate(k2018_08_10, 12)},
        {u"2018-8-10 12:30:25", oleDate(k2018_08_10, 12, 30, 25)},
        {u"2018-8-10 1:2:3秒", oleDate(k2018_08_10, 1, 2, 3)},
        {u"2018年8/10", oleDate(k2018_08_10)},                  // any separator in any place
        {u"２０１８年８月１０日", oleDate(k2018_08_10)},             // full-width digits
        {u"２０１８－８－１０　１２：３０", oleDate(k2018_08_10, 12, 30)}, // full-width "-", ":" and space
        {u"1899年12月30日", 0.0},
        {u"1899-12-29 06:00", -1.25},                           // time counts up before 1899-12-30
        {u"100-1-1", unreadable},                               // the lowest date is also the failure value
        {u"100-1-1 0:0:1", -657434.0 - 1.0 / 86400},
        {u"99-12-31", unreadable},
        {u"9999-12-31 23:59:59", 2958465.0 + 86399.0 / 86400},
        {u"10000-1-1", unreadable},                             // year of four digits at most
        {u"2020-2-29", oleDate(43890)},
        {u"2019-2-29", unreadable},
        {u"1900-2-29", unreadable},                             // Gregorian: 1900 was a common year
        {u"2000-2-29", oleDate(36585)},
        {u"2018-4-31", unreadable},
        {u"2018-13-1", unreadable},
        {u"2018-0-1", unreadable},
        {u"2018-8-0", unreadable},
        {u"2018-8-10 24:00", unreadable},
        {u"2018-8-10 23:60", unreadable},
        {u"2018-8-10 23:59:60", unreadable},
        {u"2018-8-10 12:30abc", unreadable},                    // trailing junk
        {u"2018-8-10x", unreadable},
        {u"2018年8月10日 12时", unreadable},                     // one separator between parts
        {u"2018-8-10 12:30秒", unreadable},                      // 秒 only after a second
        {u"2018-8-10 12:30:25:", unreadable},
        {u"2018-8", unreadable},                                // the day is required
        {u"2018", unreadable},
        {u" 2018-8-10", unreadable},
        {u"", unreadable},
        {u"abc", unreadable},
    };
    // EXPECT_NEAR with 1e-9 allows only rounding error, since one second is 1/86400, about 1.16e-5
    // of a day.
    for (const auto& [text, value] : cases)
        EXPECT_NEAR(textToDateTime(gbk(text)), value, 1e-9) << QString::fromUtf16(text).toStdString();
    // Read back through the date text, as the editor shows a stored date.
    EXPECT_EQ(dateTimeToText(textToDateTime(gbk(u"2018/08/10 12:30"))), gbk(u"2018年8月10日12时30分"));
    // An empty text fails, and the failure value reads back as the lowest printable date.
    EXPECT_EQ(dateTimeToText(textToDateTime("")), gbk(u"100年1月1日"));
}

TEST(RoundNumber, HalvesGoAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        double rounded;
    };
    // Halves go away from zero even where the stored binary value lies just below the half: 1.005
    // is stored as about 1.00499999999999989 yet must give 1.01. 500/1024 is 0.48828125, which
    // gives 0.49. A negative count, as in 3.7 to -1, rounds to a whole number, giving 4 rather
    // than rounding to tens.
    const Case cases[] = {
        {0, 2, 0}, {500.0 / 1024, 2, 0.49}, {1.005, 2, 1.01}, {-2.5, 0, -3}, {2.5, 0, 3},
        {2.4999, 0, 2}, {-1.005, 2, -1.01}, {0.125, 2, 0.13}, {1234.5678, 1, 1234.6},
        {1.23456, 3, 1.235}, {-0.004, 2, 0}, {7, 0, 7}, {1e20, 2, 1e20}, {3.7, -1, 4},
    };
    // EXPECT_DOUBLE_EQ allows four units in the last place and counts -0.0 equal to 0, so -0.004
    // may round to either zero.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(roundNumber(c.value, c.decimals), c.rounded)
            << c.value << " to " << c.decimals;
    // The rounded value must print as exactly "0.49", as a rounded figure is shown as text.
    EXPECT_EQ(numberToText(roundNumber(500.0 / 1024, 2)), "0.49");
    // NaN passes through unchanged, and a count of 400 decimals, more than a double can be scaled
    // by, returns 1.5 unchanged.
    EXPECT_TRUE(std::isnan(roundNumber(std::numeric_limits<double>::quiet_NaN(), 2)));
    EXPECT_EQ(roundNumber(1.5, 400), 1.5);
}

// The user's locale must not change the decimal point in either direction.
TEST(TextConversions, IgnoreTheProcessLocale)
{
    // Linux's names, then Windows' (its C runtime's) for the same locales.
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8", "German_Germany.1252", "French_France.1252"};
    // The name setlocale returns may be overwritten by the next call, so it is copied before the
    // loop changes the locale.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    bool switched = false;
    // Locale names differ by platform, so each one is tried until one both exists and really uses
    // a decimal comma.
    for (const char* locale : locales)
        if (std::setlocale(LC_NUMERIC, locale) && *localeconv()->decimal_point == ',') {
            switched = true;
            break;
        }
    ASSERT_TRUE(switched) << "no locale with a decimal comma is installed (Debian locales-all)";
    // Both directions must keep the point while LC_NUMERIC uses a comma.
    EXPECT_EQ(numberToText(3.5), "3.5");
    EXPECT_EQ(textToNumber("3.5"), 3.5);
    // Restores the saved locale so later tests in the process run under it.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
