// taolin-db import in another process, ended abruptly at random moments: whatever moment
// it was, the next open sees the rows before the import or all of them, and a consistent
// file. (The journal's own tests stop a commit before each of its writes.)
#include "jet/Check.h"
#include "jet/Database.h"
#include "jet/File.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace jet {
namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;

// Each import adds this many rows, so every count the reopen may legally see is a multiple of it.
constexpr int kRowsPerImport = 800;
constexpr int kKills = 10;

// Opens the file afresh and counts table t's rows with a visitor that accepts each one. Any
// failure is recorded as a non-fatal expectation and yields 0, which the caller's count check then
// rejects.
uint64_t rowCount(const fs::path& file)
{
    Result<Database> db = Database::open(file, u"");
    EXPECT_TRUE(db) << (db ? "" : db.error());
    if (!db)
        return 0;
    Result<TableDef> table = db->table(u"t");
    EXPECT_TRUE(table);
    Result<uint64_t> rows = db->scanRows(table.value(), [](const Row&) { return true; });
    EXPECT_TRUE(rows);
    return rows ? rows.value() : 0;
}

TEST(ImportCrash, EveryReopenSeesTheOldOrTheNewRows)
{
    testsupport::TempDir dir;
    const fs::path db = dir.path() / "data.mdb";
    const fs::path schema = dir.write("schema.sql", "CREATE TABLE t (id LONG, name TEXT(50), note MEMO);"
                                                    "CREATE INDEX by_id ON t (id)");
    std::string csv = "id,name,note\r\n";
    for (int i = 0; i < kRowsPerImport; ++i)
        csv += std::to_string(i) + ",\"成员" + std::to_string(i) + "\",\"" + std::string(i % 7 * 40, 'x') + "\"\r\n";
    const fs::path rows = dir.write("rows.csv", csv);
    ASSERT_EQ(testsupport::runProgram(TAOLIN_DB_TOOL, {"create", pathText(db), "--schema", pathText(schema)}), 0);
    const std::vector<std::string> import = {"import", pathText(db), "t", pathText(rows)};

    // One whole import tells how long one lasts here.
    const auto start = std::chrono::steady_clock::now();
    // The timing run leaves 800 rows, the baseline for the first kill.
    ASSERT_EQ(testsupport::runProgram(TAOLIN_DB_TOOL, import), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    uint64_t expected = kRowsPerImport;
    ASSERT_EQ(rowCount(db), expected);

    std::mt19937 random(std::random_device{}());
    // Kill moments run up to 1.25 times the measured import, so a kill can also land after an
    // import has finished and kept its rows.
    std::uniform_int_distribution<int64_t> moment(0, whole.count() * 5 / 4);
    int undone = 0;
    int kept = 0;
    for (int k = 0; k < kKills; ++k) {
        ChildProcess child(TAOLIN_DB_TOOL, import);
        ASSERT_TRUE(child.started());
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        child.kill();

        const uint64_t now = rowCount(db);
        SCOPED_TRACE("kill " + std::to_string(k) + ": " + std::to_string(now) + " rows");
        // A reopen must see the previous count or exactly one more import. Expected then moves to
        // what was seen, so after a kept import the next baseline is 1600, not 800.
        ASSERT_TRUE(now == expected || now == expected + kRowsPerImport);
        (now == expected ? undone : kept)++;
        expected = now;
        // Besides the count, the whole file must pass the consistency check after every kill.
        Result<CheckReport> report = checkDatabase(db, u"");
        ASSERT_TRUE(report) << report.error();
        EXPECT_TRUE(report->consistent()) << (report->findings.empty() ? "" : report->findings.front());
    }
    std::printf("%d imports undone, %d kept whole\n", undone, kept);
}

} // namespace
} // namespace jet
