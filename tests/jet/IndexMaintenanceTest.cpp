// Indexes kept in step with row writes, on copies of Access-made files and on files made
// from a schema: after the changes the consistency check (tree shape, leaf links, key
// order, usage maps, entries against the rows) passes, mdb-export lists the same rows,
// and refused writes leave the file byte for byte as it was.
#include "jet/Check.h"
#include "jet/IndexFixtures.h"
#include "jet/IndexPage.h"
#include "jet/PageFile.h"
#include "jet/SchemaParser.h"
#include "jet/TableWriter.h"
#include "jet/Text.h"
#include "jet/WriterFixture.h"
#include "support/SortOrderEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace jet;
using writertest::FixtureCopy;

namespace {

// Consistent, and every index entry compared with its row.
void expectConsistent(const std::filesystem::path& file)
{
    Result<CheckReport> report = checkDatabase(file, u"");
    ASSERT_TRUE(report) << report.error();
    std::string findings;
    for (const std::string& f : report->findings)
        findings += f + "\n";
    EXPECT_TRUE(report->consistent()) << findings;
    for (const std::string& n : report->notes)
        EXPECT_EQ(n.find("not compared"), std::string::npos) << n;
}

// The write must fail with `why` in its message and leave every byte of the file alone.
template <class Write>
void expectRefused(const std::filesystem::path& file, const std::string& why, Write write)
{
    const std::string before = testsupport::readFile(file);
    const auto result = write();
    ASSERT_FALSE(result) << "the write was not refused";
    EXPECT_NE(result.error().find(why), std::string::npos) << result.error();
    EXPECT_EQ(testsupport::readFile(file), before) << "a refused write changed the file";
}

// One column of every row, as text, sorted: through our reader and through mdb-export.
std::vector<std::string> ourColumn(const Database& db, std::u16string_view table, std::u16string_view column)
{
    const int at = db.table(table)->columnIndex(column);
    std::vector<std::string> cells;
    for (const Row& r : writertest::rowsOf(db, table))
        cells.push_back(writertest::textOf(r.values.at(size_t(at))).value_or(""));
    std::sort(cells.begin(), cells.end());
    return cells;
}

void expectExportAgrees(const FixtureCopy& file, const std::string& table, const std::string& column)
{
    std::vector<std::string> theirs;
    for (const auto& row : jet::testing::exportColumns(file.path().string(), table, {column}))
        theirs.push_back(row.at(0));
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(theirs, ourColumn(file.open(), fromUtf8(table), fromUtf8(column))) << "mdb-export " << table;
}

RowPointer locationOf(const Database& db, std::u16string_view table, std::u16string_view column, const Value& value)
{
    const int at = db.table(table)->columnIndex(column);
    for (const Row& r : writertest::rowsOf(db, table))
        if (r.values.at(size_t(at)) == value)
            return r.location;
    ADD_FAILURE() << "no row with that value";
    return {};
}

uint32_t uniqueKeyCount(const Database& db, std::u16string_view table, size_t realIndex)
{
    return db.table(table)->realIndexes.at(realIndex).uniqueKeyCount;
}

// Levels from the root down the leftmost children: 1 = the root is a leaf.
int treeDepth(const Database& db, uint32_t root)
{
    int depth = 1;
    IndexPage page;
    for (uint32_t p = root; decodeIndexPage(db.pages().readPage(p), page) && !page.leaf; ++depth)
        p = page.entries.front().childPage;
    return depth;
}

} // namespace

