// libFuzzer target: INI files as the settings and feedback files hold them. The input is
//   section LF key LF value LF file-bytes
// The file is read for (section, key); then the value is written there and must read
// back as written, cut at its first line end, without blanks at its ends, at most
// kIniValueLimit bytes. The client's own settings parser reads the same bytes too.
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/ClientSettings.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

// The next line of input (without its LF); the rest stays in input.
std::string takeLine(std::string_view& input)
{
    const size_t end = std::min(input.find('\n'), input.size());
    std::string line(input.substr(0, end));
    input.remove_prefix(std::min(end + 1, input.size()));
    return line;
}

// What reading gives back for a value that was written.
std::string readBack(const std::string& value)
{
    std::string_view text(value.c_str());
    text = text.substr(0, std::min(text.find_first_of("\r\n"), text.size()));
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return platform::gbkPrefix(std::string(text), platform::kIniValueLimit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each run writes the file twice: in memory where there is a tmpfs, away from the disk.
    static QTemporaryDir dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
                             QStringLiteral("/taolin-ini-fuzz-XXXXXX"));
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("fuzz.ini"));

    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string section = takeLine(input);
    const std::string key = takeLine(input);
    const std::string value = takeLine(input);
    platform::parseClientSettings(input);
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc).write(input.data(), std::streamsize(input.size()));

    platform::readIniValue(path, section, key);
    if (platform::writeIniValue(path, section, key, value) && platform::readIniValue(path, section, key) != readBack(value))
        std::abort();
    return 0;
}
