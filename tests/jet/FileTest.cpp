// The file layer on this system: positioned reads and writes, truncation, stamps, renaming
// over a file, and the three locks between two open files and between two processes.
#include "jet/File.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace jet {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Creates or empties the file at path and writes content from offset 0. Returns null when the open
// fails, leaving the caller to assert.
std::unique_ptr<File> created(const fs::path& path, const std::string& content)
{
    auto file = File::open(path, File::Mode::CreateOrEmpty);
    if (file && !content.empty()) {
        EXPECT_TRUE(file->writeAt(0, bytesOf(content)));
    }
    return file;
}

// Reads the file from start to end using its current stamp size, so an empty file, or one with no
// stamp, gives an empty string.
std::string readWhole(const File& file)
{
    const auto stamp = file.stamp();
    std::string out(stamp ? stamp->size : 0, '\0');
    EXPECT_TRUE(file.readAt(0, std::span(reinterpret_cast<uint8_t*>(out.data()), out.size())));
    return out;
}

TEST(File, ReadsAndWritesAtOffsetsAndTruncates)
{
    TempDir dir;
    // A Chinese file name: on Windows the path reaches the system in UTF-16.
    const fs::path path = dir.path() / fs::path(u8"陶林社 data.mdb");
    auto file = created(path, "0123456789");
    ASSERT_TRUE(file);
    // Writing ab at offset 4 gives 0123ab6789. Writing xy at offset 12 then leaves bytes 10 and 11
    // as zeros, 14 bytes in all.
    ASSERT_TRUE(file->writeAt(4, bytesOf("ab")));
    ASSERT_TRUE(file->writeAt(12, bytesOf("xy"))) << "writing past the end leaves zeros between";
    EXPECT_EQ(readWhole(*file), std::string("0123ab6789\0\0xy", 14));

    Bytes two(2);
    // Bytes 13 and 14 are asked for but only byte 13 exists, so the read fails rather than
    // returning a part.
    EXPECT_FALSE(file->readAt(13, two)) << "the file ends first";
    EXPECT_FALSE(file->readAt(100, two));
    // Truncating to 3 keeps 012, and growing back to 5 adds zero bytes.
    ASSERT_TRUE(file->truncate(3));
    EXPECT_EQ(readWhole(*file), "012");
    ASSERT_TRUE(file->truncate(5));
    EXPECT_EQ(readWhole(*file), std::string("012\0\0", 5));
    EXPECT_TRUE(file->sync());

    auto reader = File::open(path, File::Mode::Read);
    ASSERT_TRUE(reader) << "a reader opens beside a writer";
    EXPECT_EQ(readWhole(*reader), std::string("012\0\0", 5));
    EXPECT_FALSE(reader->writeAt(0, bytesOf("z"))) << "opened for reading only";
    EXPECT_FALSE(File::open(dir.path() / "missing", File::Mode::Read));
    EXPECT_FALSE(File::open(dir.path() / "missing", File::Mode::ReadWrite));

    // CreateOrEmpty empties a file that another handle still has open, and that handle's stamp
    // then shows size 0.
    auto emptied = File::open(path, File::Mode::CreateOrEmpty);
    ASSERT_TRUE(emptied);
    EXPECT_EQ(reader->stamp()->size, 0u);
}

TEST(File, StampsTellFilesAndChangesApart)
{
    TempDir dir;
    const fs::path path = dir.path() / "a.mdb";
    auto file = created(path, "one");
    ASSERT_TRUE(file);
    const auto open = file->stamp();
    const auto atPath = stampOfPath(path);
    ASSERT_TRUE(open && atPath);
    EXPECT_EQ(*open, *atPath);
    EXPECT_EQ(open->size, 3u);
    // File times are taken from the clock fileClockNow() reads.
    EXPECT_LT(std::abs(open->modified - fileClockNow()), int64_t(600) * 1000000000);

    ASSERT_TRUE(file->writeAt(3, bytesOf("two")));
    const auto grown = file->stamp();
    // The file's identity survives a change of size: sameFile still holds after the write grows it
    // to 6 bytes.
    EXPECT_TRUE(grown->sameFile(*open));
    EXPECT_EQ(grown->size, 6u);

    auto other = created(dir.path() / "b.mdb", "one");
    EXPECT_FALSE(other->stamp()->sameFile(*open)) << "two files, two identities";
    EXPECT_FALSE(stampOfPath(dir.path() / "missing"));
}

