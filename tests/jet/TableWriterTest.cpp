// The row writer against copies of Access-made files, read back through our reader:
// rows, the table definition's counts, the usage maps and the long-value pages.
// tests/peers/ checks the same files with mdb-export and mdb-reader.
#include "jet/DataPage.h"
#include "jet/PageFile.h"
#include "jet/EditablePage.h"
#include "jet/TableWriter.h"
#include "jet/UsageMap.h"
#include "jet/WriteTransaction.h"
#include "jet/WriterFixture.h"

#include <set>

#include <gtest/gtest.h>

using namespace jet;
using writertest::Cells;
using writertest::FixtureCopy;

namespace {

const char* kOverflow = "jackcess-overflowTestV2003.mdb"; // Table1: nine Text(50), no index
const char* kMemo = "jackcess-fixedNumericTestV2003.mdb";  // test: memo + six Decimal(18,0), no index

// Builds one cell per pointer, a null pointer giving a null Value rather than an empty text, so
// the list length is the number of columns the row claims.
std::vector<Value> texts(std::initializer_list<const char16_t*> cells)
{
    std::vector<Value> v;
    for (const char16_t* c : cells)
        v.push_back(c ? Value(std::u16string(c)) : Value());
    return v;
}

// Splits n into a sign flag and a magnitude, e.g. -3 gives negative set and low 3.
Value decimal(int64_t n)
{
    Decimal d;
    d.negative = n < 0;
    d.low = static_cast<uint64_t>(n < 0 ? -n : n);
    d.precision = 18; // as the fixture's columns read back
    return d;
}

// Seven cells in the fixture table's column order; column 1 carries the tag tests use to tell rows
// apart, and the fixed -3 and 12345678 are checked after reading back.
std::vector<Value> memoRow(const std::u16string& memo, int64_t first = 7)
{
    return {memo, decimal(first), decimal(0), decimal(-3), Value(), decimal(12345678), decimal(1)};
}

// The global map (page 1 row 0) says whether a page is free.
bool globalMapSaysFree(const Database& db, uint32_t page)
{
    std::vector<uint32_t> free = readUsageMap(db.pages(), {1, 0});
    return std::binary_search(free.begin(), free.end(), page);
}

// Bytes of live rows on the pages of a table's first memo/OLE column.
size_t liveLongValueBytes(const Database& db, std::u16string_view table)
{
    TableDef t = db.table(table).value();
    size_t live = 0;
    // Only the first long-value map is summed, and at(0) throws if the table has none.
    for (uint32_t p : readUsageMap(db.pages(), t.longValueMaps.at(0).ownedPages)) {
        auto bytes = db.pages().readPage(p);
        // Counts the bytes each live row spans rather than whole pages, so the total moves by the
        // sizes of the rows added or freed.
        for (const RowSlot& s : decodeDataPage(bytes, db.pages().format()).slots)
            if (!s.deleted())
                live += s.end - s.start;
    }
    return live;
}

std::vector<uint8_t> fileBytes(const std::filesystem::path& p)
{
    std::string s = testsupport::readFile(p);
    return {s.begin(), s.end()};
}

} // namespace

TEST(TableWriter, InsertedRowsAreReadBackAndCounted)
{
    REQUIRE_FIXTURE(kOverflow);
    FixtureCopy file(kOverflow);
    Database db = file.open();
    // Nulls, an empty text (read back as "" and not as NULL), accented and CJK text exercise the
    // text encoding both ways.
    auto at = insertRow(db, u"Table1", texts({u"new", nullptr, u"", u"Grüße", u"漢字", nullptr, nullptr, nullptr, u"x"}));
    ASSERT_TRUE(at) << at.error();

    Database again = file.open();
    auto rows = writertest::ourRows(again, u"Table1");
    ASSERT_EQ(rows.size(), 8u);
    // It goes to the first page of the table with room, so wherever that is in table order.
    const Cells added{"new", std::nullopt, "", "Grüße", "漢字", std::nullopt, std::nullopt, std::nullopt, "x"};
    EXPECT_NE(std::find(rows.begin(), rows.end(), added), rows.end());
    TableDef t = again.table(u"Table1").value();
    // The fixture's seven rows plus the new one; the definition's count must have been raised too.
    EXPECT_EQ(t.rowCount, 8u);
    // The row's page is the table's and is used, not free, in the global map.
    std::vector<uint32_t> owned = readUsageMap(again.pages(), t.ownedPages);
    EXPECT_TRUE(std::binary_search(owned.begin(), owned.end(), at->page));
    EXPECT_FALSE(globalMapSaysFree(again, at->page));
}

