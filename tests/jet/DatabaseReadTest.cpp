// Reading the Access-made fixtures: values, order, row locations, passwords, encoding.
// (Cell-by-cell agreement with mdb-export and mdb-reader is in tests/peers.)
#include "Commands.h"
#include "jet/Check.h"
#include "jet/Database.h"
#include "jet/Text.h"
#include "jet/JetFixtures.h"
#include "support/TempDir.h"
#include "support/SortOrderEdit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using jet::Database;

// Opens a file from the fixture directory, with an empty password by default. If the open fails it
// reports the file and the error, then moves the database out of the result.
Database openFixture(const std::string& file, const std::u16string& password = u"")
{
    auto db = Database::open(jet_fixtures::dir() / file, password);
    EXPECT_TRUE(db.ok()) << file << ": " << db.error();
    return std::move(db.value());
}

// Looks up a table's definition by name and reads all of its rows in one call, reporting the error
// of either step.
std::vector<jet::Row> rowsOf(const Database& db, const std::u16string& table)
{
    auto def = db.table(table);
    EXPECT_TRUE(def.ok()) << def.error();
    auto rows = db.readRows(def.value());
    EXPECT_TRUE(rows.ok()) << rows.error();
    return rows.value();
}

// Returns a placeholder instead of throwing when the value is not text, so a wrong kind shows up
// as a failed comparison rather than a std::bad_variant_access.
std::u16string text(const jet::Value& v)
{
    auto p = std::get_if<std::u16string>(&v);
    return p ? *p : u"<not text>";
}

// Walks every fixture, with system tables included through tableNames(true). It counts the rows
// scanRows visits, using a callback that accepts each row, and that count must equal the rowCount
// stored in the table's definition.
TEST(DatabaseRead, EveryTableHasTheRowCountItsDefinitionStates)
{
    REQUIRE_FIXTURES();
    for (const auto& f : jet_fixtures::all()) {
        Database db = openFixture(f.file, jet::fromUtf8(f.password));
        for (const auto& name : db.tableNames(true)) {
            auto def = db.table(name);
            ASSERT_TRUE(def.ok()) << f.file << " " << jet::toUtf8(name) << ": " << def.error();
            auto count = db.scanRows(def.value(), [](const jet::Row&) { return true; });
            ASSERT_TRUE(count.ok()) << f.file << " " << jet::toUtf8(name) << ": " << count.error();
            EXPECT_EQ(count.value(), def->rowCount) << f.file << " " << jet::toUtf8(name);
        }
    }
}

// The password must match exactly: an empty one, another case, a missing last letter and a
// trailing space are each refused with the same message. inspect reports whether a password is set
// without being given one. A file with no password opens with whatever password is passed.
TEST(DatabaseRead, PasswordIsCheckedOnlyWhenTheFileHasOne)
{
    REQUIRE_FIXTURES();
    const auto locked = jet_fixtures::dir() / "mdbreader-V2003_with-password.mdb";
    EXPECT_TRUE(Database::open(locked, u"password").ok());
    for (std::u16string wrong : {u"", u"Password", u"passwor", u"password "}) {
        auto db = Database::open(locked, wrong);
        EXPECT_FALSE(db.ok()) << jet::toUtf8(wrong);
        EXPECT_EQ(db.error(), "wrong database password");
    }
    auto info = Database::inspect(locked);
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info->hasPassword);

    const auto open = jet_fixtures::dir() / "jackcess-empty-v2000.mdb";
    EXPECT_TRUE(Database::open(open, u"").ok());
    EXPECT_TRUE(Database::open(open, u"anything").ok());
    EXPECT_FALSE(Database::inspect(open)->hasPassword);
}

// Both encoded files open without a password and yield the same two rows of plain values.
TEST(DatabaseRead, EncodedDatabasesAreDeciphered)
{
    REQUIRE_FIXTURES();
    for (const char* file : {"jackcessencrypt-db-enc.mdb", "jackcessencrypt-db97-enc.mdb"}) {
        Database db = openFixture(file);
        EXPECT_TRUE(db.info().encoded);
        auto rows = rowsOf(db, u"Table1");
        ASSERT_EQ(rows.size(), 2u) << file;
        EXPECT_EQ(rows[0].values, (std::vector<jet::Value>{int32_t(1), std::u16string(u"hello"), int32_t(0)}));
        EXPECT_EQ(rows[1].values, (std::vector<jet::Value>{int32_t(2), std::u16string(u"world"), int32_t(42)}));
    }
}

