// Compaction interrupted at any change to the disk leaves the file whole (as it was, or
// compacted once the rename is done); damage and a writer at work make it refuse and
// change nothing.
#include "jet/Check.h"
#include "jet/Compact.h"
#include "jet/Database.h"
#include "jet/FileCreator.h"
#include "jet/Journal.h"
#include "jet/SchemaParser.h"
#include "jet/TableWriter.h"
#include "jet/Text.h"
#include "jet/UsageMap.h"
#include "jet/WriteTransaction.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace jet;

// Rows of the table as values, in table order.
std::vector<std::vector<Value>> rowsOf(const fs::path& file)
{
    std::vector<std::vector<Value>> rows;
    auto db = Database::open(file, u"");
    EXPECT_TRUE(db) << db.error();
    if (!db)
        return rows;
    auto read = db->readRows(db->table(u"t").value());
    EXPECT_TRUE(read);
    for (const Row& r : read.value())
        rows.push_back(r.values);
    return rows;
}

// A table with memos of every storage form and an index, a third of its rows deleted.
fs::path wornFile(const fs::path& dir)
{
    const fs::path file = dir / "worn.mdb";
    auto schema = parseSchema("CREATE TABLE t (id COUNTER, name TEXT(30), note MEMO); CREATE INDEX byName ON t (name)");
    EXPECT_TRUE(schema.ok());
    NewDatabase created;
    created.tables.push_back({schema.value()[0], {}, 0});
    for (int i = 0; i < 400; ++i)
        created.tables[0].rows.push_back({Value(), fromUtf8("n" + std::to_string(i)),
                                          std::u16string(i % 10 == 0 ? 3000 : i % 2 ? 100 : 10, u'记')});
    EXPECT_TRUE(writeDatabaseFile(file, created).ok());
    Database db = Database::open(file, u"").value();
    auto located = db.locateRows(db.table(u"t").value());
    for (size_t i = 0; i < located.value().size(); i += 3)
        EXPECT_TRUE(deleteRow(db, u"t", located.value()[i].location));
    return file;
}

int runHelper(const fs::path& file, int stopAt, bool inPlace)
{
    const std::string command = std::string(COMPACT_CRASH_HELPER) + " '" + file.string() + "' " +
                                std::to_string(stopAt) + (inPlace ? " in-place" : "");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Either road of replacing the file (renamed over it, or written into it through the
// journal, as on Windows), stopped before each change to the disk: once a journal left
// behind is rolled back, the file is the original byte for byte, or the compacted one
// whole.
TEST(Compact, InterruptedAnywhereLeavesTheFileWhole)
{
    testsupport::TempDir dir;
    const fs::path prepared = wornFile(dir.path());
    const std::string original = testsupport::readFile(prepared);
    const auto rows = rowsOf(prepared);
    const fs::path work = dir.path() / "work.mdb";
    std::string compacted;
    int renamedStops = 0;
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "renamed");
        int stops = 0;
        bool replaced = false;
        for (int stopAt = 1;; ++stopAt) {
            fs::copy_file(prepared, work, fs::copy_options::overwrite_existing);
            const int status = runHelper(work, stopAt, inPlace);
            ASSERT_TRUE(status == 9 || status == 0) << "stop at " << stopAt << ": status " << status;
            ASSERT_NE(Journal::recover(work), Journal::Recovery::Failed);
            if (testsupport::readFile(work) != original) {
                // Only once the new file is complete and in place.
                replaced = true;
                EXPECT_TRUE(checkDatabase(work, u"")->consistent()) << "stop at " << stopAt;
                EXPECT_EQ(rowsOf(work), rows) << "stop at " << stopAt;
                EXPECT_LT(fs::file_size(work), original.size());
            }
            if (status == 0)
                break;
            ++stops;
        }
        EXPECT_GT(stops, 3);
        // In place, the commit's journal, page writes, cut and syncs are stops of their own.
        if (inPlace)
            EXPECT_GT(stops, renamedStops + 5);
        else
            renamedStops = stops;
        EXPECT_TRUE(replaced);
        EXPECT_FALSE(fs::exists(work.string() + ".taolin-compact")) << "the finished run leaves no temporary file";
        EXPECT_FALSE(fs::exists(Journal::journalPath(work)));
        // Both roads give the same file.
        if (compacted.empty())
            compacted = testsupport::readFile(work);
        else
            EXPECT_TRUE(testsupport::readFile(work) == compacted);
    }
}