// POSIX renames over a file that is open; Windows refuses while any handle is open on it.
// Either way the path names the old file or the whole new one.
TEST(File, RenameOverReplacesTheFileWhole)
{
    TempDir dir;
    const fs::path target = dir.path() / fs::path(u8"数据.mdb");
    const fs::path fresh = dir.path() / fs::path(u8"数据.mdb.tmp");
    auto old = created(target, "old file");
    ASSERT_TRUE(old);
    const auto oldStamp = old->stamp();
    auto reader = File::open(target, File::Mode::Read);
    ASSERT_TRUE(reader);
    {
        auto replacement = created(fresh, "the new file");
        ASSERT_TRUE(replacement && replacement->sync());
    }
    // On POSIX the rename succeeds and the reader opened earlier keeps the old contents. On
    // Windows it is refused and both files stay as they were; closing both handles on the old file
    // then lets a second rename succeed.
    if (renameOver(fresh, target)) {
        EXPECT_EQ(readWhole(*reader), "old file") << "an open file keeps reading the file it opened";
    } else {
        EXPECT_EQ(readWhole(*File::open(target, File::Mode::Read)), "old file");
        EXPECT_EQ(readWhole(*File::open(fresh, File::Mode::Read)), "the new file");
        old.reset();
        reader.reset();
        ASSERT_TRUE(renameOver(fresh, target)) << "nothing holds the old file open now";
    }
    EXPECT_FALSE(stampOfPath(fresh));
    const auto now = stampOfPath(target);
    ASSERT_TRUE(now);
    EXPECT_FALSE(now->sameFile(*oldStamp)) << "the path names another file now";
    EXPECT_EQ(readWhole(*File::open(target, File::Mode::Read)), "the new file");

    EXPECT_FALSE(renameOver(dir.path() / "missing", target));
    EXPECT_TRUE(removeFile(target));
    EXPECT_TRUE(removeFile(target)) << "a file that is not there is removed already";
    EXPECT_TRUE(syncDirectoryOf(target));
}

TEST(File, LocksBetweenTwoOpenFiles)
{
    TempDir dir;
    const fs::path path = dir.path() / "locks.mdb";
    auto a = created(path, "data");
    auto b = File::open(path, File::Mode::ReadWrite);
    ASSERT_TRUE(a && b);

    // For each lock: shared locks stack and are shared, and a shared holder blocks another file's
    // exclusive request. A refused upgrade keeps the shared lock, and an exclusive holder blocks
    // every other request. A lock taken twice by one file is freed by one unlock.
    for (FileLock which : {FileLock::Writer, FileLock::Pages, FileLock::Gate}) {
        SCOPED_TRACE(static_cast<int>(which));
        ASSERT_TRUE(a->tryLock(which, LockMode::Shared));
        EXPECT_TRUE(a->tryLock(which, LockMode::Shared)) << "taking a held lock again changes nothing";
        EXPECT_TRUE(b->tryLock(which, LockMode::Shared)) << "readers share";
        EXPECT_FALSE(b->tryLock(which, LockMode::Exclusive)) << "not while another holds it shared";
        EXPECT_TRUE(b->tryLock(which, LockMode::Shared)) << "a refused change keeps the shared lock";
        EXPECT_FALSE(a->tryLock(which, LockMode::Exclusive));
        b->unlock(which);
        EXPECT_TRUE(a->tryLock(which, LockMode::Exclusive)) << "shared to exclusive once alone";
        EXPECT_FALSE(b->tryLock(which, LockMode::Shared));
        EXPECT_FALSE(b->tryLock(which, LockMode::Exclusive));
        EXPECT_TRUE(a->tryLock(which, LockMode::Shared)) << "exclusive back to shared";
        EXPECT_TRUE(b->tryLock(which, LockMode::Shared));
        b->unlock(which);
        a->unlock(which);
        a->unlock(which);
        EXPECT_TRUE(b->tryLock(which, LockMode::Exclusive)) << "one unlock frees a lock taken twice";
        b->unlock(which);
    }

    // The locks are independent, lie outside the data and do not stop reads or writes.
    ASSERT_TRUE(a->tryLock(FileLock::Writer, LockMode::Exclusive));
    ASSERT_TRUE(a->tryLock(FileLock::Pages, LockMode::Exclusive));
    EXPECT_TRUE(b->tryLock(FileLock::Gate, LockMode::Exclusive));
    EXPECT_EQ(readWhole(*b), "data");
    EXPECT_TRUE(b->writeAt(0, bytesOf("DATA")));
    EXPECT_EQ(readWhole(*a), "DATA");
    EXPECT_EQ(a->stamp()->size, 4u);

    // Destroying a File lets its locks go, so b can now take both exclusive locks.
    a.reset();
    EXPECT_TRUE(b->tryLock(FileLock::Writer, LockMode::Exclusive)) << "closing a file lets its locks go";
    EXPECT_TRUE(b->tryLock(FileLock::Pages, LockMode::Exclusive));
}

