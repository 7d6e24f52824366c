// Cell conversions for the kinds the sample files do not hold (single, GUID, large
// decimals, negative currency) and the cells the typed writes make.
#include "db/FieldValue.h"

#include <cmath>
#include <gtest/gtest.h>

using jet::ColumnType;
using jet::Value;

namespace {

// Builds a decimal from a sign, a 64-bit magnitude in low and a scale, so its value is the
// magnitude divided by ten to the scale: decimal(true, 125, 1) is -12.5. Precision is fixed at 28,
// and the Numeric write check changes it afterwards.
jet::Decimal decimal(bool negative, uint64_t magnitude, uint8_t scale)
{
    jet::Decimal d;
    d.negative = negative;
    d.low = magnitude;
    d.precision = 28;
    d.scale = scale;
    return d;
}

// Builds a column that holds only its type and, for Numeric, the precision and scale that
// numberCell must fit a number into.
jet::Column column(ColumnType type, uint8_t precision = 0, uint8_t scale = 0)
{
    jet::Column c;
    c.type = type;
    c.precision = precision;
    c.scale = scale;
    return c;
}

} // namespace

// Singles show four decimals, while doubles and decimals show eight, rounded: 1234567895 at scale
// 10 shows as -0.12345679, and 999999999 at scale 9 rounds up to 1.00000000. Currency shows two to
// four decimals (35000 is 3.50, 12345 is 1.2345), and INT64_MIN must print without overflow.
TEST(FieldValue, TextOfEachKind)
{
    const struct {
        Value value;
        const char* text;
    } cases[] = {
        {Value(), ""},
        {Value(std::u16string()), ""},
        {Value(uint8_t{255}), "255"},
        {Value(int16_t{-32768}), "-32768"},
        {Value(int32_t{-7}), "-7"},
        {Value(1.5f), "1.5000"},
        {Value(-0.00004f), "-0.0000"},
        {Value(1.0 / 3), "0.33333333"},
        {Value(-2.5), "-2.50000000"},
        {Value(1e20), "100000000000000000000.00000000"},
        {Value(decimal(false, 123456789012345678, 0)), "123456789012345678.00000000"},
        {Value(decimal(true, 1234567895, 10)), "-0.12345679"},
        {Value(decimal(false, 999999999, 9)), "1.00000000"},
        {Value(decimal(false, 5, 2)), "0.05000000"},
        {Value(jet::Currency{35000}), "3.50"},
        {Value(jet::Currency{12345}), "1.2345"},
        {Value(jet::Currency{-500}), "-0.05"},
        {Value(jet::Currency{0}), "0.00"},
        {Value(jet::Currency{INT64_MIN}), "-922337203685477.5808"},
        {Value(jet::DateTime{0}), "1899-12-30 00:00:00"},
        {Value(jet::DateTime{43322.5}), "2018-08-10 12:00:00"},
        {Value(true), "TRUE"},
        {Value(false), "FALSE"},
        {Value(std::u16string(u"陶林社")), "\xCC\xD5\xC1\xD6\xC9\xE7"},
        {Value(jet::Bytes{1, 2, 3}), "[BLOB]"},
        {Value(jet::Guid{}), "UN_KNOW"},
    };
    // The variant index tells which alternative of Value a failing row held.
    for (const auto& c : cases)
        EXPECT_EQ(db::fieldText(c.value), c.text) << "variant index " << c.value.index();
}