TEST(Compact, DamageOrAWriterAtWorkRefusesAndChangesNothing)
{
    testsupport::TempDir dir;
    const fs::path file = wornFile(dir.path());
    const std::string original = testsupport::readFile(file);
    {
        Database db = Database::open(file, u"").value();
        auto writer = WriteTransaction::begin(db);
        ASSERT_TRUE(writer);
        auto refused = compactDatabase(file, u"");
        ASSERT_FALSE(refused);
        EXPECT_EQ(testsupport::readFile(file), original);
    }

    // A data page lost from the table's page list: its rows would be lost with it.
    Database db = Database::open(file, u"").value();
    const TableDef t = db.table(u"t").value();
    const std::vector<uint32_t> pages = readUsageMap(db.pages(), t.ownedPages);
    ASSERT_GE(pages.size(), 2u);
    {
        auto writer = WriteTransaction::begin(db);
        ASSERT_TRUE(writer);
        std::vector<uint8_t> page = writer.value()->readPage(t.ownedPages.page);
        const uint16_t slot = uint16_t(page[14 + 2 * t.ownedPages.slot] | page[15 + 2 * t.ownedPages.slot] << 8);
        const size_t row = slot & 0x1FFF;
        ASSERT_EQ(page[row], 0) << "an inline map";
        const uint32_t start = page[row + 1] | page[row + 2] << 8 | page[row + 3] << 16;
        page[row + 5 + (pages.back() - start) / 8] &= uint8_t(~(1u << ((pages.back() - start) % 8)));
        writer.value()->writePage(t.ownedPages.page, page);
        ASSERT_TRUE(writer.value()->commit());
    }
    const std::string damaged = testsupport::readFile(file);
    auto refused = compactDatabase(file, u"");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("rows but its definition counts"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find("the file is unchanged"), std::string::npos) << refused.error();
    EXPECT_EQ(testsupport::readFile(file), damaged);
    EXPECT_FALSE(fs::exists(file.string() + ".taolin-compact"));
}

// In place the compacted pages go to the journal and then into the file, beside the new
// file: twice the file's size must be free before anything is written; renamed, once.
TEST(Compact, RefusesBeforeStartingWhenTheDiskHasNoRoomForIt)
{
    struct Case { CompactReplacement road; int timesSize; int64_t more; bool refused; };
    const Case cases[] = {
        {CompactReplacement::InPlace, 2, -1, true},
        {CompactReplacement::InPlace, 1, 0, true},
        {CompactReplacement::InPlace, 2, 0, false},
        {CompactReplacement::Rename, 1, -1, true},
        {CompactReplacement::Rename, 1, 0, false},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const fs::path file = wornFile(dir.path());
        const std::string original = testsupport::readFile(file);
        const uint64_t free = c.timesSize * original.size() + c.more;
        SCOPED_TRACE((c.road == CompactReplacement::InPlace ? "in place, " : "renamed, ") + std::to_string(free) + " free");
        fs::path asked;
        setCompactFreeSpaceProbe([&](const fs::path& at) {
            asked = at;
            return std::optional<uint64_t>(free);
        });
        const auto compacted = compactDatabase(file, u"", c.road);
        setCompactFreeSpaceProbe({});
        EXPECT_EQ(asked.parent_path(), file.parent_path());
        EXPECT_EQ(!compacted, c.refused) << (compacted ? "" : compacted.error());
        if (c.refused) {
            EXPECT_NE(compacted.error().find(c.road == CompactReplacement::InPlace ? "(twice the file's size)"
                                                                                    : "(once the file's size)"),
                      std::string::npos) << compacted.error();
            EXPECT_NE(compacted.error().find("the file is unchanged"), std::string::npos) << compacted.error();
            EXPECT_EQ(testsupport::readFile(file), original);
            EXPECT_FALSE(fs::exists(file.string() + ".taolin-compact"));
        }
    }
}

// The rename is durable only once the folder is synced: a sync that fails (here, the
// folder moved away at that moment) is reported, not taken for success.
TEST(Compact, AFolderThatCannotBeSyncedIsReported)
{
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "db";
    fs::create_directories(folder);
    const fs::path file = wornFile(folder);
    const auto rows = rowsOf(file);
    const fs::path moved = dir.path() / "moved";
    setCompactStepHook([&](const char* step) {
        if (std::string(step) == "sync directory")
            fs::rename(folder, moved);
    });
    const auto compacted = compactDatabase(file, u"", CompactReplacement::Rename);
    setCompactStepHook({});
    ASSERT_FALSE(compacted);
    EXPECT_NE(compacted.error().find("could not be synced"), std::string::npos) << compacted.error();
    fs::rename(moved, folder);
    EXPECT_TRUE(checkDatabase(file, u"")->consistent());
    EXPECT_EQ(rowsOf(file), rows);
}

} // namespace