// A Jet 3 file opens read-only. Its second row keeps each number kind distinct (byte, 16-bit,
// 32-bit, double), Currency 35000 stands for 3.5, and the boolean column is checked in both rows.
TEST(DatabaseRead, Jet3FilesOpenReadOnlyWithTheirTypes)
{
    REQUIRE_FIXTURES();
    Database db = openFixture("jackcess-testV1997.mdb");
    EXPECT_TRUE(db.readOnly());
    auto rows = rowsOf(db, u"Table1");
    ASSERT_EQ(rows.size(), 2u);
    const auto& v = rows[1].values;
    EXPECT_EQ(text(v[0]), u"abcdefg");
    EXPECT_EQ(v[2], jet::Value(uint8_t(2)));
    EXPECT_EQ(v[3], jet::Value(int16_t(222)));
    EXPECT_EQ(v[4], jet::Value(int32_t(333333333)));
    EXPECT_EQ(v[5], jet::Value(444.555));
    EXPECT_EQ(jet::dateTimeToString(std::get<jet::DateTime>(v[6])), "1974-09-21 00:00:00");
    EXPECT_EQ(v[7], jet::Value(jet::Currency{35000}));
    EXPECT_EQ(v[8], jet::Value(true));
    EXPECT_EQ(rows[0].values[8], jet::Value(false));
}

// Rows come out in the order their bytes sit in the file. location keeps the row's home slot and
// data points at where its bytes are now, so a row that never moved has the two equal.
TEST(DatabaseRead, MovedRowsComeWhereTheirBytesAreAndKeepTheirHomeSlot)
{
    REQUIRE_FIXTURES();
    Database db = openFixture("jackcess-overflowTestV2003.mdb");
    auto rows = rowsOf(db, u"Table1");
    std::vector<std::u16string> order;
    for (const auto& r : rows) {
        const jet::Value& second = r.values[1];
        order.push_back(isNull(second) ? u"" : text(second));
    }
    // row3 and row5 were moved to later pages; mdb-export lists them last.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"", u"row2col3", u"row4col2", u"row6col2", u"", u"row3col3",
                                                  u"row5col2"}));
    // Page 27, slots 2 and 4, are the home slots of the two moved rows, which are listed sixth and
    // seventh.
    EXPECT_EQ(rows[5].location, (jet::RowPointer{27, 2}));
    EXPECT_EQ(rows[6].location, (jet::RowPointer{27, 4}));
    EXPECT_NE(rows[5].data.page, 27u);
    EXPECT_EQ(rows[0].location, rows[0].data);
}

// Covers text read back from compressed and from plain UCS-2 storage, memo and OLE values held in
// one long-value row or in a chain of them, and fixed-point decimals printed by decimalToString.
TEST(DatabaseRead, TextMemoOleAndDecimalValues)
{
    REQUIRE_FIXTURES();
    Database uni = openFixture("jackcess-testUnicodeCompV2003.mdb");
    auto rows = rowsOf(uni, u"Table");
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(text(rows[1].values[1]), u"ääkkösiä"); // compressed
    EXPECT_EQ(text(rows[2].values[1]), u"Мир");      // plain UCS-2
    EXPECT_EQ(text(rows[4].values[1]), u"漢字仮名交じり文");

    Database projects = openFixture("jackcess-test2V2003.mdb");
    auto def = projects.table(u"msp_projects"); // names match without regard to case
    ASSERT_TRUE(def.ok());
    auto all = projects.readRows(def.value());
    ASSERT_TRUE(all.ok());
    const auto& v = all->at(0).values;
    EXPECT_EQ(text(v[def->columnIndex(u"PROJ_PROP_AUTHOR")]).size(), 348u); // one LVAL row
    EXPECT_EQ(std::get<jet::Bytes>(v[def->columnIndex(u"RESERVED_BINARY_DATA")]).size(), 22970u); // chain

    Database numeric = openFixture("jackcess-fixedNumericTestV2003.mdb");
    auto n = rowsOf(numeric, u"test");
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(text(n[0].values[0]), u"some data"); // inline memo
    std::vector<std::string> decimals;
    // Starts at column 1, skipping the memo, so every column read here is a Decimal.
    for (size_t i = 1; i < n[0].values.size(); ++i)
        decimals.push_back(jet::decimalToString(std::get<jet::Decimal>(n[0].values[i])));
    EXPECT_EQ(decimals, (std::vector<std::string>{"1", "0", "0", "4", "-1", "1"}));
}

// tableNames() with no argument lists only the user tables; passing true adds system tables such
// as MSysObjects. Table1 reports maxColumns 6 while columns holds 5, because one column was
// deleted.
TEST(DatabaseRead, TableNamesListUserTablesAndMissingTablesFail)
{
    REQUIRE_FIXTURES();
    Database db = openFixture("jackcess-indexTestV2003.mdb");
    EXPECT_EQ(db.tableNames(), (std::vector<std::u16string>{u"Table1", u"Table2", u"Table3"}));
    auto system = db.tableNames(true);
    EXPECT_NE(std::find(system.begin(), system.end(), u"MSysObjects"), system.end());
    EXPECT_FALSE(db.table(u"NoSuchTable").ok());
    auto t1 = db.table(u"Table1");
    ASSERT_TRUE(t1.ok());
    EXPECT_EQ(t1->columns.size(), 5u); // one deleted column is gone from the definition
    EXPECT_EQ(t1->maxColumns, 6u);
    EXPECT_FALSE(t1->indexes.empty());
}

