// The row writer on files made from nothing (FileCreator): batches land whole or not at
// all, autonumbers and Required columns, the global usage map of a file that grows far
// past the window page 1 first had, and the page limit.
#include "jet/ByteCursor.h"
#include "jet/Check.h"
#include "jet/EditablePage.h"
#include "jet/FileCreator.h"
#include "jet/PageFile.h"
#include "jet/SchemaParser.h"
#include "jet/TableWriter.h"
#include "jet/WriteTransaction.h"
#include "jet/WriterFixture.h"

#include <gtest/gtest.h>

using namespace jet;

namespace {

// A file with table t (id COUNTER, name TEXT(10) NOT NULL, note MEMO, flag BIT) holding
// one row (id 1).
class CreatedFile {
public:
    // Each instance makes its own file in its own temporary directory. A schema or write failure
    // is only recorded, so open() then fails.
    CreatedFile()
    {
        auto tables = parseSchema("CREATE TABLE t (id COUNTER, name TEXT(10) NOT NULL, note MEMO, flag BIT)");
        EXPECT_TRUE(tables) << tables.error();
        NewDatabase db;
        // The id is NULL, so the file gives the one row autonumber 1.
        db.tables.push_back(TableContent{tables->at(0), {{Value(), std::u16string(u"first"), Value(), true}}, 0});
        auto written = writeDatabaseFile(path(), db);
        EXPECT_TRUE(written) << written.error();
    }
    std::filesystem::path path() const { return dir_.path() / "created.mdb"; }
    // Each call opens a new Database on the file on disk, so the tests can re-read what was
    // committed.
    Database open() const { return Database::open(path(), u"").value(); }

private:
    testsupport::TempDir dir_;
};

// name: nullptr is NULL.
std::vector<Value> row(Value id, const char16_t* name, Value note = Value())
{
    // Four values for the four columns; the flag is always false.
    return {std::move(id), name ? Value(std::u16string(name)) : Value(), std::move(note), false};
}

std::vector<int32_t> ids(const Database& db)
{
    std::vector<int32_t> out;
    // The ids in the order rowsOf returns the rows, each taken as an int32_t.
    for (const Row& r : writertest::rowsOf(db, u"t"))
        out.push_back(std::get<int32_t>(r.values[0]));
    return out;
}

void expectConsistent(const std::filesystem::path& file)
{
    auto report = checkDatabase(file, u"");
    ASSERT_TRUE(report) << report.error();
    // Each finding is a failure of its own, so all of them are listed, not just the first.
    for (const std::string& f : report->findings)
        ADD_FAILURE() << f;
}

// Whether page 1 row 0 describes every page of the file, and its kind.
std::pair<bool, uint8_t> globalMapCoversFile(const Database& db)
{
    const PageFile& file = db.pages();
    std::vector<uint8_t> map = readRowAt(file, {1, 0});
    ByteCursor c(map.data(), map.size());
    const uint8_t kind = c.u8();
    // Kind 0 is an inline bitmap: after the kind byte and the 4-byte first page, each bit stands
    // for one page starting at page 0. For example, a 400-byte row covers 395 * 8 = 3160 pages.
    if (kind == 0) {
        const uint32_t first = c.u32();
        return {first == 0 && (map.size() - 5) * 8 >= file.pageCount(), kind};
    }
    // Kind 1 holds one 4-byte page number per bitmap page, and each such page maps (pageSize - 4)
    // * 8 pages. That is 32736 pages at 4096 bytes, so a file of up to 32736 pages needs one
    // nonzero reference.
    const uint32_t perBitmapPage = (file.pageSize() - 4) * 8;
    for (uint32_t k = 0; k <= (file.pageCount() - 1) / perBitmapPage; ++k)
        if (c.u32() == 0)
            return {false, kind};
    // c.ok() is false if the references ran past the end of the row.
    return {c.ok(), kind};
}

} // namespace

TEST(BatchInsert, AddsEveryRowWithAutonumbersOrNoneNamingTheRefusedRow)
{
    CreatedFile file;
    Database db = file.open();
    // NULL ids take the next autonumber (2). The explicit 10 is kept, and the next NULL follows
    // the highest value, giving 11.
    auto added = insertRows(db, u"t", {row(Value(), u"a"), row(int32_t(10), u"b"), row(Value(), u"c", std::u16string(u"memo"))});
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added.value(), 3u);
    // Three rows were added to the one already there.
    EXPECT_EQ(ids(db), (std::vector<int32_t>{1, 2, 10, 11}));

    struct Case {
        std::vector<std::vector<Value>> rows;
        size_t refused;
        const char* error;
    };
    // Each case gives its rows, the zero-based index of the refused row and the start of the
    // expected error. "eleven char" is 11 characters against TEXT(10), and the last case puts text
    // in the COUNTER column.
    const std::vector<Case> cases = {
        {{row(Value(), u"ok"), row(Value(), u"ok"), row(Value(), nullptr)}, 2, "row 2: column name is required"},
        {{row(Value(), u"ok"), row(Value(), u"eleven char")}, 1, "row 1: text for column name is longer"},
        {{row(Value(), u"ok"), {Value()}}, 1, "row 1: table t has 4 columns, 1 values given"},
        {{row(std::u16string(u"x"), u"ok")}, 0, "row 0: column id"},
    };
    const std::string before = testsupport::readFile(file.path());
    for (const Case& c : cases) {
        // SIZE_MAX shows whether the refused index was never set.
        size_t refused = SIZE_MAX;
        auto r = insertRows(db, u"t", c.rows, &refused);
        ASSERT_FALSE(r) << c.error;
        // rfind at position 0 checks that the error starts with the expected text.
        EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
        EXPECT_EQ(refused, c.refused) << c.error;
        EXPECT_EQ(testsupport::readFile(file.path()), before) << c.error;
    }
    // Refused batches used no autonumbers.
    ASSERT_TRUE(insertRows(db, u"t", {row(Value(), u"d")}));
    // Had the refused batches taken autonumbers, this would not be 12.
    EXPECT_EQ(ids(db), (std::vector<int32_t>{1, 2, 10, 11, 12}));
    expectConsistent(file.path());
}

