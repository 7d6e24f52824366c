// Files written from nothing: schema errors, refused rows leave nothing half-written,
// passwords, multi-level index trees, texts that start like a compressed value, files too
// large to describe refused, and the check catching damaged bookkeeping.
#include "jet/Check.h"
#include "jet/Database.h"
#include "jet/FileCreator.h"
#include "jet/PageImages.h"
#include "jet/SchemaParser.h"
#include "jet/Text.h"
#include "support/BuildSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace jet;

// Each test process gets its own directory, named by its process id, so concurrent runs do not
// share files. The directory is created on demand.
fs::path tempFile(const std::string& name)
{
    fs::path dir = fs::temp_directory_path() / ("taolin-creator-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// Parses the schema text and turns each parsed table into a TableContent with no rows, ready for a
// test to fill.
NewDatabase databaseOf(const std::string& schema)
{
    auto tables = parseSchema(schema);
    EXPECT_TRUE(tables.ok()) << tables.error();
    NewDatabase db;
    for (auto& s : tables.value())
        db.tables.push_back(TableContent{s, {}, 0});
    return db;
}

// Each refused schema must fail with a message containing the expected text, including the line
// number where the parser gives one. Column names clash regardless of case, as a and A show.
TEST(SchemaParser, RefusesWhatItCannotWrite)
{
    struct Case {
        const char* schema;
        const char* expected;
    } cases[] = {
        {"CREATE TABLE t (a FLOAT)", "unknown type FLOAT"},
        {"CREATE TABLE t (a LONG,\n b TEXT(300))", "size from 1 to 255"},
        {"CREATE TABLE t (a LONG\n", "line 2: expected \")\""},
        {"CREATE TABLE t (a COUNTER, b COUNTER)", "more than one autonumber"},
        {"CREATE TABLE t (a LONG, A TEXT)", "two columns named A"},
        {"CREATE TABLE t (a LONG);\nCREATE INDEX i ON t (b)", "line 2: table t has no column b"},
        {"CREATE INDEX i ON t (b)", "not created before it"},
        {"CREATE TABLE t (a MEMO); CREATE INDEX i ON t (a)", "cannot be indexed"},
        {"CREATE TABLE MSysX (a LONG)", "reserved"},
    };
    for (const Case& c : cases) {
        auto r = parseSchema(c.schema);
        ASSERT_FALSE(r.ok()) << c.schema;
        EXPECT_NE(r.error().find(c.expected), std::string::npos) << c.schema << " -> " << r.error();
    }
    // The accepted schema uses lowercase keywords and bracketed Chinese names. The primary key
    // becomes the first index and the unique index the second, DESC clears ascending, and TEXT
    // with no size gets 255.
    auto ok = parseSchema("create table [会员 t] (编号 counter, 名称 text not null, primary key (编号));\n"
                          "create unique index 按名称 on [会员 t] (名称 desc)");
    ASSERT_TRUE(ok.ok()) << ok.error();
    ASSERT_EQ(ok->at(0).indexes.size(), 2u);
    EXPECT_TRUE(ok->at(0).indexes[0].primaryKey);
    EXPECT_FALSE(ok->at(0).indexes[1].columns[0].ascending);
    EXPECT_EQ(ok->at(0).columns[1].size, 255);
}

// Each case copies the empty database already written and adds rows that must be refused. The
// error names the fault, and failure.row gives the zero-based index of the bad row. The file on
// disk keeps its old size, with no .taolin-tmp file left beside it.
TEST(FileCreator, RefusedRowLeavesTheOldFileAndNamesTheRow)
{
    fs::path file = tempFile("refused.mdb");
    NewDatabase db = databaseOf("CREATE TABLE t (id COUNTER, name TEXT(10) NOT NULL, PRIMARY KEY (id));"
                                "CREATE UNIQUE INDEX byName ON t (name)");
    ASSERT_TRUE(writeDatabaseFile(file, db).ok());
    auto before = fs::file_size(file);

    struct Case {
        std::vector<std::vector<Value>> rows;
        size_t badRow;
        const char* expected;
    } cases[] = {
        {{{Value{}, std::u16string(u"a")}, {Value{}, Value{}}}, 1, "required"},
        {{{Value{}, std::u16string(u"a")}, {Value{}, std::u16string(u"A")}}, 1, "unique index byName"},
        {{{Value{}, std::u16string(u"张伟")}, {Value{}, std::u16string(u"张伟  ")}}, 1, "unique index byName"},
        {{{Value{}, std::u16string(u"01234567890")}}, 0, "longer than 10"},
        {{{int32_t(5), std::u16string(u"x")}, {int32_t(5), std::u16string(u"y")}}, 1, "PrimaryKey"},
        {{{Value{}, std::u16string(u"\uFEFF\u3000")}}, 0, "starts with U+FEFF and holds U+3000"},
    };
    for (const Case& c : cases) {
        NewDatabase next = db;
        next.tables[0].rows = c.rows;
        RowFailure failure;
        auto r = writeDatabaseFile(file, next, &failure);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
        EXPECT_EQ(failure.row, c.badRow) << r.error();
        EXPECT_EQ(fs::file_size(file), before);
        EXPECT_FALSE(fs::exists(file.string() + ".taolin-tmp"));
    }
    // After all the refusals, the file written first is still consistent.
    auto check = checkDatabase(file, u"");
    ASSERT_TRUE(check.ok());
    EXPECT_TRUE(check->consistent());
}

TEST(FileCreator, PasswordOpensOnlyWithItself)
{
    // The password the client's own data.mdb carries, from the build's settings.
    const auto settings = testsupport::buildSettings();
    ASSERT_TRUE(settings) << "no client.ini in TAOLIN_BUILD_DIR/src";
    const std::u16string password = fromUtf8(settings->databasePassword);
    // Swaps the case of every ASCII letter by adding or subtracting 32. A password with no letters
    // comes out unchanged, and the case check below is then skipped.
    std::u16string otherCase = password;
    for (char16_t& c : otherCase)
        c = c >= u'a' && c <= u'z' ? c - 32 : c >= u'A' && c <= u'Z' ? c + 32 : c;

    fs::path file = tempFile("locked.mdb");
    NewDatabase db = databaseOf("CREATE TABLE t (a LONG)");
    db.password = password;
    ASSERT_TRUE(writeDatabaseFile(file, db).ok());
    auto info = Database::inspect(file);
    ASSERT_TRUE(info.ok());
    EXPECT_TRUE(info->hasPassword);
    EXPECT_FALSE(Database::open(file, u"wrong").ok());
    // A password missing its last character is refused just like a wrong one.
    EXPECT_FALSE(Database::open(file, password.substr(0, password.size() - 1)).ok());
    if (otherCase != password) {
        EXPECT_FALSE(Database::open(file, otherCase).ok()) << "the password is case-sensitive";
    }
    ASSERT_TRUE(Database::open(file, password).ok());
    EXPECT_TRUE(checkDatabase(file, password)->consistent());

    // Writing the same database again with an empty password replaces the file with one that has
    // no password.
    db.password.clear();
    ASSERT_TRUE(writeDatabaseFile(file, db).ok());
    EXPECT_FALSE(Database::inspect(file)->hasPassword);
}

// Six thousand rows fill index pages of more than one level. The file must reopen with the right
// row and autonumber counts and pass the check with no findings, every key compared.
TEST(FileCreator, ManyRowsMakeMultiLevelIndexesThatReadBack)
{
    fs::path file = tempFile("many.mdb");
    NewDatabase db = databaseOf("CREATE TABLE 名单 (id COUNTER, name TEXT(60), note MEMO, PRIMARY KEY (id));"
                                "CREATE INDEX byName ON 名单 (name DESC)");
    for (int i = 0; i < 6000; ++i) {
        // 7919 shares no factor with 6000, so i * 7919 % 6000 visits each number from 0 to 5999
        // once, in scrambled order: i = 1 gives 1919 and i = 2 gives 3838. Names stay unique but
        // arrive unsorted. Odd rows get Latin names and even rows Chinese ones.
        const std::string latin = "name " + std::to_string(i * 7919 % 6000) + std::string(30, 'x');
        const std::string chinese = "会员" + std::to_string(i * 7919 % 6000) + "号 陶林社";
        // Every 500th row, row 500 among them, carries a 5000-character memo; all other rows leave
        // the memo null.
        db.tables[0].rows.push_back({Value{}, fromUtf8(i % 2 ? latin : chinese),
                                     i % 500 == 0 ? Value{std::u16string(5000, u'长')} : Value{}});
    }
    ASSERT_TRUE(writeDatabaseFile(file, db).ok());
    auto opened = Database::open(file, u"");
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->tableNames(), std::vector<std::u16string>{u"名单"});
    auto table = opened->table(u"名单");
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table->rowCount, 6000u);
    EXPECT_EQ(table->autoNumber, 6000u);
    auto rows = opened->readRows(table.value());
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(std::get<std::u16string>(rows->at(500).values[2]), std::u16string(5000, u'长'));
    auto check = checkDatabase(file, u"");
    ASSERT_TRUE(check.ok());
    for (const auto& f : check->findings)
        ADD_FAILURE() << f;
    for (const auto& n : check->notes)
        ADD_FAILURE() << "every key should be compared: " << n;
}

