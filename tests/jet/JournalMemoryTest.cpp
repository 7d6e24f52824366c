// A journal may be as large as the database (an import into a table's reused pages, an
// update of every row): recovering it reads it a run of records at a time.
#include "jet/Journal.h"
#include "support/HeapMeter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace jet {
namespace {

namespace fs = std::filesystem;
constexpr uint32_t kPage = 4096;

// The disk as it is when the process dies just before the journal is removed: every
// change made, and the journal kept.
class KeepsTheJournal : public JournalIo {
public:
    bool remove(const fs::path& path) override
    {
        return !path.string().ends_with("-journal") && JournalIo::remove(path);
    }
};

TEST(JournalMemory, ALargeJournalIsRecoveredInBoundedMemory)
{
    testsupport::TempDir dir;
    constexpr uint32_t kPages = 4096; // 16 MiB, all of it in the journal
    std::string before(size_t(kPages) * kPage, '\0');
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = static_cast<char>(i / kPage * 7 + i);
    const fs::path db = dir.write("data.mdb", before);

    KeepsTheJournal io;
    {
        auto journal = Journal::begin(db, kPage, io);
        ASSERT_TRUE(journal);
        for (uint32_t n = 0; n < kPages; ++n)
            ASSERT_TRUE(journal->writePage(n, std::vector<uint8_t>(kPage, 0xEE)));
        EXPECT_FALSE(journal->commit()) << "the journal could not be removed: not committed";
    }
    ASSERT_TRUE(fs::exists(Journal::journalPath(db)));
    ASSERT_GT(fs::file_size(Journal::journalPath(db)), uint64_t(kPages) * kPage);
    dir.write("data.mdb", std::string(before.size(), '\xEE')); // as the crash left it

    testsupport::HeapMeter meter;
    EXPECT_EQ(Journal::recover(db), Journal::Recovery::RolledBack);
    EXPECT_LT(meter.peakGrowth(), 4 << 20);
    EXPECT_EQ(testsupport::readFile(db), before);
    EXPECT_FALSE(fs::exists(Journal::journalPath(db)));
}

} // namespace
} // namespace jet
