// GBK conversion, the same on every system: the whole table both ways and invalid input.
// The table's fingerprint below was taken from iconv; the Windows build checks its code
// page 936 against the same one. On a mismatch the table is written out for a diff.
#include "platform/GbkCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

std::string hex(std::string_view bytes)
{
    std::string out;
    char digits[4];
    for (const char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(b));
        out += digits;
    }
    return out;
}

std::string hex(std::u32string_view text)
{
    std::string out;
    char digits[12];
    for (const char32_t c : text) {
        std::snprintf(digits, sizeof digits, " %04X", static_cast<unsigned>(c));
        out += digits;
    }
    return out;
}

// Every one-byte input and every lead byte with every possible second byte, decoded on
// its own; every code point up to U+10FFFF encoded, in runs of 256.
std::string wholeTable()
{
    std::string table;
    for (int first = 0; first < 256; ++first) {
        const std::string one(1, static_cast<char>(first));
        table += hex(one) + ":" + hex(decodeGbk(one)) + "\n";
        if (!isGbkLeadByte(static_cast<unsigned char>(first)))
            continue;
        for (int second = 0; second < 256; ++second) {
            const std::string two{static_cast<char>(first), static_cast<char>(second)};
            table += hex(two) + ":" + hex(decodeGbk(two)) + "\n";
        }
    }
    for (char32_t run = 0; run < 0x110000; run += 256) {
        std::u32string text;
        for (char32_t c = run; c < run + 256; ++c)
            text += c;
        table += hex(std::u32string_view(&run, 1)) + "+ " + hex(encodeGbk(text)) + "\n";
    }
    return table;
}

uint64_t fingerprint(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325; // FNV-1a
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3;
    }
    return hash;
}

TEST(GbkTable, IsTheSameOnEverySystem)
{
    const std::string table = wholeTable();
    constexpr uint64_t kExpected = 0x5e89b4d64aa2c599;
    if (fingerprint(table) != kExpected) {
        const auto file = std::filesystem::temp_directory_path() / "gbk-table.txt";
        std::ofstream(file, std::ios::binary) << table;
        ADD_FAILURE() << "GBK table fingerprint " << std::hex << fingerprint(table) << "; written to "
                      << file.string();
    }
}

TEST(GbkTable, InvalidInputAndTheUserDefinedAreas)
{
    const std::pair<std::string, std::u32string> decoded[] = {
        {"\xCC\xD5\xC1\xD6\xC9\xE7", U"陶林社"},
        {"\x80", U"€"},
        {"a\xFF" "b", U"a\uFFFDb"},                   // never a GBK byte
        {"a\xCC", U"a\uFFFD"},                        // a lead byte alone at the end
        {"\xCC\x30\xD5", U"\uFFFD0\uFFFD"},           // a lead byte before a byte that cannot trail
        {"\x81\x7F" "A", U"\uFFFD\x7F" "A"},
        {"\xA2\xE3", U"\uFFFD\uFFFD"},               // unmapped pair: its second byte starts anew
        {"\xAA\xA1", U"\uFFFD\uFFFD"},                // user-defined area
        {"\xA1\x40", U"\uFFFD@"},                     // user-defined area below the upper trails
        {"\xFE\xFE", U"\uFFFD\uFFFD"},
        {std::string("\x81\0", 2), std::u32string(U"\uFFFD\0", 2)},
    };
    for (const auto& [bytes, text] : decoded)
        EXPECT_EQ(decodeGbk(bytes), text) << hex(bytes);

    const std::pair<std::u32string, std::string> encoded[] = {
        {U"陶林社", "\xCC\xD5\xC1\xD6\xC9\xE7"},
        {U"a😀b", "a?b"},
        {U"a\U000E0041b", "a?b"},      // a language tag, which iconv would drop
        {U"\uE000\uE4C6\uF8F5", "???"}, // where Windows keeps the user-defined areas
        {U"\uFFFD", "?"},
        {std::u32string{0xD800, 0x110000, U'x'}, "??x"},
        {std::u32string(U"\0", 1), std::string("\0", 1)},
    };
    for (const auto& [text, bytes] : encoded)
        EXPECT_EQ(encodeGbk(text), bytes) << hex(text);
}

} // namespace
} // namespace platform