// U+FEFF is FF FE in UCS-2LE, the mark of a compressed value: texts and memos that start
// with it read back whole, and the index holds their keys (found by fuzzing).
TEST(FileCreator, TextsStartingWithTheCompressionMarkReadBackWhole)
{
    fs::path file = tempFile("mark.mdb");
    NewDatabase db = databaseOf("CREATE TABLE t (id COUNTER, name TEXT(10), note MEMO, PRIMARY KEY (id));"
                                "CREATE INDEX byName ON t (name)");
    // Each text fills both the indexed name and the memo, and the last one has the mark second
    // rather than first. The extra row has a null name and a memo long enough to need long-value
    // pages.
    const std::vector<std::u16string> texts = {u"\uFEFF", u"\uFEFF\uFFFD", u"\uFEFFabc", u"\uFEFF陶林社", u"a\uFEFF"};
    for (const std::u16string& text : texts)
        db.tables[0].rows.push_back({Value{}, text, text});
    const std::u16string longMemo = u"\uFEFF" + std::u16string(3000, u'林');
    db.tables[0].rows.push_back({Value{}, Value{}, longMemo});
    ASSERT_TRUE(writeDatabaseFile(file, db).ok());
    auto opened = Database::open(file, u"");
    ASSERT_TRUE(opened.ok());
    auto rows = opened->readRows(opened->table(u"t").value());
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), texts.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(std::get<std::u16string>(rows->at(i).values[1]), texts[i]) << i;
        EXPECT_EQ(std::get<std::u16string>(rows->at(i).values[2]), texts[i]) << i;
    }
    EXPECT_EQ(std::get<std::u16string>(rows->back().values[2]), longMemo);
    auto check = checkDatabase(file, u"");
    ASSERT_TRUE(check.ok());
    for (const auto& f : check->findings)
        ADD_FAILURE() << f;
}

