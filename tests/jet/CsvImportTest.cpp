// The values taolin-db import reads from CSV cells, at the ends of each column's range.
#include "CsvImport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Builds a bare column named c of the given type, the only part these cases vary.
jet::Column column(jet::ColumnType type)
{
    jet::Column c;
    c.name = u"c";
    c.type = type;
    return c;
}

// Found by fuzzing: the last ten-thousandths of the currency range overflowed.
TEST(CsvImport, CurrencyAndDateCellsAtTheEndsOfTheirRange)
{
    using jet::ColumnType;
    // The Currency bounds are the int64 limits scaled by 10000: 9223372036854775807 becomes
    // 922337203685477.5807. One ten-thousandth more is refused, and so is a whole-number cell
    // equal to the int64 minimum. For DateTime, 1999-01-01 is day 36161 and 23:59:59 adds
    // 86399/86400 of a day; a negative hour, minute or second is refused.
    struct Case {
        ColumnType type;
        const char* cell;
        std::optional<jet::Value> value; // nothing: refused
    } const cases[] = {
        {ColumnType::Currency, "922337203685477.5807", jet::Value{jet::Currency{std::numeric_limits<int64_t>::max()}}},
        {ColumnType::Currency, "-922337203685477.5808", jet::Value{jet::Currency{std::numeric_limits<int64_t>::min()}}},
        {ColumnType::Currency, "922337203685477.5808", std::nullopt},
        {ColumnType::Currency, "-922337203685477.5832", std::nullopt},
        {ColumnType::Currency, "-9223372036854775808", std::nullopt},
        {ColumnType::Currency, "-0.5", jet::Value{jet::Currency{-5000}}},
        {ColumnType::DateTime, "1999-01-01 23:59:59", jet::Value{jet::DateTime{36161 + 86399 / 86400.0}}},
        {ColumnType::DateTime, "1999-01-01 -1:00:00", std::nullopt},
        {ColumnType::DateTime, "1999-01-01 00:-5", std::nullopt},
        {ColumnType::DateTime, "1999-01-01 00:00:-1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const auto value = taolin_db::cellValue(column(c.type), {c.cell, false});
        // ASSERT ends the case, printing the parse error, when success differs from the
        // expectation, so value() is read only after a success.
        ASSERT_EQ(value.ok(), c.value.has_value()) << (value.ok() ? "" : value.error());
        if (c.value) {
            EXPECT_TRUE(value.value() == *c.value);
        }
    }
}

} // namespace
