#include "platform/FtpListing.h"

#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

namespace platform {
namespace {

using namespace std::chrono;

struct Token {
    std::string_view text;
    size_t offset;  // where the token starts in its line
};

std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    tokens.reserve(16);
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) tokens.push_back({line.substr(start, i - start), start});
    }
    return tokens;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::optional<int64_t> toNumber(std::string_view s) {
    int64_t value = 0;
    if (!allDigits(s)) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// 1..12 for "Jan".."Dec" in any case, 0 otherwise.
unsigned monthNumber(std::string_view s) {
    static constexpr std::array<std::string_view, 12> names = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3) return 0;
    for (unsigned m = 0; m < names.size(); ++m) {
        bool same = true;
        for (size_t k = 0; k < 3; ++k)
            same = same && std::tolower(static_cast<unsigned char>(s[k])) == names[m][k];
        if (same) return m + 1;
    }
    return 0;
}

// "H:MM" or "HH:MM", hour and minute in range.
std::optional<std::pair<int, int>> clockTime(std::string_view s) {
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || s.size() != colon + 3) return std::nullopt;
    auto hour = toNumber(s.substr(0, colon));
    auto minute = toNumber(s.substr(colon + 1));
    if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
    return std::pair{static_cast<int>(*hour), static_cast<int>(*minute)};
}

// The year that puts month/day at most one day after today.
std::optional<year_month_day> dateWithoutYear(unsigned month, unsigned day, sys_days today) {
    int thisYear = static_cast<int>(year_month_day(today).year());
    for (int y = thisYear; y >= thisYear - 4; --y) {
        year_month_day date{year(y), std::chrono::month(month), std::chrono::day(day)};
        if (date.ok() && sys_days(date) <= today + days(1)) return date;
    }
    return std::nullopt;
}

std::optional<FtpListEntry> parseUnixLine(std::string_view line, const std::vector<Token>& t, sys_days today) {
    if (t.size() < 6 || t[0].text.size() < 10 || std::string_view("-dlbcpsD").find(t[0].text[0]) == std::string_view::npos)
        return std::nullopt;
    // The owner and group columns vary between servers, so the stamp is found by its shape:
    // a size, then month, day and time or year, then the name.
    for (size_t i = 2; i + 3 < t.size(); ++i) {
        unsigned month = monthNumber(t[i].text);
        auto size = toNumber(t[i - 1].text);
        auto day = toNumber(t[i + 1].text);
        if (!month || !size || !day || t[i + 1].text.size() > 2) continue;
        const std::string_view stamp = t[i + 2].text;
        std::optional<year_month_day> date;
        std::pair<int, int> clock{0, 0};
        if (auto time = clockTime(stamp)) {
            clock = *time;
            date = dateWithoutYear(month, static_cast<unsigned>(*day), today);
        } else if (stamp.size() == 4 && allDigits(stamp)) {
            date = year_month_day{year(static_cast<int>(*toNumber(stamp))), std::chrono::month(month),
                                  std::chrono::day(static_cast<unsigned>(*day))};
        }
        if (!date || !date->ok()) continue;
        // One blank follows the stamp; any further blank belongs to the name.
        std::string_view name = line.substr(t[i + 2].offset + stamp.size() + 1);
        // A link's target follows " -> "; the name before it has at least one character.
        if (t[0].text[0] == 'l') name = name.substr(0, name.find(" -> ", 1));
        return FtpListEntry{std::string(name), *size, oleDateTime(*date, clock.first, clock.second, 0)};
    }
    return std::nullopt;
}

