#include "app/ProcessState.h"
#include "console/FileLibrary.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono;

// The OLE Automation date-time of a day of 2018 at a time.
double oleTime(unsigned month, unsigned day, int hour, int minute)
{
    const auto days = (sys_days(year(2018) / month / std::chrono::day(day)) - sys_days(year(1899) / 12 / 30)).count();
    return static_cast<double>(days) + (hour * 60 + minute) / 1440.0;
}

std::string text(const QString& qt) { return qt.toStdString(); }

} // namespace

// No time part at midnight; "时" without "分" on the hour; no leading zeros.
TEST(FileLibrary, TimeTextShowsOnlyThePartsThatAreNotZero)
{
    EXPECT_EQ(text(console::libraryTimeText(oleTime(8, 10, 0, 0))), "2018年8月10日");
    EXPECT_EQ(text(console::libraryTimeText(oleTime(8, 10, 14, 0))), "2018年8月10日14时");
    EXPECT_EQ(text(console::libraryTimeText(oleTime(8, 10, 9, 5))), "2018年8月10日9时5分");
    EXPECT_EQ(text(console::libraryTimeText(oleTime(12, 31, 23, 59))), "2018年12月31日23时59分");
}

TEST(FileLibrary, SizeTextIsKilobytesToTwoDecimals)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 kb"},          {500, "0.49 kb"},       {1536, "1.5 kb"},
        {1048576, "1024 kb"}, {1023, "1 kb"},         {int64_t(3) << 30, "3145728 kb"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(text(console::librarySizeText(bytes)), shown) << bytes;
}

// The server's bytes as GBK, with control characters as their pictures, zero bytes too.
TEST(FileLibrary, NameTextShowsControlCharactersAsPictures)
{
    EXPECT_EQ(text(console::libraryNameText(platform::toGbk(QStringLiteral("会议记录.txt")))), "会议记录.txt");
    EXPECT_EQ(text(console::libraryNameText(std::string("a\0b", 3))), "a\u2400b");
    EXPECT_EQ(text(console::libraryNameText("a\tb\r")), "a\u2409b\u240D");
    EXPECT_EQ(text(console::libraryNameText("del\x7F")), "del\u2421");
    EXPECT_EQ(text(console::libraryNameText("  blanks  ")), "  blanks  ");
}

// The listing is kept in the server's order; the list shows it reversed, so row 0 is
// the last entry listed. A new listing replaces the old one and forgets the selection.
TEST(FileLibrary, ListingIsKeptInTheServersOrderAndShownReversed)
{
    app::ProcessState state;
    state.librarySelectedRows = {0};
    console::keepLibraryListing(state, {{"old.txt", 1, 1.0}});
    EXPECT_TRUE(state.librarySelectedRows.isEmpty());

    console::keepLibraryListing(state, {{"x.txt", 1, 10.0}, {"y.txt", 2, 20.0}, {"z.txt", 3, 30.0}});
    EXPECT_EQ(state.libraryNames, (QList<std::string>{"x.txt", "y.txt", "z.txt"}));
    EXPECT_EQ(state.librarySizes, (QList<int64_t>{1, 2, 3}));
    EXPECT_EQ(state.libraryTimes, (QList<double>{10.0, 20.0, 30.0}));
    EXPECT_EQ(console::libraryEntryOfRow(state, 0), 2);
    EXPECT_EQ(console::libraryEntryOfRow(state, 2), 0);

    console::keepLibraryListing(state, {});
    EXPECT_TRUE(state.libraryNames.isEmpty() && state.librarySizes.isEmpty() && state.libraryTimes.isEmpty());
}

