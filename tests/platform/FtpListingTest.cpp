#include "platform/FtpListing.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono;

struct Expected {
    std::string name;
    int64_t size;
    year_month_day date;
    int hour;
    int minute;
};

TEST(FtpListing, OleDateOfKnownDay) {
    EXPECT_DOUBLE_EQ(oleDateTime(2018y / August / 10, 0, 0, 0), 43322.0);
    EXPECT_DOUBLE_EQ(oleDateTime(1899y / December / 30, 12, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(oleDateTime(1899y / December / 29, 6, 0, 0), -1.25);
}

// Lines of both layouts mixed, with lines that name no entry in between: the result
// keeps the server's order, which is not the order of the names.
TEST(FtpListing, ReadsUnixAndDosLinesInServerOrder) {
    const sys_days today = 2024y / March / 15;
    const std::string listing =
        "total 12\r\n"
        "-rw-r--r--   1 owner group     1536 Aug 10 09:05 report.doc\r\n"
        "drwxr-xr-x   2 owner group     4096 Aug 10  2018 old\r\n"
        "drwxr-xr-x   2 owner group     4096 Mar 14 10:00 .\r\n"
        "drwxr-xr-x   2 owner group     4096 Mar 14 10:00 ..\r\n"
        "-rw-r--r--   1 owner group        0 Mar 16 23:59 tomorrow\r\n"
        "-rw-r--r--   1 owner       12 Jan  1 00:00 no group\r\n"
        "lrwxrwxrwx   1 owner group        9 Feb 29 12:00 link -> target\r\n"
        "-rw-r--r--   1 owner group 5000000000 Dec 31  2019 big.iso\r\n"
        "-rw-r--r--   1 owner group       10 Aug 10 09:05 two  blanks inside\n"
        "-rw-r--r--   1 owner group        2 Aug 10  2018 \xD6\xD0\xCE\xC4.txt\n"
        "\r\n"
        "not a listing line\r\n"
        "08-10-18  09:05AM       <DIR>          dos folder\r\n"
        "08-10-2018  02:00PM              1536 report.doc\r\n"
        "12-31-99  12:00AM                 1 y2k.txt\r\n"
        "01-01-00  12:30PM                 1 noon.txt\r\n"
        "03-15-24  17:45                   7 clock24.txt";
    const std::vector<Expected> expected = {
        {"report.doc", 1536, 2023y / August / 10, 9, 5},  // a year-less stamp after today is last year's
        {"old", 4096, 2018y / August / 10, 0, 0},
        {"tomorrow", 0, 2024y / March / 16, 23, 59},  // a day ahead is clock skew, not last year
        {"no group", 12, 2024y / January / 1, 0, 0},
        {"link", 9, 2024y / February / 29, 12, 0},
        {"big.iso", 5000000000, 2019y / December / 31, 0, 0},
        {"two  blanks inside", 10, 2023y / August / 10, 9, 5},
        {"\xD6\xD0\xCE\xC4.txt", 2, 2018y / August / 10, 0, 0},
        {"dos folder", 0, 2018y / August / 10, 9, 5},
        {"report.doc", 1536, 2018y / August / 10, 14, 0},
        {"y2k.txt", 1, 1999y / December / 31, 0, 0},
        {"noon.txt", 1, 2000y / January / 1, 12, 30},
        {"clock24.txt", 7, 2024y / March / 15, 17, 45},
    };

    const std::vector<FtpListEntry> entries = parseFtpListing(listing, today).entries;
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].size, expected[i].size);
        EXPECT_DOUBLE_EQ(entries[i].modified, oleDateTime(expected[i].date, expected[i].hour, expected[i].minute, 0));
    }
}

TEST(FtpListing, NothingListedGivesNoEntries) {
    EXPECT_TRUE(parseFtpListing("", 2024y / March / 15).entries.empty());
    EXPECT_TRUE(parseFtpListing("total 0\r\n", 2024y / March / 15).entries.empty());
}

