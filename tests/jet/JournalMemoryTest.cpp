// A journal may be as large as the database (an import into a table's reused pages, an
// update of every row): recovering it reads it a run of records at a time.
#include "jet/Journal.h"
#include "support/HeapMeter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace jet {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kPage = 4096;

Bytes readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The disk as it is when the process dies just before the journal is removed: every
// change made, and the journal kept.
class KeepsTheJournal : public JournalIo {
public:
    bool remove(const fs::path& path) override { return path.string().ends_with("-journal") ? false : JournalIo::remove(path); }
};

TEST(JournalMemory, ALargeJournalIsRecoveredInBoundedMemory)
{
    testsupport::TempDir dir;
    const fs::path db = dir.path() / "data.mdb";
    constexpr uint32_t kPages = 4096; // 16 MiB, all of it in the journal
    Bytes before(size_t(kPages) * kPage);
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = static_cast<uint8_t>(i / kPage * 7 + i);
    writeAll(db, before);

    KeepsTheJournal io;
    {
        auto journal = Journal::begin(db, kPage, io);
        ASSERT_TRUE(journal);
        for (uint32_t n = 0; n < kPages; ++n)
            ASSERT_TRUE(journal->writePage(n, Bytes(kPage, 0xEE)));
        EXPECT_FALSE(journal->commit()) << "the journal could not be removed: not committed";
    }
    ASSERT_TRUE(fs::exists(Journal::journalPath(db)));
    ASSERT_GT(fs::file_size(Journal::journalPath(db)), uint64_t(kPages) * kPage);
    writeAll(db, Bytes(before.size(), 0xEE)); // as the crash left it

    testsupport::HeapMeter meter;
    EXPECT_EQ(Journal::recover(db), Journal::Recovery::RolledBack);
    EXPECT_LT(meter.peakGrowth(), 4 << 20);
    EXPECT_EQ(readAll(db), before);
    EXPECT_FALSE(fs::exists(Journal::journalPath(db)));
}

} // namespace
} // namespace jet
