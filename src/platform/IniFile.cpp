#include "platform/IniFile.h"

#include "platform/FileStore.h"
#include "platform/Gbk.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {

namespace {

// Only the start of a line is looked at: enough for any section or key name and a value
// of kIniValueLimit bytes. The rest of a longer line is passed over when reading and
// copied unchanged when writing, so a file of any size costs the same memory.
constexpr size_t kLineHeadLimit = 64 * 1024;

// One line of the file: the start of its text, and where it stands, so that a writer can
// replace it or insert after it while copying every other byte unchanged.
struct Line {
    std::string_view text; // at most kLineHeadLimit bytes of the line, without its end
    uint64_t start = 0;    // offset of the line's first byte
    uint64_t textEnd = 0;  // offset after its text
    uint64_t end = 0;      // offset after its line end: "\r\n", "\n" or "\r"; none on a
                           // last line without one
};

// Cuts bytes handed over piece by piece into lines, holding only the line at hand. The
// visitor returns false when it has seen enough; later lines are then not cut out.
class LineSplitter {
public:
    explicit LineSplitter(std::function<bool(const Line&)> visit) : visit_(std::move(visit)) {}

    void feed(std::string_view piece)
    {
        size_t at = 0;
        if (pendingReturn_ && !piece.empty()) {
            pendingReturn_ = false;
            const bool pair = piece.front() == '\n';
            endLine(position_ - 1, position_ + (pair ? 1 : 0));
            at = pair ? 1 : 0;
        }
        while (at < piece.size() && !stopped_) {
            const size_t stop = piece.find_first_of("\r\n", at);
            keep(piece.substr(at, stop == std::string_view::npos ? std::string_view::npos : stop - at));
            if (stop == std::string_view::npos)
                break;
            const uint64_t textEnd = position_ + stop;
            if (piece[stop] == '\n') {
                endLine(textEnd, textEnd + 1);
                at = stop + 1;
            } else if (stop + 1 == piece.size()) {
                pendingReturn_ = true; // the next piece tells whether a "\n" follows
                at = stop + 1;
            } else {
                const bool pair = piece[stop + 1] == '\n';
                endLine(textEnd, textEnd + (pair ? 2 : 1));
                at = stop + (pair ? 2 : 1);
            }
        }
        position_ += piece.size();
    }

    // The end of the bytes: the last line, when it has no line end or ends in a "\r".
    void finish()
    {
        if (pendingReturn_)
            endLine(position_ - 1, position_);
        else if (position_ > lineStart_)
            endLine(position_, position_);
        pendingReturn_ = false;
    }

private:
    void keep(std::string_view text)
    {
        head_.append(text.substr(0, kLineHeadLimit - std::min(head_.size(), kLineHeadLimit)));
    }

    void endLine(uint64_t textEnd, uint64_t end)
    {
        if (!stopped_)
            stopped_ = !visit_(Line{head_, lineStart_, textEnd, end});
        head_.clear();
        lineStart_ = end;
    }

    std::function<bool(const Line&)> visit_;
    std::string head_;
    uint64_t position_ = 0;  // offset of the next piece's first byte
    uint64_t lineStart_ = 0; // offset of the line at hand
    bool pendingReturn_ = false;
    bool stopped_ = false;
};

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

// Where a section and one of its keys stand in a file, found line by line.
struct Place {
    bool header = false;
    bool key = false;
    uint64_t keyStart = 0;   // the key's line, from its first byte
    uint64_t keyTextEnd = 0; // to its line end
    std::string value;       // the key's value, from the start of its line
    uint64_t afterLastFilled = 0; // after the section's last line that is not blank
    bool lastFilledEnded = true;  // that line has a line end
    uint64_t size = 0;            // when neither was found: the whole file
    bool lastLineEnded = true;    // the file's last line has a line end
};

class KeyFinder {
public:
    KeyFinder(std::string_view section, std::string_view key) : section_(section), key_(key) {}