TEST(TableWriter, ManyInsertsFillNewPagesThatJoinTheMaps)
{
    REQUIRE_FIXTURE(kOverflow);
    FixtureCopy file(kOverflow);
    Database db = file.open();
    // Any page numbered at or above this count was appended by the inserts below.
    const uint32_t pagesBefore = db.pages().pageCount();
    const std::u16string fifty(50, u'w');
    std::set<uint32_t> pages;
    // 120 rows with three full 50-character texts spread over several pages; the check below
    // expects more than three distinct pages.
    for (int i = 0; i < 120; ++i) {
        std::u16string tag = u"r" + fromUtf8(std::to_string(i));
        auto at = insertRow(db, u"Table1", {tag, fifty, fifty, fifty, Value(), Value(), Value(), Value(), Value()});
        ASSERT_TRUE(at) << at.error();
        pages.insert(at->page);
    }
    Database again = file.open();
    TableDef t = again.table(u"Table1").value();
    // 7 fixture rows + 120 = 127, both in the definition's count and in what the reader returns.
    EXPECT_EQ(t.rowCount, 127u);
    EXPECT_EQ(writertest::ourRows(again, u"Table1").size(), 127u);
    EXPECT_GT(pages.size(), 3u);
    std::vector<uint32_t> owned = readUsageMap(again.pages(), t.ownedPages);
    for (uint32_t p : pages) {
        EXPECT_TRUE(std::binary_search(owned.begin(), owned.end(), p)) << p;
        EXPECT_FALSE(globalMapSaysFree(again, p)) << p;
        if (p >= pagesBefore) { // a new page: a data page of the table with a right free count
            auto bytes = again.pages().readPage(p);
            DataPageHeader h = decodeDataPage(bytes, again.pages().format());
            EXPECT_EQ(h.owner, t.page);
            // Rows are taken to fill from the page end downward, so the last slot holds the lowest
            // start; with no slots the free area reaches 4096.
            uint32_t lowest = h.slots.empty() ? 4096 : h.slots.back().start;
            // E.g. three slots with the lowest row at 3000: 3000 - 14 - 2*3 = 2980 bytes free,
            // each slot costing 2 bytes.
            EXPECT_EQ(h.freeSpace, lowest - 14 - 2 * h.slots.size());
        }
    }
}