TEST(FileCreator, RefusesWhatItCannotDescribeWithoutOverrunningAPage)
{
    RowPage page(1);
    // Two rows are refused with FormatError rather than written past the page: one as large as a
    // whole page, and one added after the page reports no room.
    EXPECT_THROW(page.add(Bytes(kPageSize, 0)), FormatError);
    while (page.fits(100))
        page.add(Bytes(100, 7));
    EXPECT_THROW(page.add(Bytes(100, 7)), FormatError);

    // One long-value page per row: more pages than page 1's global map can describe.
    fs::path file = tempFile("too-many-pages.mdb");
    // The file is removed first, so its absence afterwards shows that the refused write created
    // nothing.
    fs::remove(file);
    NewDatabase db = databaseOf("CREATE TABLE t (id COUNTER, note MEMO)");
    const Value note = std::u16string(1100, u'页');
    // globalUsageMapCapacity() rows, each with a 1100-character memo, ask for more pages than page
    // 1 can map. The refusal must name the limit and leave neither the file nor its temporary.
    db.tables[0].rows.assign(globalUsageMapCapacity(), {Value{}, note});
    auto refused = writeDatabaseFile(file, db);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("more than 31968 pages"), std::string::npos) << refused.error();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.string() + ".taolin-tmp"));
}

