// The rollback journal: commit, rollback, recovery of hot and damaged journals, and a
// helper process stopped before every single change it makes to the disk; the stash
// that keeps a large transaction's pages.
#include "jet/Journal.h"
#include "jet/PageStash.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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

Bytes page(uint8_t fill) { return Bytes(kPage, fill); }

// Four pages, each filled with its number.
Bytes beforeImage()
{
    Bytes file;
    for (uint8_t n = 0; n < 4; ++n) {
        const Bytes p = page(n);
        file.insert(file.end(), p.begin(), p.end());
    }
    return file;
}

// What the helper's transaction makes of beforeImage().
Bytes afterImage()
{
    Bytes file = beforeImage();
    for (uint32_t n : {1u, 3u})
        std::fill(file.begin() + n * kPage, file.begin() + (n + 1) * kPage, uint8_t(0xA0 + n));
    for (uint32_t n : {4u, 5u}) {
        const Bytes p = page(uint8_t(0xA0 + n));
        file.insert(file.end(), p.begin(), p.end());
    }
    return file;
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path().empty());
        db_ = dir_.path() / "data.mdb";
        writeAll(db_, beforeImage());
    }

    fs::path journalFile() const { return Journal::journalPath(db_); }

    int runHelper(const char* mode, int stopAt, bool torn) const
    {
        return testsupport::runProgram(JOURNAL_CRASH_HELPER,
                                       {mode, pathText(db_), std::to_string(stopAt), torn ? "1" : "0"});
    }

    // Leaves the transaction's pages in the file and its journal beside it, as a crash
    // just before the journal's removal would.
    void makeHotJournal() const
    {
        ASSERT_EQ(runHelper("commit", kStepRemoveJournal, false), 9);
        ASSERT_EQ(readAll(db_), afterImage());
        ASSERT_TRUE(fs::exists(journalFile()));
    }

    // Changes to the disk in the helper's commit: journal write, sync, directory sync,
    // four page writes, file sync, then the journal's removal.
    static constexpr int kStepRemoveJournal = 9;

    testsupport::TempDir dir_;
    fs::path db_;
};

TEST_F(JournalTest, CommitWritesEveryPageAndRemovesTheJournal)
{
    EXPECT_EQ(runHelper("commit", 0, false), 0);
    EXPECT_EQ(readAll(db_), afterImage());
    EXPECT_FALSE(fs::exists(journalFile()));
    EXPECT_EQ(Journal::recover(db_), Journal::Recovery::NoJournal);
    EXPECT_EQ(readAll(db_), afterImage());
}

TEST_F(JournalTest, StagedPagesAreSeenByTheTransactionOnly)
{
    auto journal = Journal::begin(db_, kPage);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->pageCount(), 4u);
    EXPECT_FALSE(journal->writePage(5, page(0xEE))) << "a page past the end would leave a hole";
    EXPECT_FALSE(journal->writePage(1, Bytes(100, 0xEE))) << "only whole pages";
    ASSERT_TRUE(journal->writePage(2, page(0xEE)));
    ASSERT_TRUE(journal->writePage(4, page(0xEF)));
    EXPECT_EQ(journal->pageCount(), 5u);

    Bytes seen(kPage);
    ASSERT_TRUE(journal->readPage(2, seen));
    EXPECT_EQ(seen, page(0xEE));
    ASSERT_TRUE(journal->readPage(3, seen));
    EXPECT_EQ(seen, page(3));
    EXPECT_FALSE(journal->readPage(5, seen));
    EXPECT_EQ(readAll(db_), beforeImage()) << "nothing reaches the file before commit";

    journal->rollback();
    EXPECT_EQ(journal->pageCount(), 4u);
    ASSERT_TRUE(journal->writePage(0, page(0x77)));
    ASSERT_TRUE(journal->commit());
    Bytes expected = beforeImage();
    std::fill(expected.begin(), expected.begin() + kPage, uint8_t(0x77));
    EXPECT_EQ(readAll(db_), expected);

    // Dropping a transaction with staged pages leaves the file alone.
    ASSERT_TRUE(journal->writePage(1, page(0x55)));
    journal.reset();
    EXPECT_EQ(readAll(db_), expected);
    EXPECT_FALSE(fs::exists(journalFile()));
}

TEST_F(JournalTest, HotJournalIsRolledBackOnceOnOpen)
{
    makeHotJournal();
    EXPECT_EQ(Journal::recover(db_), Journal::Recovery::RolledBack);
    EXPECT_EQ(readAll(db_), beforeImage());
    EXPECT_FALSE(fs::exists(journalFile()));
    EXPECT_EQ(Journal::recover(db_), Journal::Recovery::NoJournal);

    // begin() recovers by itself before it hands out a transaction.
    makeHotJournal();
    ASSERT_TRUE(Journal::begin(db_, kPage));
    EXPECT_EQ(readAll(db_), beforeImage());
}