TEST(File, LocksBetweenTwoProcesses)
{
    TempDir dir;
    const fs::path path = dir.path() / fs::path(u8"锁.mdb");
    auto file = created(path, "data");
    ASSERT_TRUE(file);

    struct Case {
        const char* lock;
        FileLock which;
        const char* mode;
        bool sharedAllowed;
    };
    const Case cases[] = {
        {"writer", FileLock::Writer, "exclusive", false},
        {"pages", FileLock::Pages, "shared", true},
        {"gate", FileLock::Gate, "exclusive", false},
    };
    // A helper process holds each lock in the given mode until the release file appears, and this
    // process then tries the same lock. Pages held shared still admits another shared lock; the
    // writer and gate locks, held exclusive, admit none.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lock) + " " + c.mode);
        const fs::path ready = dir.path() / (std::string(c.lock) + ".ready");
        const fs::path release = dir.path() / (std::string(c.lock) + ".release");
        testsupport::ChildProcess holder(
            JET_FILE_LOCK_HELPER, {pathText(path), c.lock, c.mode, pathText(ready), pathText(release)});
        ASSERT_TRUE(holder.started());
        ASSERT_TRUE(testsupport::waitForFile(ready)) << "the helper did not take its lock";
        EXPECT_FALSE(file->tryLock(c.which, LockMode::Exclusive));
        EXPECT_EQ(file->tryLock(c.which, LockMode::Shared), c.sharedAllowed);
        // Unlocks whether or not the shared attempt took the lock, so the next step starts with no
        // lock held.
        file->unlock(c.which);
        // Creating the release file lets the helper end with status 0.
        created(release, "");
        EXPECT_EQ(holder.wait(), 0);
        // The lock is polled for up to 30 seconds rather than tried just once.
        EXPECT_TRUE(waitForLock(*file, c.which, LockMode::Exclusive, std::chrono::seconds(30)))
            << "a process that ended holds no lock";
        file->unlock(c.which);
    }

    // A process ended abruptly lets its locks go too.
    const fs::path ready = dir.path() / "killed.ready";
    // The release path is never created, so the helper holds the writer lock until it is killed.
    testsupport::ChildProcess holder(
        JET_FILE_LOCK_HELPER, {pathText(path), "writer", "exclusive", pathText(ready), pathText(dir.path() / "never")});
    ASSERT_TRUE(testsupport::waitForFile(ready));
    EXPECT_FALSE(file->tryLock(FileLock::Writer, LockMode::Exclusive));
    holder.kill();
    EXPECT_TRUE(waitForLock(*file, FileLock::Writer, LockMode::Exclusive, std::chrono::seconds(30)));
}

} // namespace
} // namespace jet