// Flips one byte of the file and expects the check to name the damage.
TEST(Check, FindsDamagedBookkeeping)
{
    fs::path file = tempFile("damaged.mdb");
    NewDatabase db = databaseOf("CREATE TABLE t (id COUNTER, name TEXT(20)); CREATE INDEX byName ON t (name)");
    for (int i = 0; i < 5; ++i)
        db.tables[0].rows.push_back({Value{}, fromUtf8("会员" + std::to_string(i))});
    ASSERT_TRUE(writeDatabaseFile(file, db).ok());
    auto table = Database::open(file, u"")->table(u"t");
    ASSERT_TRUE(table.ok());
    // The table's definition page and its first index's root page fix where the damaged bytes lie,
    // with pages 4096 bytes long.
    const uint32_t tdef = table->page;
    const uint32_t root = table->realIndexes[0].rootPage;

    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        const char* expected;
    } cases[] = {
        {"row count", tdef * 4096 + 16, 9, "counts 9 rows but 5 are live"},
        {"global map marks page 2 free", 4096 + 4096 - 69 + 5, 0x04, "marks it free"},
        {"index entry changed (a byte of 会's code)", root * 4096 + 480 + 2, 0x00, "do not match"},
    };
    // Each case saves the byte, writes the damaged value, runs the check, then puts the byte back,
    // so one case's damage never reaches the next. The final check shows every byte was restored.
    for (const Case& c : cases) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(std::streamoff(c.offset));
        char old = 0;
        f.get(old);
        f.seekp(std::streamoff(c.offset));
        f.put(char(c.value));
        f.close();
        auto check = checkDatabase(file, u"");
        ASSERT_TRUE(check.ok()) << c.what;
        bool found = false;
        for (const auto& finding : check->findings)
            found = found || finding.find(c.expected) != std::string::npos;
        EXPECT_TRUE(found) << c.what;
        std::fstream g(file, std::ios::in | std::ios::out | std::ios::binary);
        g.seekp(std::streamoff(c.offset));
        g.put(old);
    }
    EXPECT_TRUE(checkDatabase(file, u"")->consistent());
}

// Damage a byte flip in the bookkeeping does not show: the last piece of a long value
// pointing back at itself (readers stop at the value's length and never see it), and a
// user table whose definition does not decode. Both are findings.
TEST(Check, FindsLoopedLongValuesAndUndecodableTables)
{
    fs::path file = tempFile("looped.mdb");
    NewDatabase db = databaseOf("CREATE TABLE t (id COUNTER, note MEMO)");
    db.tables[0].rows.push_back({Value{}, std::u16string(5000, u'长')}); // a chain of LVAL rows
    ASSERT_TRUE(writeDatabaseFile(file, db).ok());
    const uint32_t tdef = Database::open(file, u"")->table(u"t")->page;

    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    // Reads n bytes at an offset as a little-endian number, first byte lowest.
    auto read = [&](size_t at, size_t n) {
        uint32_t v = 0;
        f.seekg(std::streamoff(at));
        for (size_t i = 0; i < n; ++i)
            v |= uint32_t(uint8_t(f.get())) << (8 * i);
        return v;
    };
    // Writes the low n bytes of v at an offset, least significant byte first.
    auto write = [&](size_t at, uint32_t v, size_t n) {
        f.seekp(std::streamoff(at));
        for (size_t i = 0; i < n; ++i)
            f.put(char(v >> (8 * i)));
    };
    const size_t pages = size_t(fs::file_size(file) / 4096);
    int looped = 0;
    for (size_t page = 0; page < pages; ++page) {
        const size_t base = page * 4096;
        // Only data pages whose owner field holds the LVAL marker are looked at; every other page
        // is skipped.
        if (read(base, 1) != 0x01 || read(base + 4, 4) != 0x4C41564C) // a data page owned by "LVAL"
            continue;
        for (uint32_t slot = 0; slot < read(base + 12, 2); ++slot) {
            // The slot table starts at byte 14 of the page, two bytes per slot, and the low 13
            // bits of a slot give the row's offset within the page.
            const size_t row = base + (read(base + 14 + 2 * slot, 2) & 0x1FFF);
            // A row whose first four bytes are zero is the last piece of the chain. Writing the
            // page number shifted left by 8 bits, with the slot in the low byte, makes it point at
            // itself: page 5, slot 1 gives 0x501.
            if (read(row, 4) == 0) {
                write(row, uint32_t(page) << 8 | slot, 4);
                ++looped;
            }
        }
    }
    ASSERT_EQ(looped, 1) << "the memo's chain has one last piece";
    f.close();

    // Runs the check and returns its findings, or an empty list if the check itself failed.
    auto findings = [&] {
        auto check = checkDatabase(file, u"");
        EXPECT_TRUE(check.ok());
        return check.ok() ? check->findings : std::vector<std::string>{};
    };
    auto has = [](const std::vector<std::string>& all, const std::string& text) {
        return std::any_of(all.begin(), all.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has(findings(), "the long-value chain loops back")) << "looped chain";

    // The same stream is reopened because the read and write lambdas hold a reference to f.
    f.open(file, std::ios::in | std::ios::out | std::ios::binary);
    write(size_t(tdef) * 4096 + 45, 0xFFFF, 2); // more columns than the definition holds
    f.close();
    EXPECT_TRUE(has(findings(), "table t: the definition cannot be decoded")) << "undecodable definition";
}

} // namespace
