// Files the row writer changed, read by the two independent readers: every row our
// reader sees (and no other) is listed by mdb-export and by mdb-reader, and both agree
// with the row count kept in the table definition. Files changed through taolin-db
// (import, clear) also pass its check.
#include "Commands.h"
#include "PeerCommands.h"
#include "jet/Check.h"
#include "jet/FileCreator.h"
#include "jet/IndexTree.h"
#include "jet/Journal.h"
#include "jet/PageFile.h"
#include "jet/SchemaParser.h"
#include "jet/TableWriter.h"
#include "jet/WriteTransaction.h"
#include "jet/WriterFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iconv.h>
#include <fstream>
#include <sstream>

using namespace jet;
using writertest::Cells;
using writertest::FixtureCopy;

namespace {

struct PeerTable {
    bool ran = false;
    uint64_t rowCount = 0;
    std::vector<Cells> rows;
};

using peers::quoted;
using peers::run;

// Records end with 0x1E, fields are separated by 0x1F, NULL is 0x02.
std::vector<Cells> parseRecords(const std::string& text)
{
    std::vector<Cells> rows;
    size_t at = 0;
    for (size_t end; (end = text.find('\x1e', at)) != std::string::npos; at = end + 1) {
        Cells row;
        std::string record = text.substr(at, end - at);
        for (size_t f = 0;;) {
            size_t sep = record.find('\x1f', f);
            std::string field = record.substr(f, sep == std::string::npos ? std::string::npos : sep - f);
            row.push_back(field == "\x02" ? std::nullopt : std::optional<std::string>(field));
            if (sep == std::string::npos)
                break;
            f = sep + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

PeerTable mdbExport(const std::filesystem::path& file, const std::string& table)
{
    PeerTable t;
    const std::string count = run("mdb-count " + quoted(file.string()) + " " + quoted(table));
    const std::string rows = run("mdb-export -H -Q -b hex -T '%Y-%m-%d %H:%M:%S' -d " + quoted("\x1f") + " -R " + quoted("\x1e") + " -0 " +
                                 quoted("\x02") + " " + quoted(file.string()) + " " + quoted(table));
    t.ran = !count.empty();
    t.rowCount = std::strtoull(count.c_str(), nullptr, 10);
    t.rows = parseRecords(rows);
    return t;
}

PeerTable mdbReader(const std::filesystem::path& file, const std::string& table)
{
    PeerTable t;
    const std::string source = std::getenv("TAOLIN_SOURCE_DIR") ? std::getenv("TAOLIN_SOURCE_DIR") : ".";
    const std::string out = run("node " + quoted(source + "/tests/peers/read-table.mjs") + " " + quoted(file.string()) +
                                " " + quoted(table));
    std::vector<Cells> records = parseRecords(out);
    if (records.empty())
        return t;
    t.ran = true;
    t.rowCount = std::strtoull(records.front().at(0).value_or("").c_str(), nullptr, 10);
    t.rows.assign(records.begin() + 1, records.end());
    return t;
}

// A cell short enough for a failure message, with its length.
std::string brief(const std::optional<std::string>& cell)
{
    if (!cell)
        return "NULL";
    return cell->size() <= 40 ? *cell : cell->substr(0, 40) + "... (" + std::to_string(cell->size()) + " bytes)";
}

std::vector<Cells> sorted(std::vector<Cells> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Our reader, mdb-export and mdb-reader list the same rows; all counts agree.
void expectPeersAgree(const std::filesystem::path& file, const std::string& table, size_t expectedRows)
{
    Database db = Database::open(file, u"").value();
    const std::u16string name = fromUtf8(table);
    const std::vector<Cells> ours = sorted(writertest::ourRows(db, name));
    EXPECT_EQ(ours.size(), expectedRows);
    EXPECT_EQ(db.table(name)->rowCount, expectedRows);
    for (const auto& [name, peer] : {std::pair{"mdb-export", mdbExport(file, table)},
                                     std::pair{"mdb-reader", mdbReader(file, table)}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(peer.ran) << "could not read " << file;
        EXPECT_EQ(peer.rowCount, expectedRows);
        const std::vector<Cells> theirs = sorted(peer.rows);
        ASSERT_EQ(theirs.size(), ours.size());
        for (size_t r = 0; r < ours.size(); ++r)
            for (size_t c = 0; c < ours[r].size(); ++c) {
                // mdb-export prints every zero-length value (an empty text) as NULL.
                const bool exportNull = std::string(name) == "mdb-export" && ours[r][c] == "";
                ASSERT_EQ(brief(theirs[r].at(c)), exportNull ? "NULL" : brief(ours[r][c])) << "row " << r << " column " << c;
            }
    }
}

std::vector<Value> texts(std::vector<std::u16string> cells)
{
    std::vector<Value> v;
    for (auto& c : cells)
        v.push_back(c == u"<null>" ? Value() : Value(c));
    v.resize(9);
    return v;
}

// taolin-db in this process: its exit code; what it printed goes to *printed.
int taolinDb(const std::vector<std::string>& args, std::string* printed = nullptr)
{
    std::ostringstream out, err;
    const int code = taolin_db::runTool(args, out, err);
    if (printed)
        *printed = out.str() + err.str();
    return code;
}

void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

void expectConsistent(const std::filesystem::path& file)
{
    std::string printed;
    EXPECT_EQ(taolinDb({"check", file.string()}, &printed), 0) << printed;
}

// A file `taolin-db create` made from the schema, in dir.
std::string createdFile(const testsupport::TempDir& dir, const std::string& schema)
{
    const std::string file = (dir.path() / "created.mdb").string();
    writeText(dir.path() / "schema.sql", schema);
    std::string printed;
    EXPECT_EQ(taolinDb({"create", file, "--schema", (dir.path() / "schema.sql").string()}, &printed), 0) << printed;
    return file;
}

Value decimal(int64_t n)
{
    Decimal d;
    d.negative = n < 0;
    d.low = static_cast<uint64_t>(n < 0 ? -n : n);
    return d;
}

} // namespace

TEST(WriterPeers, InsertsUpdatesAndDeletesOfTextRowsReadAlike)
{
    const char* fixture = "jackcess-overflowTestV2003.mdb";
    REQUIRE_FIXTURE(fixture);
    FixtureCopy file(fixture);
    Database db = file.open();
    std::vector<RowPointer> added;
    for (int i = 0; i < 60; ++i) {
        std::u16string tag = u"n" + fromUtf8(std::to_string(i));
        added.push_back(insertRow(db, u"Table1", texts({tag, u"<null>", u"", u"Grüße 陶林社", std::u16string(40, u'x')})).value());
    }
    // grow one row beyond its page, shrink another, delete a few (one of Access's moved rows)
    ASSERT_TRUE(updateRow(db, u"Table1", added[3], texts(std::vector<std::u16string>(9, std::u16string(50, u'G')))));
    ASSERT_TRUE(updateRow(db, u"Table1", added[4], texts({u"shrunk"})));
    ASSERT_TRUE(updateRow(db, u"Table1", {27, 2}, texts({u"was moved by Access"})));
    for (RowPointer at : {added[0], added[59], RowPointer{27, 4}, RowPointer{27, 0}})
        ASSERT_TRUE(deleteRow(db, u"Table1", at));
    expectPeersAgree(file.path(), "Table1", 7 + 60 - 4);

    ASSERT_EQ(deleteAllRows(db, u"Table1").value(), 63u);
    expectPeersAgree(file.path(), "Table1", 0);
}

TEST(WriterPeers, MemosOfEveryStorageFormReadAlike)
{
    const char* fixture = "jackcess-fixedNumericTestV2003.mdb";
    REQUIRE_FIXTURE(fixture);
    FixtureCopy file(fixture);
    Database db = file.open();
    std::u16string big;
    for (int i = 0; big.size() < 12000; ++i)
        big += u"第" + fromUtf8(std::to_string(i)) + u"行 line\r\n";
    std::vector<RowPointer> at;
    for (const std::u16string& memo : {std::u16string(u"inline"), std::u16string(900, u'a'), big, std::u16string()})
        at.push_back(insertRow(db, u"test", {memo, decimal(1), decimal(-2), decimal(0), Value(), decimal(99999), decimal(7)}).value());
    ASSERT_TRUE(updateRow(db, u"test", at[0], {big + big, decimal(3), Value(), Value(), Value(), Value(), Value()}));
    ASSERT_TRUE(updateRow(db, u"test", at[2], {std::u16string(u"small now"), Value(), Value(), Value(), Value(), Value(), Value()}));
    ASSERT_TRUE(deleteRow(db, u"test", at[1]));
    expectPeersAgree(file.path(), "test", 4);
}

TEST(WriterPeers, CreatedDemoFileImportedChangedAndClearedReadsAlike)
{
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "demo.mdb").string();
    const std::string demo = std::string(std::getenv("TAOLIN_SOURCE_DIR")) + "/tools/demo/";
    std::string printed;
    ASSERT_EQ(taolinDb({"create", file, "--schema", demo + "schema.sql"}, &printed), 0) << printed;
    for (const char* t : {"MirtUser", "ansa", "ansb", "ansa", "ansa"})
        ASSERT_EQ(taolinDb({"import", file, t, demo + t + ".csv"}, &printed), 0) << printed;

    // A row the writer refuses (a code longer than its TEXT(50)) stops the whole import
    // and is named by its line.
    const std::string bad = (dir.path() / "bad.csv").string();
    writeText(bad, "项目,数字代号\r\nfine,KA-1\r\n\"two\r\nlines\",KA-2\r\ntoo long," + std::string(51, 'K') + "\r\n");
    const std::string before = testsupport::readFile(file);
    EXPECT_EQ(taolinDb({"import", file, "ansa", bad}, &printed), 1);
    EXPECT_NE(printed.find("bad.csv line 5: text for column 数字代号 is longer"), std::string::npos) << printed;
    EXPECT_EQ(testsupport::readFile(file), before);

    // Rows that grow past their page (memo over 8 KB, every text at its full size),
    // shrink and go.
    Database db = Database::open(file, u"").value();
    std::vector<Row> rows = writertest::rowsOf(db, u"ansa");
    ASSERT_EQ(rows.size(), 15u); // five records in the demo's ansa.csv, imported three times
    std::u16string memo;
    while (memo.size() < 5000)
        memo += u"第" + fromUtf8(std::to_string(memo.size())) + u"段：场地、时间与人员。\r\n";
    std::vector<Value> grown = rows[0].values;
    for (size_t c : {0, 2, 5, 6})
        grown[c] = std::u16string(c == 0 ? 255 : 50, u'长');
    grown[7] = memo;
    for (size_t r : {0, 3, 4, 5})
        ASSERT_TRUE(updateRow(db, u"ansa", rows[r].location, grown));
    std::vector<Value> shrunk = rows[1].values;
    shrunk[0] = std::u16string(u"短");
    shrunk[7] = Value();
    ASSERT_TRUE(updateRow(db, u"ansa", rows[1].location, shrunk));
    ASSERT_TRUE(updateRow(db, u"ansa", rows[4].location, shrunk));
    ASSERT_TRUE(deleteRow(db, u"ansa", rows[2].location));
    ASSERT_EQ(taolinDb({"clear", file, "ansb"}, &printed), 0) << printed;

    expectPeersAgree(file, "MirtUser", 4);
    expectPeersAgree(file, "ansa", 14);
    expectPeersAgree(file, "ansb", 0);
    expectConsistent(file);
}

TEST(WriterPeers, ImportAndClearWorkOnAnAccessMadeFile)
{
    const char* fixture = "jackcess-overflowTestV2003.mdb";
    REQUIRE_FIXTURE(fixture);
    FixtureCopy file(fixture);
    const TableDef t = file.open().table(u"Table1").value();
    std::string csv = toUtf8(t.columns[0].name) + "," + toUtf8(t.columns[8].name) + "\r\n";
    for (int i = 0; i < 300; ++i)
        csv += "\"行 " + std::to_string(i) + "\"," + std::string(i % 50, 'x') + "\r\n";
    writeText(file.dir() / "rows.csv", csv);
    std::string printed;
    ASSERT_EQ(taolinDb({"import", file.path().string(), "Table1", (file.dir() / "rows.csv").string()}, &printed), 0)
        << printed;
    EXPECT_EQ(printed, "300 rows imported into Table1\n");
    expectPeersAgree(file.path(), "Table1", 307);
    expectConsistent(file.path());

    ASSERT_EQ(taolinDb({"clear", file.path().string(), "Table1"}, &printed), 0) << printed;
    expectPeersAgree(file.path(), "Table1", 0);
    expectConsistent(file.path());
}

namespace {

// GB2312's first level of hanzi (GBK B0A1..D7F9, the 3755 most common characters).
std::vector<std::u16string> levelOneHanzi()
{
    std::vector<std::u16string> hanzi;
    iconv_t toUtf16 = iconv_open("UTF-16LE", "GBK");
    EXPECT_NE(toUtf16, iconv_t(-1)) << "no GBK converter";
    for (int lead = 0xB0; lead <= 0xD7 && toUtf16 != iconv_t(-1); ++lead)
        for (int trail = 0xA1; trail <= (lead == 0xD7 ? 0xF9 : 0xFE); ++trail) {
            char in[2] = {char(lead), char(trail)};
            char16_t out[2] = {};
            char* from = in;
            char* to = reinterpret_cast<char*>(out);
            size_t inLeft = 2, outLeft = sizeof out;
            EXPECT_NE(iconv(toUtf16, &from, &inLeft, &to, &outLeft), size_t(-1)) << lead << " " << trail;
            hanzi.push_back(std::u16string(1, out[0]));
        }
    iconv_close(toUtf16);
    return hanzi;
}

// Unique names: two hanzi each, one in three with Latin letters and digits, one in
// three with digits.
std::u16string memberName(const std::vector<std::u16string>& hanzi, size_t i)
{
    const size_t n = hanzi.size();
    std::u16string name = hanzi[i % n] + hanzi[(i % n * 31 + i / n * 1000 + 7) % n];
    if (i % 3 == 1)
        name += u" Li" + fromUtf8(std::to_string(i % 97));
    else if (i % 3 == 2)
        name += fromUtf8(std::to_string(i % 89));
    return name;
}

// Thousands of one-row commits without waiting for the disk each time (the journal's
// syncs are tested elsewhere); the system's disk operations come back at the end.
struct UnsyncedCommits : JournalIo {
    UnsyncedCommits() { WriteTransaction::useJournalIo(*this); }
    ~UnsyncedCommits() override { WriteTransaction::useJournalIo(systemJournalIo()); }
    bool sync(File&) override { return true; }
    bool syncDirectoryOf(const std::filesystem::path&) override { return true; }
};

} // namespace

// A Chinese table name in the catalog's name index, and a unique index on Chinese names:
// written with the file and imported, some changed and some deleted, checked entry by
// entry against the rows,
// read alike by both readers, leaves in key order, duplicates refused.
TEST(WriterPeers, ChineseNamesInAUniqueIndexRoundTrip)
{
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "members.mdb").string();
    const std::vector<std::u16string> hanzi = levelOneHanzi();
    ASSERT_EQ(hanzi.size(), 3755u);
    const size_t count = 10000;
    // Half the names are written with the file in one pass, half go through the import,
    // each road building the unique index its own way.
    const size_t imported = count / 2;

    auto schema = parseSchema("CREATE TABLE 会员 (编号 COUNTER, 姓名 TEXT(50) NOT NULL, 积分 LONG, PRIMARY KEY (编号));\n"
                              "CREATE UNIQUE INDEX 按姓名 ON 会员 (姓名);\n");
    ASSERT_TRUE(schema) << schema.error();
    NewDatabase created;
    created.tables.push_back({schema.value().front(), {}, 0});
    for (size_t i = 0; i < count - imported; ++i)
        created.tables[0].rows.push_back({Value(), memberName(hanzi, i), int32_t(i)});
    ASSERT_TRUE(writeDatabaseFile(file, created));
    EXPECT_NE(run("mdb-tables -1 " + quoted(file)).find("会员\n"), std::string::npos) << "mdb-tables";

    std::string csv = "姓名,积分\r\n";
    for (size_t i = count - imported; i < count; ++i)
        csv += "\"" + toUtf8(memberName(hanzi, i)) + "\"," + std::to_string(i) + "\r\n";
    writeText(dir.path() / "members.csv", csv);
    std::string printed;
    ASSERT_EQ(taolinDb({"import", file, "会员", (dir.path() / "members.csv").string()}, &printed), 0) << printed;

    // The same name again, and one that differs only in letter case and trailing blanks.
    std::u16string otherCase = memberName(hanzi, 7) + u"  ";
    otherCase.replace(otherCase.find(u"Li"), 2, u"lI");
    const std::string before = testsupport::readFile(file);
    for (const std::string& again : {toUtf8(memberName(hanzi, 4)), toUtf8(otherCase)}) {
        writeText(dir.path() / "again.csv", "姓名\r\n\"" + again + "\"\r\n");
        EXPECT_EQ(taolinDb({"import", file, "会员", (dir.path() / "again.csv").string()}, &printed), 1);
        EXPECT_NE(printed.find("unique index 按姓名"), std::string::npos) << printed;
    }
    EXPECT_EQ(testsupport::readFile(file), before);

    Database db = Database::open(file, u"").value();
    const std::vector<Row> rows = writertest::rowsOf(db, u"会员");
    ASSERT_EQ(rows.size(), count);
    // Every change below is a commit of its own (about 20 ms under the sanitizers), so a
    // third are changed and a third deleted among the first 3,000 rows in table order.
    const size_t changedRows = 3000;
    size_t left = count;
    const UnsyncedCommits unsynced;
    for (size_t r = 0; r < changedRows; ++r) {
        if (r % 3 == 0) {
            std::vector<Value> changed = rows[r].values;
            changed[1] = std::get<std::u16string>(changed[1]) + u"改";
            ASSERT_TRUE(updateRow(db, u"会员", rows[r].location, changed));
        } else if (r % 3 == 1) {
            ASSERT_TRUE(deleteRow(db, u"会员", rows[r].location));
            --left;
        }
    }
    expectConsistent(file);
    ASSERT_EQ(taolinDb({"check", file}, &printed), 0);
    EXPECT_EQ(printed.find("not compared"), std::string::npos) << printed;
    expectPeersAgree(file, "会员", left);

    // Leaf order is key order: the names the leaves point at, left to right, sort as their keys.
    const TableDef t = db.table(u"会员").value();
    const RealIndex& byName = t.realIndexes.at(t.indexes.at(1).realIndex);
    std::vector<TreeEntry> entries;
    const TreeWalk walk = walkIndexTree(
        byName.rootPage, t.page, [&](uint32_t p) -> std::optional<Bytes> { return db.pages().readPage(p); },
        [&](const TreeEntry& e) { entries.push_back(e); });
    ASSERT_TRUE(walk.problems.empty());
    ASSERT_EQ(entries.size(), left);
    for (size_t k = 1; k < entries.size(); ++k)
        ASSERT_TRUE(treeEntryLess(entries[k - 1], entries[k])) << "entry " << k;

    Result<RowPointer> duplicate = insertRow(db, u"会员", {Value(), Value(memberName(hanzi, 2)), Value(int32_t(1))});
    ASSERT_FALSE(duplicate);
    EXPECT_NE(duplicate.error().find("unique index 按姓名"), std::string::npos) << duplicate.error();
}

// A Yes/No column has no NULL: its value is its null-mask bit, so a NULL given for it is
// stored as No, keyed as No, and in a unique index meets another No. The file written
// whole, the row writer, the import and the check agree, and mdb-export and mdb-reader
// read the stored No.
TEST(WriterPeers, ANullYesNoIsStoredAndIndexedAsNo)
{
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "flags.mdb").string();
    auto schema = parseSchema("CREATE TABLE flags (id COUNTER, flag BIT, name TEXT(20), PRIMARY KEY (flag, id));\n"
                              "CREATE UNIQUE INDEX by_flag_and_name ON flags (flag, name);\n");
    ASSERT_TRUE(schema) << schema.error();
    NewDatabase created;
    created.tables.push_back({schema.value().front(), {}, 0});
    created.tables[0].rows.push_back({Value(), Value(), Value(u"a")});
    created.tables[0].rows.push_back({Value(), Value(true), Value(u"b")});
    ASSERT_TRUE(writeDatabaseFile(file, created));

    {
        Database db = Database::open(file, u"").value();
        ASSERT_TRUE(insertRow(db, u"flags", {Value(), Value(), Value(u"c")}));
        Result<RowPointer> again = insertRow(db, u"flags", {Value(), Value(false), Value(u"a")});
        ASSERT_FALSE(again) << "the NULL written with the file is a No";
        EXPECT_NE(again.error().find("unique index by_flag_and_name"), std::string::npos) << again.error();
        ASSERT_TRUE(insertRow(db, u"flags", {Value(), Value(false), Value(u"b")})) << "only a Yes is b so far";
    }
    std::string printed;
    writeText(dir.path() / "more.csv", "name\r\nd\r\n");
    ASSERT_EQ(taolinDb({"import", file, "flags", (dir.path() / "more.csv").string()}, &printed), 0) << printed;
    writeText(dir.path() / "again.csv", "name\r\nc\r\n");
    EXPECT_EQ(taolinDb({"import", file, "flags", (dir.path() / "again.csv").string()}, &printed), 1)
        << "the NULL the row writer stored is a No";
    EXPECT_NE(printed.find("unique index by_flag_and_name"), std::string::npos) << printed;

    expectConsistent(file);
    ASSERT_EQ(taolinDb({"check", file}, &printed), 0);
    EXPECT_EQ(printed.find("not compared"), std::string::npos) << printed;
    Database db = Database::open(file, u"").value();
    for (const Row& row : writertest::rowsOf(db, u"flags"))
        EXPECT_EQ(row.values.at(1), Value(std::get<std::u16string>(row.values.at(2)) == u"b" &&
                                          std::get<int32_t>(row.values.at(0)) == 2))
            << "row " << std::get<int32_t>(row.values.at(0));
    expectPeersAgree(file, "flags", 5);
}

// Space freed by deletes and shrinking values is used again: the file stays the size the
// rows need, and the peers read it.
TEST(WriterPeers, FreedSpaceIsReusedAcrossImportsClearsAndMemoUpdates)
{
    testsupport::TempDir dir;
    const std::string file = createdFile(dir, "CREATE TABLE t (id COUNTER, name TEXT(50), note MEMO, PRIMARY KEY (id));"
                                              "CREATE INDEX byName ON t (name)");
    std::string printed;
    std::string csv = "name,note\r\n";
    for (int i = 0; i < 3000; ++i)
        csv += "\"member " + std::to_string(i * 7 % 3000) + "\",\"" + (i % 50 == 0 ? std::string(3000, 'm') : "short") + "\"\r\n";
    const std::string rows = (dir.path() / "rows.csv").string();
    writeText(rows, csv);

    uintmax_t afterFirst = 0;
    for (int cycle = 0; cycle < 50; ++cycle) {
        ASSERT_EQ(taolinDb({"import", file, "t", rows}, &printed), 0) << printed;
        if (cycle == 0)
            afterFirst = std::filesystem::file_size(file);
        if (cycle < 49) {
            ASSERT_EQ(taolinDb({"clear", file, "t"}, &printed), 0) << printed;
        }
    }
    EXPECT_LE(std::filesystem::file_size(file), afterFirst * 12 / 10) << "first cycle: " << afterFirst;
    expectPeersAgree(file, "t", 3000);
    expectConsistent(file);

    // A memo that grows onto a long-value page, to nearly a page, and shrinks back into
    // the row. (Chains stay out: mdb-reader misreads a chain piece whose page has a
    // deleted row in the slot before it.)
    Database db = Database::open(file, u"").value();
    const std::vector<Row> stored = writertest::rowsOf(db, u"t");
    const std::u16string lengths[] = {std::u16string(1500, u'长'), std::u16string(2000, u'页'), u"短"};
    uintmax_t afterFirstRound = 0;
    for (int update = 0; update < 1000; ++update) {
        const Row& r = stored[size_t(update % 20)];
        std::vector<Value> values = r.values;
        values[2] = lengths[update / 20 % 3];
        ASSERT_TRUE(updateRow(db, u"t", r.location, values));
        if (update == 59)
            afterFirstRound = std::filesystem::file_size(file);
    }
    EXPECT_LE(std::filesystem::file_size(file), afterFirstRound * 12 / 10) << "first round: " << afterFirstRound;
    expectPeersAgree(file, "t", 3000);
    expectConsistent(file);
}

// A large import is read and written in batches; a bad record near its end still leaves
// the file exactly as it was.
TEST(WriterPeers, ALargeImportIsAllOrNothing)
{
    testsupport::TempDir dir;
    const std::string file = createdFile(dir, "CREATE TABLE t (id COUNTER, name TEXT(20) NOT NULL, amount LONG);"
                                              "CREATE UNIQUE INDEX byName ON t (name)");
    std::string printed;
    std::string csv = "name,amount\r\n";
    for (int i = 0; i < 20000; ++i)
        csv += "\"n" + std::to_string(i * 7 % 20000) + "\"," + std::to_string(i) + "\r\n";
    const std::string rows = (dir.path() / "rows.csv").string();
    const std::string before = testsupport::readFile(file);
    struct Case {
        std::string tail;
        std::string message;
    } cases[] = {
        {"\"n5\",1\r\n", "rows.csv line 20002: the value is already in unique index byName"},
        {"\"late\",x\r\n", "rows.csv: line 20002: "},
        {"\"open,1\r\n", "rows.csv: line 20002: a quoted value is never closed"},
    };
    for (const Case& c : cases) {
        writeText(rows, csv + c.tail);
        EXPECT_EQ(taolinDb({"import", file, "t", rows}, &printed), 1);
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_EQ(testsupport::readFile(file), before);
    }
    writeText(rows, csv);
    ASSERT_EQ(taolinDb({"import", file, "t", rows}, &printed), 0) << printed;
    EXPECT_EQ(printed, "20000 rows imported into t\n");
    expectPeersAgree(file, "t", 20000);
    expectConsistent(file);
}
