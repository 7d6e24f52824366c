#pragma once
// Reading and writing single values of INI files, the way the system's settings and
// feedback files are kept:
//
//   file    := line*              GBK text; lines end with CR LF (a lone LF or CR is
//                                 read as a line end too)
//   line    := "[" section "]"    a section header; blanks around the name are ignored
//            | key "=" value      one value per line; blanks around key and value ignored
//            | anything else      comments, blank lines: kept, never interpreted
//
// Section and key names match without regard to ASCII letter case; values are returned
// as they stand. The first matching section and the first matching key in it count.
// Section, key and value are GBK byte strings, each ended by its first zero byte.
//
// Files are read line by line as they stream in, and only the first 64 KiB of a line are
// looked at, so a file of any size, even one made of nothing but line ends, costs the
// same small memory. Writing copies the file around the line it changes.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The longest value readIniValue returns, in bytes.
inline constexpr size_t kIniValueLimit = 10239;

// The value of key in section, or empty text when the file, the section or the key is
// missing. Leading characters up to code 32 are skipped in path, section and key; when
// one of them is left empty the file is not read. A value longer than kIniValueLimit is
// cut to that many bytes, and one byte fewer where the cut would split a character.
std::string readIniValue(const QString& path, const std::string& section, const std::string& key);

// Sets key in section to value, creating the file, the section and the key as needed.
// An existing key is rewritten on its own line; every other byte of the file is kept.
// The value is written unchanged, so a value holding a line break reads back as its
// first line only. The file is replaced whole, never left half-written. False when
// the file could not be written, or when the section or key is empty or would break
// the file's lines (a line break, "]" in a section or a lone GBK lead byte at its end,
// "=" in a key).
bool writeIniValue(const QString& path, const std::string& section, const std::string& key,
                   const std::string& value);

// Where key in section stands in the INI text: the offset just after its line's text, or
// nothing when the section or the key is missing. Names are taken as readIniValue takes
// them.
std::optional<uint64_t> findIniKey(std::string_view text, const std::string& section, const std::string& key);

} // namespace platform
