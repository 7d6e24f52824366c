#include "platform/Gbk.h"

#include <gtest/gtest.h>

namespace {

using platform::fromGbk;
using platform::gbkPrefix;
using platform::toGbk;

TEST(Gbk, ConvertsBothWays)
{
    const std::pair<const char16_t*, std::string> cases[] = {
        {u"", ""},
        {u"true", "true"},
        {u"陶林社", "\xCC\xD5\xC1\xD6\xC9\xE7"},
        {u"年月日", "\xC4\xEA\xD4\xC2\xC8\xD5"},
        {u"１２￥　", "\xA3\xB1\xA3\xB2\xA3\xA4\xA1\xA1"},
        {u"a=陶\r\n", "a=\xCC\xD5\r\n"},
        {u"€", "\x80"}, // code page 936 keeps the euro sign in one byte
    };
    for (const auto& [text, bytes] : cases) {
        const QString string = QString::fromUtf16(text);
        EXPECT_EQ(toGbk(string), bytes) << string.toStdString();
        EXPECT_EQ(fromGbk(bytes), string) << string.toStdString();
    }
}

TEST(Gbk, ReplacesWhatItCannotConvert)
{
    EXPECT_EQ(toGbk(QString::fromUtf16(u"a😀b")), "a?b");  // no GBK form
    EXPECT_EQ(fromGbk("a\xFF" "b"), QString::fromUtf16(u"a\uFFFDb"));
    EXPECT_EQ(fromGbk("a\xCC"), QString::fromUtf16(u"a\uFFFD")); // cut after a lead byte
    EXPECT_EQ(fromGbk(std::string("ab\0cd", 5)), "ab");          // text ends at a zero byte
}

TEST(Gbk, PrefixNeverSplitsACharacter)
{
    const std::string text = "a\xCC\xD5\xC1\xD6"; // a陶林
    const std::pair<size_t, std::string> cases[] = {
        {0, ""}, {1, "a"}, {2, "a"}, {3, "a\xCC\xD5"}, {4, "a\xCC\xD5"}, {5, text}, {99, text},
    };
    for (const auto& [limit, prefix] : cases)
        EXPECT_EQ(gbkPrefix(text, limit), prefix) << limit;
    // A trail byte in the ASCII range is still part of its character.
    EXPECT_EQ(gbkPrefix("\x81\x41\x81\x41", 3), "\x81\x41");
}

} // namespace