    // False once the key is found or its section has ended: nothing further matters.
    bool take(const Line& line)
    {
        place_.size = line.end;
        place_.lastLineEnded = line.end != line.textEnd;
        if (line.text.empty())
            return true;
        if (!place_.header) {
            const auto name = sectionOf(line);
            if (name && sameName(*name, section_)) {
                place_.header = true;
                fill(line);
            }
            return true;
        }
        if (sectionOf(line))
            return false;
        if (!trimBlanks(line.text).empty())
            fill(line);
        const auto name = keyOf(line);
        if (!name || !sameName(*name, key_))
            return true;
        place_.key = true;
        place_.keyStart = line.start;
        place_.keyTextEnd = line.textEnd;
        place_.value = valueOf(line);
        return false;
    }

    const Place& place() const { return place_; }

private:
    void fill(const Line& line)
    {
        place_.afterLastFilled = line.end;
        place_.lastFilledEnded = line.end != line.textEnd;
    }

    std::string_view section_;
    std::string_view key_;
    Place place_;
};

// The place of key in section among the lines of bytes handed to feed.
template <typename Feed>
Place findKey(std::string_view section, std::string_view key, const Feed& feed)
{
    KeyFinder finder(section, key);
    LineSplitter lines([&finder](const Line& line) { return finder.take(line); });
    feed([&lines](std::string_view piece) { lines.feed(piece); });
    lines.finish();
    return finder.place();
}

// The same for a file; nothing when it cannot be read.
std::optional<Place> findKeyInFile(const QString& file, std::string_view section, std::string_view key)
{
    bool read = false;
    Place place = findKey(section, key, [&](const auto& receive) { read = readFileInPieces(file, receive); });
    if (!read)
        return std::nullopt;
    return place;
}

// Copies the file to out with insert in place of the bytes from cut to resume.
bool copyReplacing(const QString& file, FileWriter& out, uint64_t cut, uint64_t resume, std::string_view insert)
{
    uint64_t position = 0;
    bool inserted = false;
    const bool read = readFileInPieces(file, [&](std::string_view piece) {
        const uint64_t next = position + piece.size();
        if (position < cut)
            out.write(piece.substr(0, static_cast<size_t>(std::min(cut, next) - position)));
        if (!inserted && next >= cut) {
            out.write(insert);
            inserted = true;
        }
        if (next > resume)
            out.write(piece.substr(static_cast<size_t>(std::max(resume, position) - position)));
        position = next;
    });
    return read && (inserted || out.write(insert));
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
    const std::optional<Place> place = findKeyInFile(file, sectionName, keyName);
    if (!place || !place->key)
        return {};
    // The value is text: it ends at a zero byte, as any text the system keeps.
    return gbkPrefix(place->value.c_str(), kIniValueLimit);
}

std::optional<uint64_t> findIniKey(std::string_view text, const std::string& section, const std::string& key)
{
    const Place place = findKey(cleanName(section), cleanName(key), [text](const auto& receive) { receive(text); });
    if (!place.key)
        return std::nullopt;
    return place.keyTextEnd;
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

    const std::string keyLine = std::string(keyName) + '=' + value.c_str();
    const std::string header = '[' + std::string(sectionName) + ']';
    // A header that would not read back as this section (a name ending in a lone GBK lead
    // byte swallows the "]") would leave the value where no read finds it.
    if (sectionOf(Line{header}) != sectionName)
        return false;

    // A file that exists but cannot be read must not be replaced by one holding only
    // the new value.
    const bool exists = QFileInfo::exists(file);
    Place place;
    if (exists) {
        const std::optional<Place> found = findKeyInFile(file, sectionName, keyName);
        if (!found)
            return false;
        place = *found;
    }

    // The old last line may lack a line end; it needs one when a line now follows.
    uint64_t cut = place.size;
    uint64_t resume = place.size;
    std::string insert;
    if (place.key) {
        cut = place.keyStart;
        resume = place.keyTextEnd;
        insert = keyLine;
    } else if (place.header) {
        cut = resume = place.afterLastFilled;
        insert = (place.lastFilledEnded ? "" : "\r\n") + keyLine + "\r\n";
    } else {
        insert = (place.lastLineEnded ? "" : "\r\n") + header + "\r\n" + keyLine + "\r\n";
    }

    FileWriter out(file);
    if (exists ? !copyReplacing(file, out, cut, resume, insert) : !out.write(insert))
        return false;
    return out.commit();
}

} // namespace platform
