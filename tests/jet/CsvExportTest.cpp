// The text forms taolin-db export writes, one row per value kind.
#include "CsvExport.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs one kind of value with the exact cell csvCell writes for it. Text is always
// quoted, with inner quotes doubled. Null gives an empty cell. Currency is scaled down by 10000,
// so 35000 gives 3.5 and -1 gives -0.0001. DateTime counts days from 1899-12-30, so -1.25 falls on
// the day before, at 06:00.
TEST(CsvExport, CellForms)
{
    struct Case {
        jet::Value value;
        std::string cell;
    };
    // Decimal cases print the stored integer at its scale, so 1250 at scale 2 gives -12.50; the
    // last case sets all 96 bits, 2^96 − 1.
    const Case cases[] = {
        {std::monostate{}, ""},
        {std::u16string(), "\"\""},
        {std::u16string(u"a \"b\", c\r\nd"), "\"a \"\"b\"\", c\r\nd\""},
        {std::u16string(u"陶林社"), "\"陶林社\""},
        {true, "1"},
        {false, "0"},
        {uint8_t(255), "255"},
        {int16_t(-32768), "-32768"},
        {int32_t(-2147483647 - 1), "-2147483648"},
        {jet::Currency{35000}, "3.5"},
        {jet::Currency{-1}, "-0.0001"},
        {jet::Currency{0}, "0"},
        {0.1, "0.1"},
        {1e300, "1e+300"},
        {0.1f, "0.1"},
        {jet::DateTime{0}, "1899-12-30 00:00:00"},
        {jet::DateTime{-1.25}, "1899-12-29 06:00:00"},      // the fraction is a time of day
        {jet::DateTime{38143.99999999}, "2004-06-06 00:00:00"}, // rounds into the next day
        {jet::DateTime{2958465.5}, "9999-12-31 12:00:00"},
        {jet::Bytes{0x00, 0xAB, 0x10}, "00AB10"},
        {jet::Decimal{true, 0, 1250, 18, 2}, "-12.50"},
        {jet::Decimal{false, 0, 5, 18, 3}, "0.005"},
        {jet::Decimal{true, 0, 0, 18, 0}, "0"},
        {jet::Decimal{false, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 28, 0}, "79228162514264337593543950335"},
        {jet::Guid{{0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8}},
         "{12345678-9ABC-DEF0-0102-030405060708}"},
    };
    // EXPECT_EQ does not stop the loop, so every case is reported even after one fails.
    for (const Case& c : cases)
        EXPECT_EQ(taolin_db::csvCell(c.value), c.cell);
}

} // namespace