// fieldNumber takes only currency, decimal, single and double, and gives nothing for integers or
// an empty cell. fieldInteger refuses a double even when it is whole. fieldBoolean rounds numbers
// with halves going to even, so 0.5 is false while 1.5 and currency 0.6 are true. It trims text
// before reading it as a number, and gives nothing for words, blobs, empty cells or numbers past
// 32 bits.
TEST(FieldValue, NumberIntegerAndBooleanOfCells)
{
    EXPECT_EQ(db::fieldNumber(Value(jet::Currency{-12345})), -1.2345);
    EXPECT_EQ(db::fieldNumber(Value(decimal(true, 125, 1))), -12.5);
    EXPECT_EQ(db::fieldNumber(Value(2.5f)), 2.5);
    EXPECT_FALSE(db::fieldNumber(Value(int32_t{2})));
    EXPECT_FALSE(db::fieldNumber(Value()));
    EXPECT_EQ(db::fieldInteger(Value(uint8_t{200})), 200);
    EXPECT_FALSE(db::fieldInteger(Value(2.0)));

    const struct {
        Value value;
        std::optional<bool> boolean;
    } cases[] = {
        {Value(), std::nullopt},
        {Value(true), true},
        {Value(int16_t{-1}), true},
        {Value(0.4), false},
        {Value(0.5), false}, // halves round to even
        {Value(1.5), true},
        {Value(jet::Currency{6000}), true},
        {Value(jet::DateTime{0.2}), false},
        {Value(std::u16string(u" 12 ")), true},
        {Value(std::u16string(u"0")), false},
        {Value(std::u16string(u"yes")), std::nullopt},
        {Value(1e12), std::nullopt}, // beyond a 32-bit integer
        {Value(jet::Bytes{1}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::fieldBoolean(c.value), c.boolean) << db::fieldText(c.value);
}

// Each writer checks both the column kind and the range. Byte takes 0 to 255 and Integer takes 16
// bits. Currency rounds to four places, so 3.14159 becomes 31416. Numeric rounds to the column's
// scale and takes its precision: -12.3449 at scale 2 is -1234 hundredths. 100.0 needs five digits,
// so precision 4 refuses it. NaN is refused. booleanCell writes 1 or 0 in the column's own numeric
// kind and refuses text.
TEST(FieldValue, CellsTheWritesMake)
{
    EXPECT_EQ(db::integerCell(column(ColumnType::Byte), 255), Value(uint8_t{255}));
    EXPECT_FALSE(db::integerCell(column(ColumnType::Byte), 256));
    EXPECT_FALSE(db::integerCell(column(ColumnType::Byte), -1));
    EXPECT_EQ(db::integerCell(column(ColumnType::Integer), -32768), Value(int16_t{-32768}));
    EXPECT_FALSE(db::integerCell(column(ColumnType::Integer), 32768));
    EXPECT_EQ(db::integerCell(column(ColumnType::Long), 7), Value(int32_t{7}));
    EXPECT_FALSE(db::integerCell(column(ColumnType::Double), 7)) << "an integer goes only into integer fields";

    EXPECT_EQ(db::numberCell(column(ColumnType::Double), 0.1), Value(0.1));
    EXPECT_EQ(db::numberCell(column(ColumnType::Single), 0.5), Value(0.5f));
    EXPECT_FALSE(db::numberCell(column(ColumnType::Single), 1e300));
    EXPECT_EQ(db::numberCell(column(ColumnType::Currency), 3.14159), Value(jet::Currency{31416}));
    EXPECT_FALSE(db::numberCell(column(ColumnType::Currency), 1e16));
    jet::Decimal d = decimal(true, 1234, 2);
    d.precision = 18;
    EXPECT_EQ(db::numberCell(column(ColumnType::Numeric, 18, 2), -12.3449), Value(d)) << "to the column's scale";
    EXPECT_FALSE(db::numberCell(column(ColumnType::Numeric, 4, 2), 100.0)) << "beyond the precision";
    EXPECT_FALSE(db::numberCell(column(ColumnType::Double), std::nan("")));
    EXPECT_FALSE(db::numberCell(column(ColumnType::Long), 1.0)) << "a number goes only into number fields";

    EXPECT_EQ(db::booleanCell(column(ColumnType::Boolean), true), Value(true));
    EXPECT_EQ(db::booleanCell(column(ColumnType::Integer), true), Value(int16_t{1}));
    EXPECT_EQ(db::booleanCell(column(ColumnType::Double), false), Value(0.0));
    EXPECT_FALSE(db::booleanCell(column(ColumnType::Text), true));
}
