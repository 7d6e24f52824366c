/*
 * Loads Access-made .mdb fixtures for the index tests: it finds a fixture, reads it whole, slices
 * out one page, turns UTF-8 into UTF-16 and runs mdb-export for a table's rows as strings. The
 * index tests decode a page from pageOf and compare its keys with keys encoded from exportColumns
 * rows, whose text goes through utf8ToUtf16.
 */
#pragma once
// Access-made database files for the index tests, and their rows as mdb-export reads them.
#include "jet/JetFixtures.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace jet::testing {

// Full path of an .mdb fixture, or "" when it is not there.
inline std::string mdbFixture(const std::string& name)
{
    return jet_fixtures::file(name).string();
}

inline std::vector<uint8_t> readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::span<const uint8_t> pageOf(const std::vector<uint8_t>& file, uint32_t page)
{
    // Pages are 4096 bytes counted from the file's start, so page 57 spans bytes 233472 to 237567.
    return std::span<const uint8_t>(file).subspan(size_t(page) * 4096, 4096);
}

inline std::u16string utf8ToUtf16(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const uint8_t b = uint8_t(s[i]);
        // The lead byte sets how many continuation bytes follow and which of its own low bits
        // carry the code point; for é, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
        i += 1 + extra;
        // Code points above U+FFFF become a surrogate pair: U+20000 leaves 0x10000, giving 0xD840
        // then 0xDC00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// The given columns of every row of a table, tab-separated and unquoted through mdb-export.
// Empty when mdb-export is missing or fails.
inline std::vector<std::vector<std::string>> exportColumns(const std::string& file, const std::string& table,
                                                           const std::vector<std::string>& columns)
{
    // -Q leaves fields unquoted and -d makes tab the delimiter; stderr is discarded, so a failure
    // shows only in the exit status.
    const std::string command = "mdb-export -Q -b strip -d '\\t' '" + file + "' '" + table + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    if (pclose(pipe) != 0)
        return {};

    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    auto split = [](const std::string& l) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream in(l);
        while (std::getline(in, field, '\t'))
            fields.push_back(field);
        // getline yields no field after a trailing tab, so an empty last field is added here:
        // "a\t" splits into "a" and "".
        if (!l.empty() && l.back() == '\t')
            fields.emplace_back();
        return fields;
    };
    std::getline(lines, line);
    header = split(line);
    while (std::getline(lines, line)) {
        const std::vector<std::string> fields = split(line);
        std::vector<std::string> picked;
        // Columns are looked up by header name, in the caller's order; a name absent from the
        // header gives an empty string when the row has no field at that index.
        for (const std::string& name : columns) {
            size_t i = 0;
            while (i < header.size() && header[i] != name)
                ++i;
            picked.push_back(i < fields.size() ? fields[i] : std::string());
        }
        rows.push_back(picked);
    }
    return rows;
}

} // namespace jet::testing