// A name is taken from its column: blanks at its ends and control characters inside it
// are the server's bytes and stay, so the name can be asked for exactly as listed. A link's
// name is never empty, even where the text after its stamp starts " -> " (found by fuzzing).
TEST(FtpListing, NamesKeepTheirBlanksAndControlCharacters) {
    const std::string unix = "-rw-r--r--   1 owner group        1 Aug 10  2018 ";
    const std::string link = "lrwxrwxrwx   1 owner group        1 Aug 10  2018 ";
    const std::string listing = unix + "  lead.txt\r\n" + unix + "trail.txt  \r\n" + unix + "a\rb\r\n" + unix +
                                "\ttab\r\n" + unix + std::string("nul\0.txt\r\n", 10) + link + "  -> target\r\n" +
                                link + " -> -> target\r\n" + link + " ->  no target\r\n" +
                                "08-10-18  09:05AM       <DIR>            dir\r\n"
                                "08-10-18  09:05AM                 1536   file\r\n"
                                "08-10-18  09:05AM 7 close\r\n";
    std::vector<std::string> names;
    for (const FtpListEntry& entry : parseFtpListing(listing, 2024y / March / 15).entries) names.push_back(entry.name);
    const std::vector<std::string> expected = {"  lead.txt", "trail.txt  ", "a\rb", "\ttab", std::string("nul\0.txt", 8),
                                               " ", " ->", " ->  no target", "  dir", "  file", "close"};
    EXPECT_EQ(names, expected);
}

// A listing keeps at most kMaxListedEntries entries and kMaxListedNameBytes of names and
// says that it dropped the rest; a line too long for any real name lists nothing.
TEST(FtpListing, ListingsAreCutAtTheirBounds) {
    const sys_days today = 2024y / March / 15;
    const auto line = [](const std::string& name) { return "-rw-r--r-- 1 o g 1 Aug 10  2018 " + name + "\r\n"; };
    std::string many;
    for (size_t i = 0; i < kMaxListedEntries; ++i) many += line("f" + std::to_string(i));
    FtpListing listing = parseFtpListing(many, today);
    EXPECT_EQ(listing.entries.size(), kMaxListedEntries);
    EXPECT_FALSE(listing.cut);
    listing = parseFtpListing(many + line("one more"), today);
    EXPECT_EQ(listing.entries.size(), kMaxListedEntries);
    EXPECT_EQ(listing.entries.back().name, "f" + std::to_string(kMaxListedEntries - 1));
    EXPECT_TRUE(listing.cut);

    const std::string longName(2000, 'n');
    std::string longNames;
    for (size_t i = 0; i < kMaxListedNameBytes / longName.size() + 1; ++i) longNames += line(longName);
    listing = parseFtpListing(longNames, today);
    EXPECT_EQ(listing.entries.size(), kMaxListedNameBytes / longName.size());
    EXPECT_TRUE(listing.cut);

    listing = parseFtpListing(line(std::string(kMaxListingLineBytes, 'x')) + line("short"), today);
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].name, "short");
    EXPECT_FALSE(listing.cut);
}

// Pieces may end anywhere, inside a line or between its CR and LF.
TEST(FtpListing, PiecesMayEndAnywhere) {
    const std::string listing = "-rw-r--r-- 1 o g 5 Aug 10  2018 one\r\n-rw-r--r-- 1 o g 7 Aug 10  2018 two\r\n";
    for (size_t size = 1; size < 8; ++size) {
        FtpListingReader reader(2024y / March / 15);
        for (size_t at = 0; at < listing.size(); at += size) reader.feed(std::string_view(listing).substr(at, size));
        const FtpListing read = reader.finish();
        ASSERT_EQ(read.entries.size(), 2u) << size;
        EXPECT_EQ(read.entries[0].name, "one");
        EXPECT_EQ(read.entries[1].name, "two");
    }
}

} // namespace
} // namespace platform
