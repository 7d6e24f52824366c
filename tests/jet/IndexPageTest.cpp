// Index pages decoded from the fixtures and written back byte for byte.
#include "jet/IndexPage.h"
#include "jet/IndexFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace jet {
namespace {

using testing::mdbFixture;
using testing::pageOf;
using testing::readWholeFile;
using Bytes = std::vector<uint8_t>;

TEST(IndexPage, AccessPagesDecodeAndEncodeBackUnchanged)
{
    const char* files[] = {"jackcess-empty-v2000.mdb", "jackcess-empty-v2003.mdb", "jackcess-indexTestV2003.mdb",
                           "jackcess-test2V2003.mdb", "jackcess-testUnicodeCompV2003.mdb",
                           "mdbreader-V2003_with-password.mdb"};
    size_t pagesSeen = 0;
    for (const char* name : files) {
        const std::string file = mdbFixture(name);
        ASSERT_FALSE(file.empty()) << "fixture not found (TAOLIN_FIXTURES)";
        const Bytes bytes = readWholeFile(file);
        for (uint32_t n = 1; n < bytes.size() / kIndexPageSize; ++n) {
            const std::span<const uint8_t> raw = pageOf(bytes, n);
            if (raw[0] != 0x03 && raw[0] != 0x04)
                continue;
            SCOPED_TRACE(std::string(name) + " page " + std::to_string(n));
            IndexPage page;
            ASSERT_TRUE(decodeIndexPage(raw, page));
            for (size_t i = 1; i < page.entries.size(); ++i) {
                const IndexEntry& a = page.entries[i - 1];
                const IndexEntry& b = page.entries[i];
                EXPECT_LT(compareIndexEntries(a.key, a.row, b.key, b.row), 0) << "entry " << i;
            }
            // Access leaves stale bytes past the used entry data; this engine writes zeros.
            Bytes encoded;
            ASSERT_TRUE(encodeIndexPage(page, encoded));
            const size_t end = kIndexEntryDataOffset + kIndexEntryCapacity - (raw[2] | raw[3] << 8);
            EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + end), Bytes(raw.begin(), raw.begin() + end));
            EXPECT_TRUE(std::all_of(encoded.begin() + end, encoded.end(), [](uint8_t b) { return b == 0; }));
            ++pagesSeen;
        }
    }
    EXPECT_GT(pagesSeen, 50u);
}

// A leaf of table 0x2A whose entries end at `ends` of `data`, all sharing `prefix` bytes.
Bytes leafPage(const Bytes& data, std::initializer_list<size_t> ends, uint8_t prefix)
{
    Bytes raw(kIndexPageSize, 0);
    raw[0] = 0x04;
    raw[1] = 0x01;
    raw[2] = uint8_t((kIndexEntryCapacity - data.size()) & 0xFF);
    raw[3] = uint8_t((kIndexEntryCapacity - data.size()) >> 8);
    raw[4] = 0x2A;
    raw[24] = prefix;
    for (size_t end : ends)
        raw[27 + end / 8] |= uint8_t(1 << (end % 8));
    std::copy(data.begin(), data.end(), raw.begin() + kIndexEntryDataOffset);
    return raw;
}

// Access leaves the prefix at 0 on every page of the fixtures; other writers share it,
// even into the row pointer when two entries differ only in their slot.
TEST(IndexPage, SharedPrefixIsRestoredOnEveryEntry)
{
    IndexPage page;
    const Bytes intoPointer = leafPage({0x7F, 0x80, 0x00, 0x00, 0x10, 0x00, 0x01}, {6, 7}, 5);
    ASSERT_TRUE(decodeIndexPage(intoPointer, page));
    ASSERT_EQ(page.entries.size(), 2u);
    EXPECT_EQ(page.entries[1].key, (Bytes{0x7F, 0x80}));
    EXPECT_EQ(page.entries[1].row, (RowPointer{0x10, 1}));

    const Bytes raw = leafPage({0x7F, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, // full first entry
                                0x02, 0x00, 0x00, 0x10, 0x01},                         // after the 4-byte prefix
                               {9, 14}, 4);
    ASSERT_TRUE(decodeIndexPage(raw, page));
    EXPECT_EQ(page.tdefPage, 0x2Au);
    ASSERT_EQ(page.entries.size(), 2u);
    EXPECT_EQ(page.entries[1].key, (Bytes{0x7F, 0x80, 0x00, 0x00, 0x02}));
    EXPECT_EQ(page.entries[1].row, (RowPointer{0x10, 1}));

    // Damaged pages are refused rather than half read.
    Bytes lostEnd = raw;
    lostEnd[27 + 14 / 8] = 0;
    EXPECT_FALSE(decodeIndexPage(lostEnd, page));
    Bytes badFree = raw;
    badFree[2] = 0xFF;
    badFree[3] = 0xFF;
    EXPECT_FALSE(decodeIndexPage(badFree, page));
    Bytes notIndex = raw;
    notIndex[0] = 0x01;
    EXPECT_FALSE(decodeIndexPage(notIndex, page));
}

TEST(IndexPage, NodeEntriesCarryTheirChildAndTailIsKept)
{
    IndexPage node;
    node.leaf = false;
    node.tdefPage = 21;
    node.tailPage = 33;
    node.entries.push_back({{0x7F, 0x80, 0x00, 0x00, 0x05}, {0x10, 3}, 32});
    Bytes raw;
    ASSERT_TRUE(encodeIndexPage(node, raw));
    EXPECT_EQ(raw[0], 0x03);
    IndexPage back;
    ASSERT_TRUE(decodeIndexPage(raw, back));
    EXPECT_FALSE(back.leaf);
    EXPECT_EQ(back.tailPage, 33u);
    EXPECT_EQ(back.entries, node.entries);
}

TEST(IndexPage, EntriesBeyondOnePageAreRefused)
{
    IndexPage page;
    IndexEntry entry{Bytes(96, 0x4A), {1, 0}, 0}; // 100 bytes with the row pointer
    page.entries.assign(kIndexEntryCapacity / 100, entry);
    Bytes raw;
    EXPECT_TRUE(encodeIndexPage(page, raw));
    page.entries.push_back(entry);
    EXPECT_FALSE(encodeIndexPage(page, raw));
}

} // namespace
} // namespace jet
