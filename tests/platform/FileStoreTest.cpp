/*
 * Tests the platform file helpers in a fresh temporary folder for each test: whole-file writes and
 * reads, writing in pieces through FileWriter, reading in pieces through readFileInPieces,
 * copying, deleting, and joining a name onto a run directory. A write goes to a temporary file
 * that is then renamed over the target. That is why most tests end by listing the folder: a failed
 * or abandoned write must leave the old content whole and no temporary file behind.
 */
#include "platform/FileStore.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace platform;

class FileStoreTest : public ::testing::Test {
protected:
    // A name with a slash, such as "missing/data.mdb", points into a subfolder that may not exist.
    QString path(const QString& name) const { return folder.filePath(name); }

    // Every name in the folder, to see that no temporary file was left behind.
    QStringList entries() const
    {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                             | QDir::NoDotAndDotDot);
    }

    QTemporaryDir folder;
};

TEST_F(FileStoreTest, WritesAndReadsAllBytes)
{
    std::string bytes(70000, '\0');
    // The value i * 7 wraps through every byte value, zero included; for example, i = 37 gives
    // 259, stored as 3. 70000 bytes is also more than one 64 KiB piece.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(writeWholeFile(path("data.mdb"), bytes));
    EXPECT_EQ(readWholeFile(path("data.mdb")), bytes);

    // Writing a short content over a long file must leave no tail of the old bytes.
    ASSERT_TRUE(writeWholeFile(path("data.mdb"), "short"));
    EXPECT_EQ(readWholeFile(path("data.mdb")), "short");
    ASSERT_TRUE(writeWholeFile(path("empty"), ""));
    EXPECT_EQ(readWholeFile(path("empty")), "");
    EXPECT_EQ(entries(), QStringList({"data.mdb", "empty"}));
}

TEST_F(FileStoreTest, ReadingWhatIsNotAFileGivesNothing)
{
    EXPECT_EQ(readWholeFile(path("missing")), std::nullopt);
    EXPECT_EQ(readWholeFile(folder.path()), std::nullopt);
    EXPECT_EQ(readWholeFile(QString()), std::nullopt);
}

TEST_F(FileStoreTest, AFailedWriteLeavesTheOldFileWholeAndNoTemporary)
{
    ASSERT_TRUE(writeWholeFile(path("data.mdb"), "old contents"));

    // The folder is missing.
    EXPECT_FALSE(writeWholeFile(path("missing/data.mdb"), "new"));
    // The target is a folder: the temporary is written, the rename fails.
    ASSERT_TRUE(QDir(folder.path()).mkdir("data.tmp"));
    // The file inside gives data.tmp content, so the folder is not empty when the write tries to
    // replace it.
    ASSERT_TRUE(writeWholeFile(path("data.tmp/inside"), "x"));
    EXPECT_FALSE(writeWholeFile(path("data.tmp"), "new"));
    EXPECT_FALSE(writeWholeFile(QString(), "new"));

    EXPECT_EQ(readWholeFile(path("data.mdb")), "old contents");
    EXPECT_EQ(entries(), QStringList({"data.mdb", "data.tmp"}));
}

// The disk filling up half-way through: a file size limit makes the write itself fail
// after some bytes reached the temporary file.
TEST_F(FileStoreTest, AWriteThatFailsHalfWayLeavesTheOldFileWhole)
{
    ASSERT_TRUE(writeWholeFile(path("data.mdb"), "old contents"));
    // The flag starts true, so the EXPECT_FALSE below fails if the assignment never ran.
    bool written = true;
    {
        // The limit lives only in this block, so the checks after it read and list the folder
        // without the limit.
        const testsupport::FileSizeLimit limit(4096);
        if (!limit.active())
            GTEST_SKIP() << limit.why();
        written = writeWholeFile(path("data.mdb"), std::string(100000, 'n'));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readWholeFile(path("data.mdb")), "old contents");
    EXPECT_EQ(entries(), QStringList({"data.mdb"}));
}

