// A row change interrupted at any point: every later open shows the table exactly as
// it was before the change or exactly as after it, never a mixture.
#include "jet/TableWriter.h"
#include "jet/WriterFixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

using namespace jet;
using writertest::Cells;
using writertest::FixtureCopy;

namespace {

int runHelper(const std::string& mode, const std::filesystem::path& file, int stopAt)
{
    // The path is wrapped in single quotes so spaces in it survive the shell.
    const std::string command =
        std::string(WRITER_CRASH_HELPER) + " " + mode + " '" + file.string() + "' " + std::to_string(stopAt);
    int status = std::system(command.c_str());
    // The helper's exit status, or -1 when it did not exit normally, e.g. was killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Value decimal(int64_t n)
{
    Decimal d;
    d.negative = n < 0;
    d.low = static_cast<uint64_t>(n < 0 ? -n : n);
    return d;
}

// The table as our reader sees it, with the count its definition keeps.
std::pair<std::vector<Cells>, uint32_t> tableState(const std::filesystem::path& file)
{
    auto db = Database::open(file, u"");
    EXPECT_TRUE(db) << db.error();
    if (!db)
        return {};
    return {writertest::ourRows(db.value(), u"test"), db->table(u"test")->rowCount};
}

} // namespace

TEST(WriterCrash, UpdateAndDeleteAllInterruptedAnywhereShowBeforeOrAfter)
{
    const char* fixture = "jackcess-fixedNumericTestV2003.mdb";
    REQUIRE_FIXTURE(fixture);
    FixtureCopy prepared(fixture);
    {
        Database db = prepared.open();
        // Twelve rows with memos of 0 to 5500 characters give update and deleteall several long
        // values to change.
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(insertRow(db, u"test", {std::u16string(500 * i, u'p'), decimal(i), Value(), Value(), Value(), Value(), Value()}));
    }
    const auto before = tableState(prepared.path());
    for (const std::string mode : {"update", "deleteall"}) {
        SCOPED_TRACE(mode);
        const std::filesystem::path work = prepared.dir() / "work.mdb";
        std::filesystem::copy_file(prepared.path(), work, std::filesystem::copy_options::overwrite_existing);
        // Stop-at 0 runs the change to the end, giving the state after it.
        ASSERT_EQ(runHelper(mode, work, 0), 0);
        const auto after = tableState(work);
        // If the change left the table as before, every interrupted run would pass trivially.
        ASSERT_NE(after, before);
        int stops = 0;
        // Each run starts from a fresh copy and stops one disk step later than the last, until the
        // helper finishes (status 0) before reaching its stop.
        for (int stopAt = 1;; ++stopAt) {
            std::filesystem::copy_file(prepared.path(), work, std::filesystem::copy_options::overwrite_existing);
            const int status = runHelper(mode, work, stopAt);
            ASSERT_TRUE(status == 9 || status == 0) << "stop at " << stopAt << ": status " << status;
            const auto seen = tableState(work);
            EXPECT_TRUE(seen == before || seen == after) << "stop at " << stopAt;
            if (status == 0)
                break;
            ++stops;
        }
        // More than four stops shows the change spans several disk steps, so states between them
        // were tried.
        EXPECT_GT(stops, 4);
    }
}