// Table1 has a primary key and two foreign-key indexes; Table2 shares one real index
// between its primary key and the other side of a relationship.
TEST(IndexMaintenance, AccessIndexesFollowInsertsUpdatesAndDeletes)
{
    const char* fixture = "jackcess-indexTestV2003.mdb";
    REQUIRE_FIXTURE(fixture);
    FixtureCopy file(fixture);
    Database db = file.open();
    // id, otherfk1 (-> Table2.id 0..2), otherfk2 (-> Table3.id 10..13), data, otherfk3
    auto row = [](int id, int fk1, int fk2, const std::u16string& data) {
        return std::vector<Value>{int32_t(id), int32_t(fk1), int32_t(fk2), data, int32_t(0)};
    };
    std::vector<RowPointer> added;
    for (int id = 39; id >= 4; --id)
    {
        auto at = insertRow(db, u"Table1", row(id, id % 3, 10 + id % 4, u"baz" + fromUtf8(std::to_string(id))));
        ASSERT_TRUE(at) << at.error();
        added.push_back(at.value());
    }
    ASSERT_TRUE(insertRow(db, u"Table2", {int32_t(-5), std::u16string(u"foo-5")}));
    expectConsistent(file.path());

    ASSERT_TRUE(updateRow(db, u"Table1", added[0], row(400, 0, 10, u"new key everywhere")));
    ASSERT_TRUE(updateRow(db, u"Table1", added[1], row(38, 2, 12, u"same keys, other text")));
    ASSERT_TRUE(deleteRow(db, u"Table1", locationOf(db, u"Table1", u"id", int32_t(1))));
    ASSERT_TRUE(deleteRow(db, u"Table1", added[5]));
    expectConsistent(file.path());
    expectExportAgrees(file, "Table1", "id");
    expectExportAgrees(file, "Table2", "id");

    expectRefused(file.path(), "unique index PrimaryKey", [&] { return insertRow(db, u"Table1", row(400, 1, 11, u"x")); });
    expectRefused(file.path(), "unique index PrimaryKey", [&] { return updateRow(db, u"Table1", added[2], row(0, 1, 11, u"x")); });
    expectRefused(file.path(), "unique index", [&] { return insertRow(db, u"Table2", {int32_t(1), std::u16string(u"x")}); });
    expectRefused(file.path(), "empty value", [&] { return insertRow(db, u"Table2", {Value(), std::u16string(u"x")}); });

    const uint32_t pkKeys = uniqueKeyCount(db, u"Table1", 0);
    ASSERT_EQ(deleteAllRows(db, u"Table1").value(), 38u);
    expectConsistent(file.path());
    expectExportAgrees(file, "Table1", "id");
    EXPECT_LT(uniqueKeyCount(db, u"Table1", 0), pkKeys);
}

// Access's own keys (Cyrillic, Greek, CJK with kana) sit beside ours in one tree.
TEST(IndexMaintenance, TextOfEveryScriptGoesIntoAnAccessIndex)
{
    const char* fixture = "jackcess-testUnicodeCompV2003.mdb";
    REQUIRE_FIXTURE(fixture);
    FixtureCopy file(fixture);
    Database db = file.open();
    for (const char16_t* text : {u"Grüße aus Köln, O'Brien & Jean-Luc", u"ÄÖÜ àéî ÿ", u"Мир", u"漢字", u"Latin then 字",
                                 u"陶林社会员 张伟", u"ひらがな カタカナ ｶﾀｶﾅ", u"한국어", u"ＡＢＣ１２３", u"𠀀𠀁 surrogates",
                                 u"αβγ — ‐"})
        ASSERT_TRUE(insertRow(db, u"Table", {Value(), std::u16string(text)}));
    expectConsistent(file.path());

    // Access's rows are found by their keys, changed and removed.
    const RowPointer cyrillic = locationOf(db, u"Table", u"Unicode", std::u16string(u"Мир"));
    ASSERT_TRUE(updateRow(db, u"Table", cyrillic, {Value(), std::u16string(u"会员")}));
    ASSERT_TRUE(updateRow(db, u"Table", locationOf(db, u"Table", u"ID", int32_t(1)), {Value(), std::u16string(u"Мир!")}));
    ASSERT_TRUE(deleteRow(db, u"Table", locationOf(db, u"Table", u"ID", int32_t(5))));
    expectConsistent(file.path());
    ASSERT_TRUE(deleteAllRows(db, u"Table"));
    expectConsistent(file.path());
}

