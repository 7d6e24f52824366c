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

// What the server holds after the temporary file was renamed over its copy, or was not.
struct Replacement {
    Outcome outcome;
    bool temporaryLeft = false;  // the temporary stays as a spare copy until the server copy is whole
};

// Upload under the temporary name, then rename over the server copy. GoStraight when
// the server refused what a plain upload does not need (the name or the rename), and
// when its copy may be gone.
Replacement replaceThroughTemporary(platform::TransferContext& transfers, const QString& localFile, int64_t size,
                                    const std::string& temporary)
{
    using platform::FtpAnswer;
    using platform::FtpRenameAnswer;
    switch (transfers.ftpStoreFile(localFile, temporary)) {
    case FtpAnswer::Done: break;
    case FtpAnswer::Refused: return {Outcome::GoStraight};
    case FtpAnswer::Failed: transfers.ftpDeleteFile(temporary); return {Outcome::Failed};
    }
    // A server may answer for an upload that did not land whole: the server copy then
    // stays as it is.
    if (transfers.ftpFileSize(temporary) != size) {
        transfers.ftpDeleteFile(temporary);
        return {Outcome::Failed};
    }
    const FtpRenameAnswer renamed = transfers.ftpRename(temporary, kSettingsRemotePath);
    if (renamed == FtpRenameAnswer::Renamed) return {Outcome::Replaced};
    if (renamed != FtpRenameAnswer::TargetRefused) {
        transfers.ftpDeleteFile(temporary);
        return {renamed == FtpRenameAnswer::Failed ? Outcome::Failed : Outcome::GoStraight};
    }
    // A Windows server: its copy must go before the rename. From that DELE on, the
    // temporary may be the only copy of the settings on the server, so it is never
    // removed before the server copy is whole again. A rename that fails there (a
    // time-out, a 421, a drop) is made once more, on a fresh login; then the file goes up
    // straight. A sign-in that meets the server without a copy keeps its local one, as
    // when its download fails.
    transfers.ftpDeleteFile(kSettingsRemotePath);
    FtpRenameAnswer again = transfers.ftpRename(temporary, kSettingsRemotePath);
    if (again == FtpRenameAnswer::Failed) again = transfers.ftpRename(temporary, kSettingsRemotePath);
    if (again == FtpRenameAnswer::Renamed) return {Outcome::Replaced};
    return {Outcome::GoStraight, true};
}

} // namespace

bool publishSettingsFile(platform::TransferContext& transfers, const QString& runDirectory, const QString& publisher)
{
    const QString localFile = localSettingsFile(runDirectory);
    const QFileInfo local(localFile);
    if (!local.isFile()) return false;
    const std::string temporary = temporaryRemotePath(publisher);
    const Replacement replacement = replaceThroughTemporary(transfers, localFile, local.size(), temporary);
    Outcome outcome = replacement.outcome;
    if (outcome == Outcome::GoStraight)
        outcome = transfers.ftpUploadFile(localFile, kSettingsRemotePath) ? Outcome::Replaced : Outcome::Failed;
    const bool whole = outcome == Outcome::Replaced && transfers.ftpFileSize(kSettingsRemotePath) == local.size();
    if (whole && replacement.temporaryLeft) transfers.ftpDeleteFile(temporary);
    return whole;
}

} // namespace server