// A journal that is cut short or altered cannot be trusted, and by the protocol it only
// arises before the file was touched: it is removed and the file is left as it is.
TEST_F(JournalTest, DamagedJournalIsRemovedWithoutTouchingTheFile)
{
    makeHotJournal();
    const Bytes intact = readAll(journalFile());
    ASSERT_EQ(intact.size(), 28u + 2 * (4 + kPage) + 4);

    struct Damage {
        const char* what;
        Bytes journal;
    };
    std::vector<Damage> damages;
    for (size_t at : {size_t(0), size_t(12), size_t(20), size_t(30), intact.size() / 2, intact.size() - 1}) {
        Bytes flipped = intact;
        flipped[at] ^= 0x01;
        damages.push_back({"byte flipped", flipped});
    }
    for (size_t length : {size_t(0), size_t(10), size_t(32), intact.size() / 2, intact.size() - 1})
        damages.push_back({"cut short", Bytes(intact.begin(), intact.begin() + length)});
    Bytes longer = intact;
    longer.push_back(0);
    damages.push_back({"longer", longer});

    for (const Damage& damage : damages) {
        SCOPED_TRACE(std::string(damage.what) + ", " + std::to_string(damage.journal.size()) + " bytes");
        writeAll(db_, afterImage());
        writeAll(journalFile(), damage.journal);
        EXPECT_EQ(Journal::recover(db_), Journal::Recovery::DiscardedIncomplete);
        EXPECT_FALSE(fs::exists(journalFile()));
        EXPECT_EQ(readAll(db_), afterImage());
    }
}

TEST_F(JournalTest, OneWriterAtATimeAndRecoveryWaitsForIt)
{
    auto first = Journal::begin(db_, kPage);
    ASSERT_TRUE(first);
    EXPECT_FALSE(Journal::begin(db_, kPage)) << "a second connection must not write at the same time";

    // A journal seen while another connection writes belongs to that connection.
    writeAll(journalFile(), Bytes(10, 0));
    EXPECT_EQ(Journal::recover(db_), Journal::Recovery::Busy);
    EXPECT_TRUE(fs::exists(journalFile()));
    first.reset();
    EXPECT_EQ(Journal::recover(db_), Journal::Recovery::DiscardedIncomplete);
    EXPECT_TRUE(Journal::begin(db_, kPage));
}

// The helper is stopped before each change its commit makes to the disk (and, torn,
// halfway through each write); recovery must then yield the whole file exactly as it was
// before the transaction, or exactly as it is after it.
TEST_F(JournalTest, CrashAtAnyStepOfCommitRecoversToBeforeOrAfter)
{
    for (bool torn : {false, true}) {
        int stopAt = 1;
        for (;; ++stopAt) {
            SCOPED_TRACE(std::string(torn ? "torn, " : "") + "stopped before change " + std::to_string(stopAt));
            writeAll(db_, beforeImage());
            const int status = runHelper("commit", stopAt, torn);
            ASSERT_TRUE(status == 9 || status == 0) << "helper status " << status;
            const Journal::Recovery recovery = Journal::recover(db_);
            EXPECT_NE(recovery, Journal::Recovery::Failed);
            // Until the journal is gone the transaction must be undone; from then on, kept.
            const Bytes& expected = stopAt <= kStepRemoveJournal ? beforeImage() : afterImage();
            EXPECT_EQ(readAll(db_), expected);
            EXPECT_FALSE(fs::exists(journalFile()));
            if (status == 0)
                break;
        }
        EXPECT_EQ(stopAt, kStepRemoveJournal + 2) << "every change of the commit was a stop point";
    }
}

TEST_F(JournalTest, CrashDuringRecoveryIsRecoveredAgain)
{
    for (bool torn : {false, true}) {
        for (int stopAt = 1;; ++stopAt) {
            SCOPED_TRACE(std::string(torn ? "torn, " : "") + "recovery stopped before change " + std::to_string(stopAt));
            writeAll(db_, beforeImage());
            makeHotJournal();
            const int status = runHelper("recover", stopAt, torn);
            ASSERT_TRUE(status == 9 || status == 0) << "helper status " << status;
            EXPECT_NE(Journal::recover(db_), Journal::Recovery::Failed);
            EXPECT_EQ(readAll(db_), beforeImage());
            if (status == 0)
                break;
        }
    }
}

} // namespace
} // namespace jet

namespace jet {
namespace {

// More changed pages than it may hold in memory: the older ones go to the stash file, and
// every page reads back as last put, from memory or the file; the file goes with it.
TEST(PageStash, KeepsWhatMemoryCannotHoldInItsFile)
{
    const fs::path dir = fs::temp_directory_path() / ("jet-stash-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path db = dir / "data.mdb";
    {
        PageStash stash(db, kPage, 4);
        for (uint32_t n = 40; n-- > 0;)
            stash.put(n, page(uint8_t(n)));
        stash.put(7, page(0xEE)); // again, after it went to the file
        EXPECT_TRUE(fs::exists(PageStash::stashPath(db)));
        std::vector<uint32_t> expected(40);
        for (uint32_t n = 0; n < 40; ++n)
            expected[n] = n;
        EXPECT_EQ(stash.pages(), expected);
        Bytes out;
        for (uint32_t n = 0; n < 40; ++n) {
            ASSERT_TRUE(stash.find(n, out));
            EXPECT_EQ(out, page(n == 7 ? 0xEE : uint8_t(n))) << "page " << n;
        }
        EXPECT_FALSE(stash.find(40, out));
    }
    EXPECT_FALSE(fs::exists(PageStash::stashPath(db)));
    fs::remove_all(dir);
}

} // namespace
} // namespace jet