// Tests two connections on one file: after the bytes change under the first connection, its next
// readRows returns the new text, and a fresh connection sees the same.
TEST(DatabaseRead, AnotherConnectionsWriteIsSeenWithoutReopening)
{
    REQUIRE_FIXTURES();
    // The file name carries the test run's random seed, so separate runs use separate copies.
    auto copy = std::filesystem::temp_directory_path() / ("jet-read-shared-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".mdb");
    std::filesystem::copy_file(jet_fixtures::dir() / "jackcess-overflowTestV2003.mdb", copy,
                               std::filesystem::copy_options::overwrite_existing);
    Database first = openFixture(copy.string());
    auto def = first.table(u"Table1");
    ASSERT_TRUE(def.ok());
    EXPECT_EQ(text(first.readRows(def.value())->at(0).values[0]), u"row1col1");

    // A second writer changes the stored (compressed) text in place.
    auto bytes = jet_fixtures::readBytes(copy);
    const std::string needle = "row1col1";
    auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    ASSERT_NE(at, bytes.end());
    // copy_n takes exactly the eight letters and leaves out the literal's terminating zero.
    std::copy_n("ROW1COL1", 8, at);
    std::ofstream(copy, std::ios::binary | std::ios::in | std::ios::out)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    EXPECT_EQ(text(first.readRows(def.value())->at(0).values[0]), u"ROW1COL1");
    Database second = openFixture(copy.string());
    EXPECT_EQ(text(second.readRows(second.table(u"Table1").value())->at(0).values[0]), u"ROW1COL1");
    std::filesystem::remove(copy);
}

} // namespace

namespace {

// Every Access-made file is consistent, and on a Jet 4 file every index entry is compared
// with its row (text keys of every script included).
TEST(DatabaseRead, EveryFixturePassesTheCheckWithEveryKeyCompared)
{
    // Each fixture goes through checkDatabase with its own password, and every finding fails the
    // test. On Jet 4 files no note may say a key was not compared; files of other versions may
    // leave keys uncompared.
    REQUIRE_FIXTURES();
    for (const auto& f : jet_fixtures::all()) {
        SCOPED_TRACE(f.file);
        auto report = jet::checkDatabase(jet_fixtures::dir() / f.file, jet::fromUtf8(f.password));
        ASSERT_TRUE(report.ok()) << report.error();
        for (const std::string& finding : report->findings)
            ADD_FAILURE() << finding;
        if (Database::inspect(jet_fixtures::dir() / f.file)->version != jet::Version::Jet4)
            continue;
        for (const std::string& note : report->notes)
            EXPECT_EQ(note.find("not compared"), std::string::npos) << note;
    }
}

// Runs the tool's info command on a file and returns its standard output, failing on a nonzero
// exit. A password is written to a file in a temporary directory and passed with --password-file.
std::string info(const std::filesystem::path& file, const char* password = nullptr)
{
    testsupport::TempDir dir;
    std::vector<std::string> args;
    if (password) {
        dir.write("password", password);
        args = {"--password-file", (dir.path() / "password").string()};
    }
    args.insert(args.end(), {"info", file.string()});
    std::ostringstream out, err;
    EXPECT_EQ(taolin_db::runTool(args, out, err), 0) << err.str();
    return out.str();
}

// info names the file's sort order and every index that is collated otherwise.
TEST(DatabaseRead, InfoNamesTheSortOrders)
{
    REQUIRE_FIXTURES();
    const std::string plain = info(jet_fixtures::dir() / "jackcess-testUnicodeCompV2003.mdb");
    EXPECT_NE(plain.find("sort order: General (LCID 1033)\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("indexes in another sort order: none\n"), std::string::npos) << plain;
    // Without its password a locked file's sort order is not read. With the password, the report
    // for indexes in another sort order contains none.
    const std::string locked = info(jet_fixtures::dir() / "mdbreader-V2003_with-password.mdb");
    EXPECT_NE(locked.find("not read (the file has a password)"), std::string::npos) << locked;
    EXPECT_NE(info(jet_fixtures::dir() / "mdbreader-V2003_with-password.mdb", "password").find("none"), std::string::npos);

    testsupport::TempDir dir;
    const auto copy = dir.path() / "stroke.mdb";
    std::filesystem::copy_file(jet_fixtures::dir() / "jackcess-testUnicodeCompV2003.mdb", copy);
    // The copy may inherit a read-only mode from the fixture, so owner write permission is added
    // before the column's sort order is changed.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    // LCID 0x20804 is 133124 in decimal, the form info prints beside the hex. The index in that
    // order is reported as read only.
    ASSERT_EQ(testsupport::setColumnSortOrder(copy, u"Table", u"Unicode", 0x20804), "");
    const std::string stroke = info(copy);
    EXPECT_NE(stroke.find("index "), std::string::npos) << stroke;
    EXPECT_NE(stroke.find(" of table Table: sort order LCID 133124 (0x20804) (read only)\n"), std::string::npos) << stroke;
}

} // namespace
