/*
 * Reads client.ini as flat INI text. iniValue scans the whole text once per lookup, and
 * parseClientSettings calls it for every setting, turning numbers, the scheme and tls flags into
 * typed values with defaults when they are missing or malformed. readClientSettings hands the
 * file's bytes on unchanged. The path helpers list the places a client.ini may be found and pick
 * the first that exists.
 */
#include "platform/ClientSettings.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

namespace platform {

namespace {

// Strips blanks, tabs and the carriage return of a CRLF line at both ends; iniValue has already
// split the text at newlines.
std::string_view trim(std::string_view s)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds only A–Z, so bytes of non-ASCII UTF-8 characters compare exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// One pair is removed only when both ends hold a quote; a lone quote, or a value that is just one
// quote character, stays as written.
std::string_view unquote(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// A whole number of MiB above 0, in bytes; nothing for anything else.
std::optional<uint64_t> mebibytes(std::string_view text)
{
    uint64_t count = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    // Rejects partial numbers such as "12MiB" or "-1", zero, and counts whose shift by 20 would
    // overflow; "256" gives 268435456.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || count == 0
        || count > (std::numeric_limits<uint64_t>::max() >> 20))
        return std::nullopt;
    return count << 20;
}

// A whole number above 0 that fits an int; nothing for anything else.
std::optional<int> positiveCount(std::string_view text)
{
    int count = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    // "0", "-5", "3.5" and numbers past the int range (out-of-range error) all give nothing.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || count <= 0)
        return std::nullopt;
    return count;
}

NetworkBounds parseNetworkBounds(std::string_view text)
{
    NetworkBounds bounds;
    const std::pair<const char*, int*> keys[] = {
        {"connectSeconds", &bounds.connectSeconds}, {"stallSeconds", &bounds.stallSeconds},
        {"stallBytes", &bounds.stallBytes},         {"probeSeconds", &bounds.probeSeconds},
        {"probeKiB", &bounds.probeKiB},             {"fetchSeconds", &bounds.fetchSeconds},
    };
    for (const auto& [key, value] : keys)
        *value = positiveCount(iniValue(text, "network", key)).value_or(*value);
    return bounds;
}

// Only "off" (in any case) or nothing keeps a server in clear.
FtpTls parseFtpTls(std::string_view text)
{
    return text.empty() || equalsIgnoringAsciiCase(text, "off") ? FtpTls::Off : FtpTls::Required;
}

} // namespace

std::string iniValue(std::string_view text, std::string_view section, std::string_view key)
{
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    // Without this, a BOM would stick to the first line and hide a section header there.
    if (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());

    bool inSection = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // The last line needs no newline; npos empties the text and ends the loop after it.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        // A comment is only a whole line; text after a value on the same line stays part of the
        // value.
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without "]" leaves the following keys outside any section until the next
            // valid header; text after "]" is ignored.
            inSection = close != std::string_view::npos && equalsIgnoringAsciiCase(trim(line.substr(1, close - 1)), section);
            continue;
        }
        const size_t eq = line.find('=');
        // Returning at the first match makes the first occurrence win, also across repeated
        // sections of the same name.
        if (inSection && eq != std::string_view::npos && equalsIgnoringAsciiCase(trim(line.substr(0, eq)), key))
            return std::string(unquote(trim(line.substr(eq + 1))));
    }
    return {};
}

ClientSettings parseClientSettings(std::string_view text)
{
    ClientSettings s;
    s.packageHost = iniValue(text, "package", "host");
    s.packageKey = iniValue(text, "package", "key");
    const std::string scheme = iniValue(text, "package", "scheme");
    s.packageHttps = !scheme.empty() && !equalsIgnoringAsciiCase(scheme, "http");
    s.probeUrl = iniValue(text, "probe", "url");
    s.mainFtpHost = iniValue(text, "mainFtp", "host");
    s.mainFtpAccount = iniValue(text, "mainFtp", "account");
    s.mainFtpPassword = iniValue(text, "mainFtp", "password");
    s.mainFtpTls = parseFtpTls(iniValue(text, "mainFtp", "tls"));
    s.testFtpHost = iniValue(text, "testFtp", "host");
    s.testFtpAccount = iniValue(text, "testFtp", "account");
    s.testFtpPassword = iniValue(text, "testFtp", "password");
    s.testFtpTls = parseFtpTls(iniValue(text, "testFtp", "tls"));
    s.databasePassword = iniValue(text, "database", "password");
    s.maxBodySize = mebibytes(iniValue(text, "http", "maxBodyMiB")).value_or(kDefaultMaxBodySize);
    s.network = parseNetworkBounds(text);
    s.caFile = iniValue(text, "network", "caFile");
    s.payeeName = iniValue(text, "payment", "payee");
    s.paymentPicture = iniValue(text, "payment", "picture");
    return s;
}

std::optional<ClientSettings> readClientSettings(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Binary mode passes the bytes, CRs included, to the parser unchanged, and trim removes the
    // CRs.
    if (!in)
        return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A read error after opening also gives nothing, while a file that reads empty gives default
    // settings.
    if (in.bad())
        return std::nullopt;
    return parseClientSettings(text);
}

std::filesystem::path clientSettingsPathBeside(const std::filesystem::path& executable)
{
    return executable.parent_path() / kClientSettingsFileName;
}

std::vector<std::filesystem::path> installedClientSettingsPaths(const std::filesystem::path& executableDir)
{
    std::vector<std::filesystem::path> paths;
#ifndef _WIN32
    // The machine-wide path is listed first, and only outside Windows, so it counts before the one
    // installed with the program.
    paths.push_back(std::filesystem::path("/etc/taolinshe") / kClientSettingsFileName);
#endif
    // lexically_normal folds "bin/.." away without touching the file system:
    // /opt/x/bin/../share/taolinshe/client.ini becomes /opt/x/share/taolinshe/client.ini.
    paths.push_back((executableDir / ".." / "share" / "taolinshe" / kClientSettingsFileName).lexically_normal());
    return paths;
}

std::optional<std::filesystem::path> firstExistingPath(const std::vector<std::filesystem::path>& paths)
{
    for (const std::filesystem::path& path : paths) {
        // The error_code overload makes a path that cannot be checked count as missing instead of
        // throwing, and the search moves on.
        std::error_code ec;
        if (std::filesystem::exists(path, ec))
            return path;
    }
    return std::nullopt;
}

} // namespace platform