// Only one plain name of the library's folder is asked for; anything that would break
// the request line or reach another folder is not.
TEST(FileLibrary, OnlyPlainNamesOfTheFolderAreDownloadable)
{
    const std::pair<std::string, bool> cases[] = {
        {"report.doc", true},
        {"  lead.txt", true},
        {"trail.txt  ", true},
        {platform::toGbk(QStringLiteral("会议记录.txt")), true},
        // 0x81 0x5C is one GBK character whose second byte is the byte of "\".
        {"\x81\x5C.txt", true},
        {"", false},
        {".", false},
        {"..", false},
        {std::string("a\0b", 3), false},
        {"a\tb", false},
        {"a\rb", false},
        {"a.txt\r", false},
        {"a\nb", false},
        {"del\x7F", false},
        {"../setup_files.ini", false},
        {"sub/x.txt", false},
        {"..\\x.txt", false},
        // A lead byte without a trail byte after it hides nothing: the byte after it counts.
        {"a\x81\rb", false},
        {"a\x81\tb", false},
        {"a\x81/b", false},
        {"a\x81\x7F", false},
        {"a\x81\\b", true},
        {"a\x81.txt", true},
        {"a\x81", true},
    };
    for (const auto& [name, downloadable] : cases)
        EXPECT_EQ(console::downloadableLibraryName(name), downloadable) << name;
}

TEST(FileLibrary, ProposedNamesArePlainFileNames)
{
    EXPECT_EQ(text(console::plainFileName("report.doc")), "report.doc");
    EXPECT_EQ(text(console::plainFileName("../etc/passwd")), ".._etc_passwd");
    EXPECT_EQ(text(console::plainFileName("a\\b:c*d?e\"f<g>h|i")), "a_b_c_d_e_f_g_h_i");
    EXPECT_EQ(text(console::plainFileName(QStringLiteral("会议\t记录.txt"))), "会议_记录.txt");
}

// Any path in the run folder or the program's folder is the client's, whatever the name,
// however it is reached; a path anywhere else is the member's.
TEST(FileLibrary, PathsInTheClientsFoldersAreTheClients)
{
    namespace fs = std::filesystem;
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const fs::path root = top.path().toStdString();
    for (const char* folder : {"run/sub", "program", "run-other", "member/deep"})
        fs::create_directories(root / folder);
    std::ofstream(root / "run/data.mdb") << "own";
    fs::create_directory_symlink(root / "run", root / "member/run-link");
    fs::create_directory_symlink("../run/sub", root / "member/relative-link");
    fs::create_symlink(root / "run/data.mdb", root / "member/data-link.mdb");
    fs::create_symlink(root / "run/new.txt", root / "member/dangling.txt");  // a save would create run/new.txt
    fs::create_symlink(root / "member/dangling.txt", root / "member/chain.txt");
    fs::create_symlink(root / "member/loop-b", root / "member/loop-a");
    fs::create_symlink(root / "member/loop-a", root / "member/loop-b");

    app::ProcessState state;
    state.runDirectory = QString::fromStdString((root / "run").string());
    state.programDirectory = QString::fromStdString((root / "program").string());
    const std::pair<const char*, bool> cases[] = {
        {"run/data.mdb", true},
        {"run/data.mdb-journal", true},
        {"run/data.tmp", true},
        {"run/client.ini", true},
        {"run/anything at all.txt", true},
        {"run/sub/x.txt", true},
        {"run/sub/../DATA.MDB", true},
        {"member/../run/x.txt", true},
        {"program/taolin", true},
        {"program/Qt6Core.dll", true},
        {"member/run-link/x.txt", true},
        {"member/relative-link/x.txt", true},
        {"member/data-link.mdb", true},
        {"member/dangling.txt", true},
        {"member/chain.txt", true},
        {"member/x.txt", false},
        {"member/data.mdb", false},
        {"member/deep/client.ini", false},
        {"run-other/x.txt", false},  // a sibling whose name starts like the run folder's
        {"x.txt", false},
        {"member/missing/x.txt", false},  // no such folder: nothing can be saved there
        {"member/loop-a", false},  // a circle of links ends
    };
    for (const auto& [relative, clients] : cases) {
        const QString path = QString::fromStdString((root / relative).string());
        EXPECT_EQ(console::liesInClientFolders(state, path), clients) << relative;
    }

    // Without a program folder (as in a test's process state) the run folder still counts.
    state.programDirectory.clear();
    EXPECT_TRUE(console::liesInClientFolders(state, state.runDirectory + "/x.txt"));
    EXPECT_FALSE(console::liesInClientFolders(state, QString::fromStdString((root / "program/x").string())));
}
