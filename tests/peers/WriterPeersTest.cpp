// Files the row writer changed, read by the two independent readers: every row our
// reader sees (and no other) is listed by mdb-export and by mdb-reader, and both agree
// with the row count kept in the table definition.
#include "jet/TableWriter.h"
#include "jet/WriterFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace jet;
using writertest::Cells;
using writertest::FixtureCopy;

namespace {

struct PeerTable {
    bool ran = false;
    uint64_t rowCount = 0;
    std::vector<Cells> rows;
};

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        if (pclose(p) != 0)
            out.clear();
    }
    return out;
}

std::string quoted(const std::string& s)
{
    return "'" + s + "'"; // test paths and table names hold no quote
}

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
    const std::string rows = run("mdb-export -H -Q -b hex -d " + quoted("\x1f") + " -R " + quoted("\x1e") + " -0 " +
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
void expectPeersAgree(const FixtureCopy& file, const std::string& table, size_t expectedRows)
{
    Database db = file.open();
    const std::u16string name = fromUtf8(table);
    const std::vector<Cells> ours = sorted(writertest::ourRows(db, name));
    EXPECT_EQ(ours.size(), expectedRows);
    EXPECT_EQ(db.table(name)->rowCount, expectedRows);
    for (const auto& [name, peer] : {std::pair{"mdb-export", mdbExport(file.path(), table)},
                                     std::pair{"mdb-reader", mdbReader(file.path(), table)}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(peer.ran) << "could not read " << file.path();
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
    SKIP_WITHOUT_FIXTURE(fixture);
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
    expectPeersAgree(file, "Table1", 7 + 60 - 4);

    ASSERT_EQ(deleteAllRows(db, u"Table1").value(), 63u);
    expectPeersAgree(file, "Table1", 0);
}

TEST(WriterPeers, MemosOfEveryStorageFormReadAlike)
{
    const char* fixture = "jackcess-fixedNumericTestV2003.mdb";
    SKIP_WITHOUT_FIXTURE(fixture);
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
    expectPeersAgree(file, "test", 4);
}
