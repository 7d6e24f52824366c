#include "platform/IniFile.h"

#include "platform/FileStore.h"
#include "platform/Gbk.h"

#include <QFileInfo>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// One line of the file as it stands, split from its line end so that a line can be
// rewritten while every other byte is written back unchanged.
struct Line {
    std::string_view text;
    std::string_view end; // "\r\n", "\n", "\r", or empty on a last line without one
};

std::vector<Line> splitLines(std::string_view file)
{
    std::vector<Line> lines;
    size_t at = 0;
    while (at < file.size()) {
        const size_t stop = std::min(file.find_first_of("\r\n", at), file.size());
        size_t next = stop;
        if (next < file.size())
            next += file.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({file.substr(at, stop - at), file.substr(stop, next - stop)});
        at = next;
    }
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Position of the first byte c that is a character of its own, not a GBK trail byte.
size_t findGbk(std::string_view text, char c)
{
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == c)
            return at;
        if (isGbkLeadByte(static_cast<unsigned char>(text[at])))
            ++at;
    }
    return std::string_view::npos;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names match as the profile functions match them: ASCII letters in either case.
// Trail bytes are compared exactly, since 0x41..0x5A there are not letters.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t at = 0; at < a.size(); ++at) {
        if (isGbkLeadByte(static_cast<unsigned char>(a[at])) && at + 1 < a.size()) {
            if (a.compare(at, 2, b.substr(at, 2)) != 0)
                return false;
            ++at;
        } else if (asciiLower(a[at]) != asciiLower(b[at])) {
            return false;
        }
    }
    return true;
}

// The section name of a header line "[name]", or nothing for any other line.
std::optional<std::string_view> sectionOf(const Line& line)
{
    const std::string_view text = trimBlanks(line.text);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    const std::string_view inside = text.substr(1);
    const size_t close = findGbk(inside, ']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trimBlanks(inside.substr(0, close));
}

bool isComment(const Line& line)
{
    const std::string_view text = trimBlanks(line.text);
    return !text.empty() && text.front() == ';';
}

// The key of a "key=value" line, or nothing for any other line.
std::optional<std::string_view> keyOf(const Line& line)
{
    if (sectionOf(line) || isComment(line))
        return std::nullopt;
    const size_t equals = line.text.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return trimBlanks(line.text.substr(0, equals));
}

std::string_view valueOf(const Line& line)
{
    return trimBlanks(line.text.substr(line.text.find('=') + 1));
}

// Where a section and one of its keys stand among the lines.
struct Place {
    std::optional<size_t> header;
    std::optional<size_t> key;
    size_t lastFilled = 0; // the section's last line that is not blank
};

Place findKey(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Place place;
    size_t at = 0;
    for (; at < lines.size() && !place.header; ++at) {
        const auto name = sectionOf(lines[at]);
        if (name && sameName(*name, section))
            place.header = place.lastFilled = at;
    }
    for (; place.header && at < lines.size() && !sectionOf(lines[at]); ++at) {
        if (!trimBlanks(lines[at].text).empty())
            place.lastFilled = at;
        const auto name = keyOf(lines[at]);
        if (name && sameName(*name, key) && !place.key)
            place.key = at;
    }
    return place;
}

// A name as the caller gave it, up to its first zero byte, without the leading blanks
// and control characters that callers are forgiven, and without trailing blanks, which
// a name read from the file never has.
std::string_view cleanName(const std::string& name)
{
    std::string_view text(name.c_str());
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    return trimBlanks(text);
}

QString cleanPath(const QString& path)
{
    qsizetype start = 0;
    while (start < path.size() && path[start].unicode() <= 32)
        ++start;
    return path.mid(start);
}

bool breaksLines(std::string_view name)
{
    return name.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::string readIniValue(const QString& path, const std::string& section, const std::string& key)
{
    const QString file = cleanPath(path);
    const std::string_view sectionName = cleanName(section);
    const std::string_view keyName = cleanName(key);
    if (file.isEmpty() || sectionName.empty() || keyName.empty())
        return {};
    const std::optional<std::string> bytes = readWholeFile(file);
    if (!bytes)
        return {};
    const std::vector<Line> lines = splitLines(*bytes);
    const Place place = findKey(lines, sectionName, keyName);
    if (!place.key)
        return {};
    // The value is text: it ends at a zero byte, as any text the system keeps.
    const std::string value(valueOf(lines[*place.key]));
    return gbkPrefix(value.c_str(), kIniValueLimit);
}

bool writeIniValue(const QString& path, const std::string& section, const std::string& key,
                   const std::string& value)
{
    const QString file = cleanPath(path);
    const std::string_view sectionName = cleanName(section);
    const std::string_view keyName = cleanName(key);
    if (file.isEmpty() || sectionName.empty() || keyName.empty())
        return false;
    if (breaksLines(sectionName) || findGbk(sectionName, ']') != std::string_view::npos)
        return false;
    if (breaksLines(keyName) || keyName.find('=') != std::string_view::npos
        || keyName.front() == '[' || keyName.front() == ';')
        return false;

    // A file that exists but cannot be read must not be replaced by one holding only
    // the new value.
    std::string old;
    if (QFileInfo::exists(file)) {
        std::optional<std::string> bytes = readWholeFile(file);
        if (!bytes)
            return false;
        old = std::move(*bytes);
    }

    const std::string keyLine = std::string(keyName) + '=' + value.c_str();
    const std::string header = '[' + std::string(sectionName) + ']';
    // A header that would not read back as this section (a name ending in a lone GBK lead
    // byte swallows the "]") would leave the value where no read finds it.
    if (sectionOf(Line{header, {}}) != sectionName)
        return false;
    std::vector<Line> lines = splitLines(old);
    const Place place = findKey(lines, sectionName, keyName);
    if (place.key)
        lines[*place.key].text = keyLine;
    else if (place.header)
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.lastFilled + 1),
                     Line{keyLine, "\r\n"});
    else
        lines.insert(lines.end(), {Line{header, "\r\n"}, Line{keyLine, "\r\n"}});

    std::string text;
    text.reserve(old.size() + header.size() + keyLine.size() + 4);
    for (size_t at = 0; at < lines.size(); ++at) {
        text += lines[at].text;
        // The old last line may lack a line end; it needs one when a line now follows.
        const bool needsEnd = lines[at].end.empty() && at + 1 < lines.size();
        text += needsEnd ? std::string_view("\r\n") : lines[at].end;
    }
    return writeWholeFile(file, text);
}

} // namespace platform