// Content too large to hold in memory goes in pieces, both ways; only a committed writer
// replaces the old file.
TEST_F(FileStoreTest, FilesWrittenAndReadInPieces)
{
    ASSERT_TRUE(writeWholeFile(path("data.mdb"), "old contents"));
    {
        // This writer is destroyed at the end of the block without commit, which must keep the old
        // contents.
        FileWriter unfinished(path("data.mdb"));
        EXPECT_TRUE(unfinished.write("half of the new"));
    }
    EXPECT_EQ(readWholeFile(path("data.mdb")), "old contents");
    EXPECT_EQ(entries(), QStringList({"data.mdb"}));

    FileWriter writer(path("data.mdb"));
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        // Piece i holds 1000 + i bytes, so the 100 pieces add up to 100000 + 4950 bytes, which is
        // more than one 64 KiB piece.
        const std::string piece(1000 + i, static_cast<char>('a' + i % 26));
        EXPECT_TRUE(writer.write(piece));
        expected += piece;
    }
    EXPECT_TRUE(writer.commit());
    EXPECT_EQ(readWholeFile(path("data.mdb")), expected);

    std::string read;
    int pieces = 0;
    EXPECT_TRUE(readFileInPieces(path("data.mdb"), [&](std::string_view piece) {
        read.append(piece);
        ++pieces;
    }));
    EXPECT_EQ(read, expected);
    EXPECT_EQ(pieces, 2);  // 104,950 bytes in pieces of 64 KiB

    // A writer aimed into a missing folder fails on write and on commit alike, and creates
    // nothing.
    FileWriter nowhere(path("missing/data.mdb"));
    EXPECT_FALSE(nowhere.write("x"));
    EXPECT_FALSE(nowhere.commit());
    EXPECT_FALSE(readFileInPieces(path("missing"), [](std::string_view) {}));
    EXPECT_FALSE(readFileInPieces(QString(), [](std::string_view) {}));
    EXPECT_EQ(entries(), QStringList({"data.mdb"}));
}

TEST_F(FileStoreTest, CopyReplacesTheDestination)
{
    ASSERT_TRUE(writeWholeFile(path("data.mdb"), "database"));
    // The old destination is longer than the source, so the copy must replace it rather than
    // overwrite its first bytes.
    ASSERT_TRUE(writeWholeFile(path("data.tmp"), "an older copy, longer than the new"));
    EXPECT_TRUE(copyFile(path("data.mdb"), path("data.tmp")));
    EXPECT_EQ(readWholeFile(path("data.tmp")), "database");
    EXPECT_EQ(readWholeFile(path("data.mdb")), "database");

    // A copy that fails keeps the destination's earlier content.
    EXPECT_FALSE(copyFile(path("missing"), path("data.tmp")));
    EXPECT_EQ(readWholeFile(path("data.tmp")), "database");
    EXPECT_FALSE(copyFile(path("data.mdb"), path("missing/data.tmp")));
}

TEST_F(FileStoreTest, DeleteIsDoneWhenNoFileIsLeft)
{
    ASSERT_TRUE(writeWholeFile(path("inf_a.ini"), "x"));
    EXPECT_TRUE(fileExists(path("inf_a.ini")));
    EXPECT_TRUE(deleteFile(path("inf_a.ini")));
    EXPECT_FALSE(fileExists(path("inf_a.ini")));
    EXPECT_TRUE(deleteFile(path("inf_a.ini"))); // already gone: no error
    // An empty path is refused rather than taken as already deleted.
    EXPECT_FALSE(deleteFile(QString()));
    // fileExists is false for a folder.
    EXPECT_FALSE(fileExists(folder.path()));
}

TEST(RunDirectoryFile, JoinsOnePlainFileName)
{
    // Each case pairs a name, with or without a leading backslash, with the joined path; an empty
    // expected path means the name is refused.
    const std::pair<QString, QString> cases[] = {
        {"\\data.mdb", "/run/data.mdb"},
        {"\\setup_files.ini", "/run/setup_files.ini"},
        {"data.tmp", "/run/data.tmp"},
        {QString::fromUtf16(u"\\inf_张三.ini"), QString::fromUtf16(u"/run/inf_张三.ini")},
        // Names that would reach out of the run directory are refused.
        {"\\..\\x.ini", ""}, {"\\a/b.ini", ""}, {"\\a\\b.ini", ""}, {"\\..", ""}, {"\\", ""},
        {"", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(runDirectoryFile("/run", name), expected) << name.toStdString();
    // A trailing slash on the directory does not give a doubled separator.
    EXPECT_EQ(runDirectoryFile("/run/", "\\data.mdb"), "/run/data.mdb");
    // Without a run directory, even a plain name is refused.
    EXPECT_EQ(runDirectoryFile("", "\\data.mdb"), "");
}

} // namespace