TEST(BatchInsert, UpdatesKeepTheAutonumberAndTheRequiredValue)
{
    CreatedFile file;
    Database db = file.open();
    const RowPointer first = writertest::rowsOf(db, u"t").at(0).location;
    // A 5000-character memo is stored as a long value outside the row.
    ASSERT_TRUE(updateRow(db, u"t", first, row(Value(), u"renamed", std::u16string(5000, u'长'))));
    // Giving the autonumber a new value is refused.
    auto changedId = updateRow(db, u"t", first, row(int32_t(7), u"x"));
    ASSERT_FALSE(changedId);
    EXPECT_NE(changedId.error().find("autonumber"), std::string::npos) << changedId.error();
    // Setting the NOT NULL name to NULL is refused.
    auto emptied = updateRow(db, u"t", first, row(Value(), nullptr));
    ASSERT_FALSE(emptied);
    EXPECT_NE(emptied.error().find("required"), std::string::npos) << emptied.error();

    // Reading through a new open shows that only the first update reached the file.
    std::vector<Row> rows = writertest::rowsOf(file.open(), u"t");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].values[0], Value(int32_t(1)));
    EXPECT_EQ(rows[0].values[1], Value(std::u16string(u"renamed")));
    EXPECT_EQ(rows[0].values[2], Value(std::u16string(5000, u'长')));
    expectConsistent(file.path());
}

TEST(BatchInsert, TheGlobalMapGrowsWithTheFileAndThenBecomesAReferenceMap)
{
    CreatedFile file;
    Database db = file.open();
    // Each memo fills one long-value page of its own.
    auto batch = [](int rows) {
        std::vector<std::vector<Value>> out;
        for (int i = 0; i < rows; ++i)
            out.push_back(row(Value(), fromUtf8("r" + std::to_string(i)).c_str(), std::u16string(1900, u'页')));
        return out;
    };
    // At one long-value page per memo, 3000 rows take the file past 3000 pages.
    ASSERT_TRUE(insertRows(db, u"t", batch(3000)));
    EXPECT_GT(db.pages().pageCount(), 3000u);
    // This many pages still fit in an inline bitmap.
    EXPECT_EQ(globalMapCoversFile(db), std::pair(true, uint8_t(0)));
    expectConsistent(file.path());

    // With page 1 full (its second map row takes the room), the map must turn into a
    // reference map to cover more pages.
    {
        auto tx = WriteTransaction::begin(db);
        ASSERT_TRUE(tx) << tx.error();
        // Row 1 of page 1 is grown by all of the page's free space, filled with zeros. This leaves
        // map row 0 no room to grow in place.
        EditablePage page1 = EditablePage::decode(tx.value()->readPage(1), tx.value()->format());
        page1.replace(1, std::vector<uint8_t>(page1.row(1).size() + page1.freeSpace(), 0), page1.flags(1));
        tx.value()->writePage(1, page1.encode());
        ASSERT_TRUE(tx.value()->commit());
    }
    ASSERT_TRUE(insertRows(db, u"t", batch(600)));
    // The map has turned into a reference map (kind 1) that covers the grown file.
    EXPECT_EQ(globalMapCoversFile(db), std::pair(true, uint8_t(1)));
    expectConsistent(file.path());
    // 1 + 3000 + 600 rows.
    EXPECT_EQ(writertest::rowsOf(db, u"t").size(), 3601u);
}

TEST(BatchInsert, AWriteThatWouldPassThePageLimitIsRefusedWhole)
{
    CreatedFile file;
    Database db = file.open();
    // Only 20 more pages are allowed.
    const uint32_t limit = db.pages().pageCount() + 20;
    db.setPageLimit(limit);
    // Each memo fills one long-value page of its own.
    std::vector<std::vector<Value>> rows;
    // Forty memos of one page each need at least 40 new pages, twice the room left.
    for (int i = 0; i < 40; ++i)
        rows.push_back(row(Value(), u"big", std::u16string(1900, u'页')));
    const std::string before = testsupport::readFile(file.path());
    auto refused = insertRows(db, u"t", rows);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("limit of " + std::to_string(limit) + " pages"), std::string::npos) << refused.error();
    EXPECT_EQ(testsupport::readFile(file.path()), before);

    // Ten memos take about 10 of the 20 spare pages and fit.
    rows.resize(10);
    ASSERT_TRUE(insertRows(db, u"t", rows));
    const RowPointer first = writertest::rowsOf(db, u"t").at(0).location;
    // A 40000-character memo needs about 21 pages at 1900 characters a page. That is more than the
    // roughly 10 left, so the update is refused.
    auto grown = updateRow(db, u"t", first, row(Value(), u"first", std::u16string(40000, u'页')));
    ASSERT_FALSE(grown);
    EXPECT_NE(grown.error().find("limit of"), std::string::npos) << grown.error();
    // The one first row plus the 10 added; the refused update added nothing.
    EXPECT_EQ(writertest::rowsOf(db, u"t").size(), 11u);
    expectConsistent(file.path());
    // 524288 pages of 4096 bytes come to 2^31 bytes, which is 2 GiB.
    EXPECT_NE(pageLimitMessage(kMaxFilePages, 4096).find("524288 pages (2 GiB)"), std::string::npos);
}
