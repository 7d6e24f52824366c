// The row keys every writer and the check make (IndexPlan.h). A Yes/No column has no NULL
// (its value is its null-mask bit; a missing one is stored as No), so a NULL given for it
// is keyed as No, and it never makes a key "all NULL".
#include "jet/IndexPlan.h"
#include "jet/Result.h"

#include <gtest/gtest.h>

namespace jet {
namespace {

// Column 0 is a Yes/No and column 1 is text with sort order 1033; the index column lists below
// pick them by these numbers.
TableDef flagAndName()
{
    TableDef t;
    Column flag;
    flag.name = u"flag";
    flag.type = ColumnType::Boolean;
    flag.number = 0;
    Column name;
    name.name = u"name";
    name.type = ColumnType::Text;
    name.number = 1;
    name.sortOrder = 1033;
    t.columns = {flag, name};
    return t;
}

RealIndex indexOver(std::vector<uint16_t> columns, uint8_t flags)
{
    RealIndex index;
    for (uint16_t c : columns)
        index.columns.push_back({c, true});
    // IndexJet4 is set on every index built here, whatever flags the caller passes.
    index.flags = IndexJet4 | flags;
    return index;
}

TEST(IndexPlan, ANullBooleanIsKeyedAsNoAndIsNeverANullKey)
{
    // hasKey says whether rowKey yields a key at all, and nullKey says whether that row counts as
    // an all-NULL key.
    struct Case {
        const char* what;
        std::vector<uint16_t> columns;
        uint8_t flags;
        std::vector<Value> row;
        bool hasKey;
        bool nullKey;
    };
    // Only a NULL name indexed alone is all-NULL: with IndexIgnoreNulls it gets no key, and with
    // IndexUnique it keeps a key marked null. Any index that includes the flag always gets an
    // ordinary key.
    const Case cases[] = {
        {"flag alone, NULL, ignore nulls", {0}, IndexIgnoreNulls, {Value(), Value(u"a")}, true, false},
        {"flag alone, NULL, unique", {0}, IndexUnique, {Value(), Value(u"a")}, true, false},
        {"flag and a NULL name, ignore nulls", {0, 1}, IndexIgnoreNulls, {Value(), Value()}, true, false},
        {"flag and a NULL name, unique", {0, 1}, IndexUnique, {Value(), Value()}, true, false},
        {"a NULL name alone, ignore nulls", {1}, IndexIgnoreNulls, {Value(true), Value()}, false, true},
        {"a NULL name alone, unique", {1}, IndexUnique, {Value(true), Value()}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableDef t = flagAndName();
        t.realIndexes = {indexOver(c.columns, c.flags)};
        const IndexPlan plan = planIndex(t, 0);
        const RowKey key = rowKey(plan, c.row);
        EXPECT_TRUE(key.unencodable.empty()) << key.unencodable;
        EXPECT_EQ(key.key.has_value(), c.hasKey);
        EXPECT_EQ(key.nullKey, c.nullKey);
        // For indexes that start with the flag, the same row with No in place of NULL must give
        // the same key.
        if (c.columns.front() == 0 && key.key) {
            std::vector<Value> no = c.row;
            no[0] = false;
            EXPECT_EQ(rowKey(plan, no).key, key.key) << "a NULL Yes/No is keyed as No";
        }
    }
}

TEST(IndexPlan, ARequiredIndexTakesANullBooleanButNoOtherNull)
{
    TableDef t = flagAndName();
    t.realIndexes = {indexOver({0, 1}, IndexUnique | IndexRequired)};
    const IndexPlan plan = planIndex(t, 0);
    // The result is the index position of the first missing value. A NULL flag is not missing, but
    // a NULL name at position 1 is. Without IndexRequired, nothing counts as missing.
    EXPECT_EQ(missingRequiredValue(plan, {Value(), Value(u"a")}), std::nullopt);
    EXPECT_EQ(missingRequiredValue(plan, {Value(true), Value()}), std::optional<size_t>(1));
    t.realIndexes = {indexOver({0, 1}, IndexUnique)};
    EXPECT_EQ(missingRequiredValue(planIndex(t, 0), {Value(true), Value()}), std::nullopt) << "not required";
}

TEST(IndexPlan, AnIndexOverAColumnTheTableLacksIsRefused)
{
    TableDef t = flagAndName();
    // Column 7 is past the table's two columns, so planIndex throws FormatError instead of
    // returning a plan.
    t.realIndexes = {indexOver({7}, 0)};
    EXPECT_THROW(planIndex(t, 0), FormatError);
}

} // namespace
} // namespace jet