std::optional<FtpListEntry> parseDosLine(std::string_view line, const std::vector<Token>& t) {
    if (t.size() < 4) return std::nullopt;
    const std::string_view date = t[0].text;  // MM-DD-YY or MM-DD-YYYY
    if (!(date.size() == 8 || date.size() == 10) || date[2] != '-' || date[5] != '-') return std::nullopt;
    auto month = toNumber(date.substr(0, 2));
    auto day = toNumber(date.substr(3, 2));
    auto yearNumber = toNumber(date.substr(6));
    if (!month || !day || !yearNumber) return std::nullopt;
    int fullYear = static_cast<int>(*yearNumber);
    if (date.size() == 8) fullYear += fullYear < 70 ? 2000 : 1900;
    year_month_day ymd{year(fullYear), std::chrono::month(static_cast<unsigned>(*month)),
                       std::chrono::day(static_cast<unsigned>(*day))};

    std::string_view timeText = t[1].text;  // HH:MM with AM/PM, or 24-hour HH:MM
    std::string_view suffix;
    if (timeText.size() > 2 && !std::isdigit(static_cast<unsigned char>(timeText.back()))) {
        suffix = timeText.substr(timeText.size() - 2);
        timeText.remove_suffix(2);
    }
    auto clock = clockTime(timeText);
    if (!ymd.ok() || !clock) return std::nullopt;
    int hour = clock->first;
    if (!suffix.empty()) {
        const char half = static_cast<char>(std::toupper(static_cast<unsigned char>(suffix[0])));
        if (hour < 1 || hour > 12 || (half != 'A' && half != 'P') || std::toupper(static_cast<unsigned char>(suffix[1])) != 'M')
            return std::nullopt;
        hour = hour % 12 + (half == 'P' ? 12 : 0);
    }

    int64_t size = 0;
    if (t[2].text != "<DIR>") {
        auto number = toNumber(t[2].text);
        if (!number) return std::nullopt;
        size = *number;
    }
    // IIS puts names in a column 22 characters after the time ("       <DIR>          ",
    // or the size right-aligned and a blank), so blanks at a name's start are the name's.
    // A line laid out otherwise gives its name from the first character that is not blank.
    const size_t column = t[1].offset + t[1].text.size() + 22;
    const size_t sizeEnd = t[2].offset + t[2].text.size();
    const size_t nameStart = sizeEnd < column && column <= t[3].offset ? column : t[3].offset;
    return FtpListEntry{std::string(line.substr(nameStart)), size, oleDateTime(ymd, hour, clock->second, 0)};
}

} // namespace

double oleDateTime(year_month_day date, int hour, int minute, int second) {
    constexpr sys_days epoch = sys_days(year(1899) / December / 30);
    const auto dayCount = (sys_days(date) - epoch).count();
    const double timeOfDay = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before the epoch the fraction still counts forward from midnight: -1.25 is 29 Dec, 06:00.
    return dayCount < 0 ? dayCount - timeOfDay : dayCount + timeOfDay;
}

FtpListingReader::FtpListingReader(sys_days today) : today_(today) {}

void FtpListingReader::feed(std::string_view piece) {
    while (!piece.empty()) {
        const size_t end = piece.find('\n');
        const std::string_view part = piece.substr(0, end);
        if (line_.size() + part.size() <= kMaxListingLineBytes)
            line_.append(part);
        else
            lineTooLong_ = true;
        if (end == std::string_view::npos) return;
        takeLine();
        piece.remove_prefix(end + 1);
    }
}

FtpListing FtpListingReader::finish() {
    takeLine();
    return std::move(listing_);
}

void FtpListingReader::takeLine() {
    std::string_view line = line_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // No file system has names long enough to fill such a line: it lists no entry.
    if (!lineTooLong_ && !line.empty() && !listing_.cut) {
        const std::vector<Token> tokens = tokenize(line);
        auto entry = parseUnixLine(line, tokens, today_);
        if (!entry) entry = parseDosLine(line, tokens);
        if (entry && entry->name != "." && entry->name != "..") {
            if (listing_.entries.size() < kMaxListedEntries && nameBytes_ + entry->name.size() <= kMaxListedNameBytes) {
                nameBytes_ += entry->name.size();
                listing_.entries.push_back(std::move(*entry));
            } else {
                listing_.cut = true;
            }
        }
    }
    line_.clear();
    lineTooLong_ = false;
}

FtpListing parseFtpListing(std::string_view listing, sys_days today) {
    FtpListingReader reader(today);
    reader.feed(listing);
    return reader.finish();
}

} // namespace platform