// A table whose text index is collated in another order (a database made on a Chinese
// Windows): read as before, never written, and the message says which order it is.
TEST(IndexMaintenance, AnIndexInAnotherSortOrderIsReadButNotChanged)
{
    const char* fixture = "jackcess-testUnicodeCompV2003.mdb";
    REQUIRE_FIXTURE(fixture);
    for (const uint32_t lcid : {0x0804u, 0x20804u}) { // Chinese Pronunciation, Chinese Stroke Count
        SCOPED_TRACE(lcid);
        FixtureCopy file(fixture);
        ASSERT_EQ(testsupport::setColumnSortOrder(file.path(), u"Table", u"Unicode", lcid), "");
        Database db = file.open();
        EXPECT_EQ(writertest::rowsOf(db, u"Table").size(), 8u);
        const std::string order = "sort order LCID " + std::to_string(lcid);
        const RowPointer first = locationOf(db, u"Table", u"ID", int32_t(1));
        expectRefused(file.path(), order, [&] { return insertRow(db, u"Table", {Value(), std::u16string(u"abc")}); });
        expectRefused(file.path(), "can be read but not changed",
                      [&] { return updateRow(db, u"Table", first, {Value(), std::u16string(u"abc")}); });
        expectRefused(file.path(), order, [&] { return deleteRow(db, u"Table", first); });
        expectRefused(file.path(), order, [&] { return deleteAllRows(db, u"Table"); });

        // The check reads the tree but cannot compute such keys: a note, not a finding.
        Result<CheckReport> report = checkDatabase(file.path(), u"");
        ASSERT_TRUE(report) << report.error();
        EXPECT_TRUE(report->consistent());
        ASSERT_EQ(report->notes.size(), 1u);
        EXPECT_NE(report->notes[0].find("not compared"), std::string::npos) << report->notes[0];
    }
}

TEST(IndexMaintenance, WideAccessTableWithTextAndNumberIndexes)
{
    const char* fixture = "jackcess-test2V2003.mdb";
    REQUIRE_FIXTURE(fixture);
    FixtureCopy file(fixture);
    Database db = file.open();
    const TableDef t = db.table(u"MSP_PROJECTS").value();
    const size_t id = size_t(t.columnIndex(u"PROJ_ID"));
    const size_t name = size_t(t.columnIndex(u"PROJ_NAME"));
    std::vector<Value> values = writertest::rowsOf(db, u"MSP_PROJECTS").at(0).values;
    std::vector<RowPointer> added;
    for (int i = 2; i < 60; ++i) {
        values[id] = int32_t(100 + i * 7 % 61);
        values[name] = u"Project " + fromUtf8(std::to_string(i % 9)) + u"." + fromUtf8(std::to_string(i));
        auto at = insertRow(db, u"MSP_PROJECTS", values);
        ASSERT_TRUE(at) << at.error();
        added.push_back(at.value());
    }
    expectRefused(file.path(), "unique index I_MSP_PROJECTS", [&] { return insertRow(db, u"MSP_PROJECTS", values); });
    values[id] = int32_t(1000);
    values[name] = std::u16string(u"Renamed");
    auto updated = updateRow(db, u"MSP_PROJECTS", added[3], values);
    ASSERT_TRUE(updated) << updated.error();
    auto deleted = deleteRow(db, u"MSP_PROJECTS", added[10]);
    ASSERT_TRUE(deleted) << deleted.error();
    expectConsistent(file.path());
    expectExportAgrees(file, "MSP_PROJECTS", "PROJ_ID");
    ASSERT_TRUE(deleteAllRows(db, u"MSP_PROJECTS"));
    expectConsistent(file.path());
}