// Each case is a write insertRow must refuse: the error names the reason and no byte of the file
// changes.
TEST(TableWriter, RefusedWritesLeaveTheFileAlone)
{
    struct Case {
        const char* fixture;
        const char16_t* table;
        std::u16string password;
        std::vector<Value> values;
        const char* error;
    };
    // One value for nine columns, 51 characters in a Text(50), an int32 in a text column, an
    // unknown table and a Jet 3 file.
    const std::vector<Case> cases = {
        {kOverflow, u"Table1", u"", texts({std::u16string(51, u'x').c_str()}), "values given"},
        {kOverflow, u"Table1", u"",
         texts({std::u16string(51, u'x').c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}),
         "is longer than 50 characters"},
        {kOverflow, u"Table1", u"", {int32_t(1), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value()},
         "cannot hold a value"},
        {kOverflow, u"NoSuchTable", u"", {}, "no table"},
        {"jackcess-testV1997.mdb", u"Table3", u"", {}, "Jet 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture + std::string(" ") + c.error);
        REQUIRE_FIXTURE(c.fixture);
        FixtureCopy file(c.fixture);
        // Taken before the open, so the open and the failed insert together must leave the bytes
        // alone.
        const auto before = fileBytes(file.path());
        Database db = file.open(c.password);
        auto at = insertRow(db, c.table, c.values);
        ASSERT_FALSE(at);
        EXPECT_NE(at.error().find(c.error), std::string::npos) << at.error();
        EXPECT_EQ(fileBytes(file.path()), before);
    }
}

TEST(TableWriter, MemosOfEveryLengthReadBackAndTheirPagesAreFreedOnUpdate)
{
    REQUIRE_FIXTURE(kMemo);
    FixtureCopy file(kMemo);
    Database db = file.open();
    // The fixture's own long-value bytes, so the final check counts only what this test leaves.
    const size_t liveBefore = liveLongValueBytes(db, u"test");
    std::u16string big;
    // Lines of a counter, CJK text and CRLF appended until at least 9000 UTF-16 units, long enough
    // for a chain of several rows.
    for (int i = 0; big.size() < 9000; ++i)
        big += u"line " + fromUtf8(std::to_string(i)) + u" 陶林社\r\n";
    // Lengths from empty to big, so values of a single long-value row and chains of several rows
    // are both written.
    const std::vector<std::u16string> memos = {u"", u"short", std::u16string(64, u'a'), std::u16string(3000, u'b'),
                                               std::u16string(2500, u'中'), big};
    std::vector<RowPointer> at;
    for (const auto& m : memos) {
        auto r = insertRow(db, u"test", memoRow(m));
        ASSERT_TRUE(r) << r.error();
        at.push_back(r.value());
    }
    {
        Database again = file.open();
        auto rows = writertest::rowsOf(again, u"test");
        ASSERT_EQ(rows.size(), memos.size() + 1);
        for (size_t i = 0; i < memos.size(); ++i) {
            EXPECT_EQ(std::get<std::u16string>(rows[i + 1].values[0]), memos[i]) << i;
            EXPECT_EQ(rows[i + 1].values[5], decimal(12345678));
            EXPECT_EQ(rows[i + 1].values[3], decimal(-3));
        }
        EXPECT_EQ(again.table(u"test")->rowCount, memos.size() + 1);
    }
    // Shrinking the big memo frees its chain: the long-value pages hold no live rows
    // but the other memos' rows.
    ASSERT_TRUE(updateRow(db, u"test", at.back(), memoRow(u"now short")));
    // at[3] is the 3000-character 'b' memo, whose old value must be freed when big replaces it.
    ASSERT_TRUE(updateRow(db, u"test", at[3], memoRow(big)));
    Database again = file.open();
    auto rows = writertest::rowsOf(again, u"test");
    EXPECT_EQ(std::get<std::u16string>(rows.back().values[0]), u"now short");
    // rows[4] is at[3]: the fixture row first, then the memos in insertion order, the update
    // keeping the row's place.
    EXPECT_EQ(std::get<std::u16string>(rows[4].values[0]), big);
    // The column does not allow compression. Left: 64 "a" (128 bytes: too long to keep
    // in the row, one LVAL row), 2500 CJK characters (5000 bytes, a chain of two rows)
    // and big, as a chain; "b"*3000 and the old big are gone.
    const size_t bigBytes = big.size() * 2 + 4 * ((big.size() * 2 + 4071) / 4072);
    // The 8 is the 4 bytes on each of the CJK memo's two chain rows; the single 128-byte row has
    // none.
    EXPECT_EQ(liveLongValueBytes(again, u"test") - liveBefore, 128 + 5000 + 8 + bigBytes);
}

namespace {

// The top three bits of a slot entry, where the moved and deleted flags sit.
uint16_t slotFlags(const Database& db, RowPointer at)
{
    auto bytes = db.pages().readPage(at.page);
    return decodeDataPage(bytes, db.pages().format()).slots.at(at.slot).raw & 0xE000;
}

// All nine Text(50) columns filled to their limit, the widest row the table takes.
std::vector<Value> wideRow(char16_t c)
{
    std::vector<Value> v;
    for (int i = 0; i < 9; ++i)
        v.push_back(std::u16string(50, c));
    return v;
}

} // namespace

TEST(TableWriter, UpdateThatOutgrowsItsPageMovesTheRowAndItsLocationStays)
{
    REQUIRE_FIXTURE(kOverflow);
    FixtureCopy file(kOverflow);
    Database db = file.open();
    // A small row on a page that then fills up.
    auto home = insertRow(db, u"Table1", texts({u"small", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}));
    ASSERT_TRUE(home);
    // Wide rows are added until one lands on another page, leaving home's page without room for
    // home to grow.
    for (RowPointer last = home.value(); last.page == home->page;) {
        auto r = insertRow(db, u"Table1", wideRow(u'f'));
        ASSERT_TRUE(r) << r.error();
        last = r.value();
    }
    auto grown = updateRow(db, u"Table1", home.value(), wideRow(u'g'));
    ASSERT_TRUE(grown) << grown.error();
    // The update hands back the original pointer: the row keeps its location though its data
    // moved.
    EXPECT_EQ(grown.value(), home.value());
    EXPECT_EQ(slotFlags(db, home.value()), SlotMoved);
    auto rows = writertest::rowsOf(db, u"Table1");
    auto count = [&](char16_t c) {
        return std::count_if(rows.begin(), rows.end(), [&](const Row& r) { return r.values[0] == Value(std::u16string(50, c)); });
    };
    EXPECT_EQ(count(u'g'), 1);
    auto moved = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.location == home.value(); });
    ASSERT_NE(moved, rows.end());
    EXPECT_NE(moved->data.page, home->page);
    // The target slot carries the deleted flag, yet the row is counted once, through its home
    // slot.
    EXPECT_EQ(slotFlags(db, moved->data), SlotDeleted);
    // Taken after the move, so the checks below show that moving back leaves the count unchanged.
    const uint32_t countBefore = db.table(u"Table1")->rowCount;

    // Updating the moved row again, smaller: back at home, the old target gone.
    ASSERT_TRUE(updateRow(db, u"Table1", home.value(), texts({u"s", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr})));
    // Flags 0: the smaller row fits at home again and is no longer a pointer.
    EXPECT_EQ(slotFlags(db, home.value()), 0);
    EXPECT_EQ(slotFlags(db, moved->data), SlotDeleted | SlotMoved);
    rows = writertest::rowsOf(db, u"Table1");
    EXPECT_EQ(count(u'g'), 0);
    EXPECT_EQ(db.table(u"Table1")->rowCount, countBefore);
    EXPECT_EQ(rows.size(), countBefore);

    // Access's own moved rows (fixture slots 2 and 4 of page 27) update and delete too.
    ASSERT_TRUE(updateRow(db, u"Table1", {27, 2}, wideRow(u'h')));
    ASSERT_TRUE(deleteRow(db, u"Table1", {27, 4}));
    Database again = file.open();
    rows = writertest::rowsOf(again, u"Table1");
    EXPECT_EQ(count(u'h'), 1);
    // Only the delete lowers the count; updating Access's moved row leaves it as it was.
    EXPECT_EQ(rows.size(), countBefore - 1);
    EXPECT_EQ(again.table(u"Table1")->rowCount, countBefore - 1);
}

