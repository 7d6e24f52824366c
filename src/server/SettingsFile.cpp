#include "server/SettingsFile.h"

#include "platform/FileStore.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/TransferContext.h"

#include <QCryptographicHash>
#include <QFileInfo>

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
        if (++at == bytes.size() || !platform::isGbkTrailByte(static_cast<unsigned char>(bytes[at])))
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

namespace {

// "WEB/setup_files.ini." + 8 hex digits of publisher + ".tmp".
std::string temporaryRemotePath(const QString& publisher)
{
    const QByteArray digest = QCryptographicHash::hash(publisher.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return std::string(kSettingsRemotePath) + "." + digest.toStdString() + ".tmp";
}

enum class Outcome { Replaced, GoStraight, Failed };

// Upload under the temporary name, then rename over the server copy. GoStraight when
// the server refused what a plain upload does not need (the name or the rename).
Outcome replaceThroughTemporary(platform::TransferContext& transfers, const QString& localFile,
                                const std::string& temporary)
{
    using platform::FtpAnswer;
    using platform::FtpRenameAnswer;
    switch (transfers.ftpStoreFile(localFile, temporary)) {
    case FtpAnswer::Done: break;
    case FtpAnswer::Refused: return Outcome::GoStraight;
    case FtpAnswer::Failed: transfers.ftpDeleteFile(temporary); return Outcome::Failed;
    }
    FtpRenameAnswer renamed = transfers.ftpRename(temporary, kSettingsRemotePath);
    // Between the DELE and the second rename the server has no settings file; a sign-in
    // that meets that moment keeps its local copy, as when its download fails.
    if (renamed == FtpRenameAnswer::TargetRefused && transfers.ftpDeleteFile(kSettingsRemotePath))
        renamed = transfers.ftpRename(temporary, kSettingsRemotePath);
    if (renamed == FtpRenameAnswer::Renamed) return Outcome::Replaced;
    transfers.ftpDeleteFile(temporary);
    return renamed == FtpRenameAnswer::Failed ? Outcome::Failed : Outcome::GoStraight;
}

} // namespace

bool publishSettingsFile(platform::TransferContext& transfers, const QString& runDirectory, const QString& publisher)
{
    const QString localFile = localSettingsFile(runDirectory);
    const QFileInfo local(localFile);
    if (!local.isFile()) return false;
    Outcome outcome = replaceThroughTemporary(transfers, localFile, temporaryRemotePath(publisher));
    if (outcome == Outcome::GoStraight)
        outcome = transfers.ftpUploadFile(localFile, kSettingsRemotePath) ? Outcome::Replaced : Outcome::Failed;
    return outcome == Outcome::Replaced && transfers.ftpFileSize(kSettingsRemotePath) == local.size();
}

} // namespace server