// Enough rows for leaves to split, nodes to split and the tree to grow to three levels,
// inserted out of order; then most of them deleted again, so pages empty and leave.
TEST(IndexMaintenance, CreatedFileTreesGrowAndShrinkThroughSplits)
{
    testsupport::TempDir dir;
    const std::filesystem::path path = dir.path() / "people.mdb";
    auto schema = parseSchema(R"(
        CREATE TABLE people (id COUNTER, name TEXT(255) NOT NULL, born DATETIME, score DOUBLE,
                             code SHORT, grade BYTE, pay CURRENCY, active BIT, ratio SINGLE,
                             PRIMARY KEY (id));
        CREATE INDEX by_name ON people (name);
        CREATE INDEX by_name_desc ON people (name DESC);
        CREATE INDEX by_born ON people (born DESC, score);
        CREATE UNIQUE INDEX by_code ON people (code DESC, grade);
        CREATE INDEX by_pay ON people (pay DESC, active, ratio);
    )");
    ASSERT_TRUE(schema) << schema.error();
    NewDatabase newDatabase;
    newDatabase.tables.push_back({schema.value().front(), {}, 0});
    ASSERT_TRUE(writeDatabaseFile(path, newDatabase));
    auto opened = Database::open(path, u"");
    ASSERT_TRUE(opened) << opened.error();
    Database& db = opened.value();

    auto person = [](uint32_t n) {
        const std::u16string name = u"Member " + fromUtf8(std::to_string(n * 7919 % 10007)) + u" " +
                                    std::u16string(120 + n % 50, char16_t(u'a' + n % 26));
        return std::vector<Value>{Value(), name, DateTime{30000.0 + double(n % 400) + 0.25}, double(n % 13) - 6.5,
                                  int16_t(int(n) - 16000), uint8_t(n % 7), Currency{int64_t(n % 50) * -12345},
                                  n % 3 == 0, float(n) / 8};
    };
    std::vector<RowPointer> rows;
    const uint32_t count = 600;
    for (uint32_t n = 0; n < count; ++n) {
        auto at = insertRow(db, u"people", person(n * 137 % count));
        ASSERT_TRUE(at) << at.error();
        rows.push_back(at.value());
    }
    expectConsistent(path);
    const TableDef t = db.table(u"people").value();
    EXPECT_GE(treeDepth(db, t.realIndexes.at(1).rootPage), 3) << "by_name should have grown two node levels";
    EXPECT_EQ(t.realIndexes.at(0).uniqueKeyCount, count);

    expectRefused(path, "unique index by_code", [&] { return insertRow(db, u"people", person(17)); });
    expectRefused(path, "unique index PrimaryKey", [&] {
        std::vector<Value> v = person(count + 1);
        v[0] = int32_t(5);
        return insertRow(db, u"people", v);
    });

    for (uint32_t n = 0; n < count; ++n) {
        if (n % 4 != 0) {
            ASSERT_TRUE(deleteRow(db, u"people", rows[(n * 173) % count]));
        }
    }
    for (uint32_t n = 0; n < count; n += 40) {
        std::vector<Value> v = person(count + n);
        auto done = updateRow(db, u"people", rows[n], v);
        ASSERT_TRUE(done) << done.error();
    }
    expectConsistent(path);
    EXPECT_EQ(db.table(u"people")->realIndexes.at(0).uniqueKeyCount, count / 4);

    auto cleared = deleteAllRows(db, u"people");
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_EQ(cleared.value(), count / 4);
    expectConsistent(path);
    const TableDef emptied = db.table(u"people").value();
    for (const RealIndex& index : emptied.realIndexes) {
        IndexPage root;
        ASSERT_TRUE(decodeIndexPage(db.pages().readPage(index.rootPage), root));
        EXPECT_TRUE(root.leaf && root.entries.empty());
        EXPECT_EQ(index.uniqueKeyCount, 0u);
    }
}
