// Damage that reads as plausible values: fixed columns sharing bytes or lying past the
// fixed area, and a data page lost from a table's page list. `check` names each, and
// `count` and `export` refuse or warn instead of printing wrong or missing rows quietly.
#include "Commands.h"
#include "jet/Check.h"
#include "jet/Database.h"
#include "jet/FileCreator.h"
#include "jet/FileLimits.h"
#include "jet/PageFile.h"
#include "jet/SchemaParser.h"
#include "jet/Text.h"
#include "jet/UsageMap.h"
#include "support/HeapMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace jet;

fs::path tempFile(const std::string& name)
{
    fs::path dir = fs::temp_directory_path() / ("taolin-check-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// A table t of `rows` rows: a long, a date, a text.
fs::path writeTable(const std::string& name, int rows)
{
    const fs::path file = tempFile(name);
    fs::remove(file);
    auto schema = parseSchema("CREATE TABLE t (n LONG, d DATETIME, s TEXT(40))");
    EXPECT_TRUE(schema.ok());
    NewDatabase db;
    db.tables.push_back(TableContent{schema.value()[0], {}, 0});
    for (int i = 0; i < rows; ++i)
        db.tables[0].rows.push_back({int32_t(i), DateTime{43322.0 + i}, fromUtf8("row " + std::to_string(i))});
    EXPECT_TRUE(writeDatabaseFile(file, db).ok());
    return file;
}

void poke(const fs::path& file, uint64_t offset, std::initializer_list<uint8_t> bytes)
{
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(offset));
    for (uint8_t b : bytes)
        f.put(char(b));
}

uint8_t peek(const fs::path& file, uint64_t offset)
{
    std::ifstream f(file, std::ios::binary);
    f.seekg(std::streamoff(offset));
    return uint8_t(f.get());
}

std::vector<std::string> findings(const fs::path& file)
{
    auto check = checkDatabase(file, u"");
    EXPECT_TRUE(check.ok());
    return check.ok() ? check->findings : std::vector<std::string>{};
}

bool mentions(const std::vector<std::string>& all, const std::string& text)
{
    return std::any_of(all.begin(), all.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

struct ToolRun {
    int code;
    std::string out, err;
};

ToolRun tool(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = taolin_db::runTool(args, out, err);
    return {code, out.str(), err.str()};
}

// The long column moved onto the date's bytes, or past what a row can hold: every
// reader would print wrong values, so check finds it and export refuses the table.
TEST(Check, FixedColumnsThatOverlapOrLeaveTheFixedArea)
{
    struct Case {
        const char* what;
        uint16_t offset; // new fixed offset of column n
        const char* expected;
    } cases[] = {
        {"on the date", 4, "fixed columns n (bytes 4 to 7) and d (bytes 4 to 11) overlap"},
        {"past any row", 4090, "fixed column n (bytes 4090 to 4093) lies outside the fixed area"},
    };
    for (const Case& c : cases) {
        const fs::path file = writeTable("columns.mdb", 3);
        auto table = Database::open(file, u"")->table(u"t");
        ASSERT_TRUE(table.ok());
        const Column* n = table->findColumn(u"n");
        const Column* d = table->findColumn(u"d");
        ASSERT_TRUE(n && d);
        ASSERT_EQ(d->fixedOffset, 4u) << "the layout this test edits";
        poke(file, uint64_t(table->page) * 4096 + n->entryOffset + 21, {uint8_t(c.offset), uint8_t(c.offset >> 8)});

        EXPECT_TRUE(mentions(findings(file), c.expected)) << c.what;
        const ToolRun exported = tool({"export", file.string(), "t"});
        EXPECT_NE(exported.code, 0) << c.what;
        EXPECT_EQ(exported.out, "") << c.what;
        EXPECT_NE(exported.err.find(c.expected), std::string::npos) << c.what << ": " << exported.err;
    }
}

// A row whose variable data starts inside a fixed column's bytes is damaged even when
// the definition is sound: the fixed value would be read from the text.
TEST(Check, FixedColumnReachingIntoTheVariableData)
{
    const fs::path file = writeTable("row.mdb", 1);
    auto db = Database::open(file, u"");
    auto table = db->table(u"t");
    auto rows = db->locateRows(table.value());
    ASSERT_TRUE(rows.ok() && rows->size() == 1);
    const RowPointer at = rows->front().data;
    const uint64_t page = uint64_t(at.page) * 4096;
    const uint16_t slot = uint16_t(peek(file, page + 14 + 2 * at.slot) | peek(file, page + 15 + 2 * at.slot) << 8);
    ASSERT_FALSE(slot & 0xC000) << "a live row in place";
    uint16_t end = 4096;
    for (unsigned s = 0; s < at.slot; ++s) // the row ends where the one before it (in slot order) begins
        end = uint16_t(peek(file, page + 14 + 2 * s) | peek(file, page + 15 + 2 * s) << 8) & 0x1FFF;
    // Trailer, from the end: null mask (1 byte for 3 columns), nvar, then var offsets
    // and eod. The first var offset says where the variable data begins: put it in the date.
    const uint64_t firstVarOffset = page + end - 1 - 2 - 2;
    poke(file, firstVarOffset, {uint8_t(2 + 6), 0});
    EXPECT_TRUE(mentions(findings(file), "outside the row's fixed area"));
    EXPECT_NE(tool({"export", file.string(), "t"}).code, 0);
}

// A data page dropped from the table's page list: its rows vanish from every reader.
// check counts them against the definition; count and export say so and fail.
TEST(Check, DataPageLostFromThePageList)
{
    const fs::path file = writeTable("lost.mdb", 3000);
    auto db = Database::open(file, u"");
    auto table = db->table(u"t");
    ASSERT_TRUE(table.ok());
    const std::vector<uint32_t> pages = readUsageMap(db->pages(), table->ownedPages);
    ASSERT_GT(pages.size(), 3u);
    const uint32_t lost = pages[pages.size() / 2];

    // The owned-pages map is an inline map row: kind 0, start page, bitmap.
    const RowPointer map = table->ownedPages;
    const uint64_t base = uint64_t(map.page) * 4096;
    const uint16_t slot = uint16_t(peek(file, base + 14 + 2 * map.slot) | peek(file, base + 15 + 2 * map.slot) << 8);
    const uint64_t row = base + (slot & 0x1FFF);
    ASSERT_EQ(peek(file, row), 0) << "an inline map";
    const uint32_t start = peek(file, row + 1) | peek(file, row + 2) << 8 | peek(file, row + 3) << 16;
    const uint64_t bit = row + 5 + (lost - start) / 8;
    poke(file, bit, {uint8_t(peek(file, bit) & ~(1u << ((lost - start) % 8)))});

    const std::vector<std::string> all = findings(file);
    EXPECT_TRUE(mentions(all, "table t: the definition counts 3000 rows but")) << all.size();

    const ToolRun counted = tool({"count", file.string(), "t"});
    EXPECT_NE(counted.code, 0);
    const int seen = std::stoi(counted.out);
    EXPECT_LT(seen, 3000);
    EXPECT_GT(seen, 0);
    EXPECT_NE(counted.err.find("definition counts 3000"), std::string::npos) << counted.err;

    const ToolRun exported = tool({"export", file.string(), "t"});
    EXPECT_NE(exported.code, 0);
    EXPECT_EQ(size_t(std::count(exported.out.begin(), exported.out.end(), '\n')), size_t(seen) + 1)
        << "the rows that are there, and the header";
    EXPECT_NE(exported.err.find("definition counts 3000"), std::string::npos) << exported.err;

    const ToolRun whole = tool({"count", writeTable("whole.mdb", 3000).string(), "t"});
    EXPECT_EQ(whole.code, 0);
    EXPECT_EQ(whole.out, "3000\n");
    EXPECT_EQ(whole.err, "");
}

// A file of 2 GiB whose pages past the first few belong to nothing and are not marked
// free (zeros, as a file cut short and extended again leaves them): a finding a page,
// half a million in all. The check keeps the first ones and counts the rest, and its
// memory stays bounded (it held every one of them, some 60 MiB, before).
TEST(Check, AFindingForEveryPageOfALargeFileInBoundedMemory)
{
    const fs::path file = writeTable("zeros.mdb", 10);
    const uint64_t pages = kMaxFilePages;
    fs::resize_file(file, pages * 4096); // sparse: no disk taken
    testsupport::HeapMeter meter;
    const auto check = checkDatabase(file, u"");
    const int64_t peak = meter.peakGrowth();
    ASSERT_TRUE(check.ok()) << check.error();
    EXPECT_LT(peak, 16 << 20);
    EXPECT_EQ(check->findings.size(), kFindingsKept);
    EXPECT_GT(check->findingCount(), pages * 99 / 100) << "a finding a page, but for the few the usage map covers";
    EXPECT_EQ(check->findingCount(), check->findings.size() + check->findingsLeftOut);
    EXPECT_TRUE(mentions(check->findings, "belongs to nothing and the global usage map does not mark it free"));

    const ToolRun run = tool({"check", file.string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("(" + std::to_string(check->findingsLeftOut) + " more findings not listed)\n" +
                           std::to_string(check->findingCount()) + " findings\n"),
              std::string::npos);
    fs::remove(file);
}

} // namespace