TEST(TableWriter, DeletedRowsVanishAndDeleteAllEmptiesTheTable)
{
    REQUIRE_FIXTURE(kMemo);
    FixtureCopy file(kMemo);
    Database db = file.open();
    std::vector<RowPointer> at;
    for (int i = 0; i < 30; ++i)
        at.push_back(insertRow(db, u"test", memoRow(std::u16string(3000 + i, u'm'), i)).value());
    ASSERT_TRUE(deleteRow(db, u"test", at[5]));
    // A second delete of the same pointer must fail and report that there is no row.
    auto again = deleteRow(db, u"test", at[5]);
    EXPECT_FALSE(again);
    EXPECT_NE(again.error().find("no row"), std::string::npos) << again.error();
    // The fixture row plus 30, less the one deleted: 30.
    EXPECT_EQ(db.table(u"test")->rowCount, 30u);
    auto rows = writertest::rowsOf(db, u"test");
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const Row& r) { return r.values[1] == decimal(5); }));

    // deleteAllRows returns how many rows it removed.
    auto deleted = deleteAllRows(db, u"test");
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(deleted.value(), 30u);
    Database reopened = file.open();
    TableDef t = reopened.table(u"test").value();
    EXPECT_EQ(t.rowCount, 0u);
    EXPECT_TRUE(writertest::rowsOf(reopened, u"test").empty());
    EXPECT_EQ(liveLongValueBytes(reopened, u"test"), liveLongValueBytes(file.open(), u"test"));
    // Every data page of the table has room again.
    std::vector<uint32_t> owned = readUsageMap(reopened.pages(), t.ownedPages);
    std::vector<uint32_t> withRoom = readUsageMap(reopened.pages(), t.freeSpacePages);
    for (uint32_t p : owned)
        EXPECT_TRUE(std::binary_search(withRoom.begin(), withRoom.end(), p)) << p;
    // Deleting all rows of an empty table succeeds and reports 0.
    EXPECT_EQ(deleteAllRows(reopened, u"test").value(), 0u);
    ASSERT_TRUE(insertRow(reopened, u"test", memoRow(u"after")));
    EXPECT_EQ(writertest::rowsOf(reopened, u"test").size(), 1u);
}

