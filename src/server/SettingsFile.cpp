#include "server/SettingsFile.h"

#include "platform/FileStore.h"
#include "platform/IniFile.h"
#include "platform/TransferContext.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace server {

QString localSettingsFile(const QString& runDirectory)
{
    return platform::runDirectoryFile(runDirectory, QStringLiteral("\\setup_files.ini"));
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
