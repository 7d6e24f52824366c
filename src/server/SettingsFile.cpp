#include "server/SettingsFile.h"

#include "platform/FileStore.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/TransferContext.h"

#include <QRandomGenerator>

namespace server {

QString localSettingsFile(const QString& runDirectory)
{
    return platform::runDirectoryFile(runDirectory, QStringLiteral("\\setup_files.ini"));
}

namespace {

// Text as GBK keeps it, without zero bytes: single bytes below 0x81, and pairs of a lead
// byte and a trail byte (0x40..0xFE, not 0x7F).
bool isGbkText(std::string_view bytes)
{
    for (size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == 0 || byte == 0xFF)
            return false;
        if (!platform::isGbkLeadByte(byte))
            continue;
        if (++at == bytes.size())
            return false;
        const auto trail = static_cast<unsigned char>(bytes[at]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return false;
    }
    return true;
}

} // namespace

bool isSettingsFile(std::string_view bytes)
{
    if (bytes.size() > kSettingsFileLimit)
        return false;
    const std::optional<uint64_t> keyEnd = platform::findIniKey(bytes, kSettingsSection, "updata");
    return keyEnd && isGbkText(bytes.substr(0, *keyEnd));
}

bool fetchSettingsFile(platform::TransferContext& transfers, const QString& runDirectory)
{
    const std::optional<std::string> bytes = transfers.ftpReadFile(kSettingsRemotePath, kSettingsFileLimit);
    return bytes && isSettingsFile(*bytes) && platform::writeWholeFile(localSettingsFile(runDirectory), *bytes);
}

std::string readSetting(const QString& runDirectory, const char* key)
{
    return platform::readIniValue(localSettingsFile(runDirectory), kSettingsSection, key);
}

bool writeSetting(const QString& runDirectory, const char* key, const std::string& value)
{
    return platform::writeIniValue(localSettingsFile(runDirectory), kSettingsSection, key, value);
}

bool publishSettingsFile(platform::TransferContext& transfers, const QString& runDirectory)
{
    // A name of its own for each upload, so that two administrators publishing at the
    // same moment never write into one temporary file.
    const std::string temporary =
        std::string(kSettingsRemotePath) + "." + QString::number(QRandomGenerator::global()->generate(), 16).toStdString()
        + ".tmp";
    if (transfers.ftpUploadFile(localSettingsFile(runDirectory), temporary)
        && transfers.ftpRename(temporary, kSettingsRemotePath))
        return true;
    transfers.ftpDeleteFile(temporary);
    return false;
}

} // namespace server