TEST(TableWriter, TwoConnectionsWritingInTurnLoseNothing)
{
    REQUIRE_FIXTURE(kMemo);
    FixtureCopy file(kMemo);
    Database one = file.open();
    Database two = file.open();
    for (int i = 0; i < 40; ++i) {
        // Even i writes through one, odd through two, so each insert starts from a file the other
        // connection just changed.
        Database& db = i % 2 ? two : one;
        ASSERT_TRUE(insertRow(db, u"test", memoRow(std::u16string(i * 100, u'z'), i)));
    }
    auto rows = writertest::rowsOf(one, u"test");
    ASSERT_EQ(rows.size(), 41u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(rows[i + 1].values[0], Value(std::u16string(i * 100, u'z')));
    EXPECT_EQ(two.table(u"test")->rowCount, 41u);
}

TEST(TableWriter, PagesOfAnEncodedFileAreEncipheredAgain)
{
    const char* encoded = "jackcessencrypt-db-enc.mdb";
    REQUIRE_FIXTURE(encoded);
    FixtureCopy file(encoded);
    Database db = file.open();
    auto tx = WriteTransaction::begin(db);
    ASSERT_TRUE(tx) << tx.error();
    // A fresh 4096-byte page holding one five-byte row.
    EditablePage page = EditablePage::empty(4096, 24);
    page.add({1, 2, 3, 4, 5}, 0);
    const uint32_t added = tx.value()->allocatePage(page.encode());
    std::vector<uint8_t> data24 = tx.value()->readPage(24);
    // Page 24 is written back unchanged, so reopening must show it as it was.
    tx.value()->writePage(24, data24);
    ASSERT_TRUE(tx.value()->commit());

    Database again = file.open();
    EXPECT_EQ(again.pages().readPage(added), page.encode());
    EXPECT_EQ(again.pages().readPage(24), data24);
    EXPECT_FALSE(globalMapSaysFree(again, added));
    const auto raw = fileBytes(file.path());
    // Exactly added + 1 pages of 4096 bytes: the new page was appended as the file's last.
    ASSERT_EQ(raw.size(), size_t(added + 1) * 4096);
    // Its bytes on disk differ from the plain page, so it was stored enciphered, while reading
    // through Database gives the plain page back.
    EXPECT_NE(std::vector<uint8_t>(raw.begin() + added * 4096, raw.end()), page.encode());
    // The file's own table still reads its two rows.
    EXPECT_EQ(writertest::ourRows(again, u"Table1").size(), 2u);
}
