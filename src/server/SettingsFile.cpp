#include "server/SettingsFile.h"

#include "platform/FileStore.h"
#include "platform/IniFile.h"
#include "platform/TransferContext.h"

#include <QRandomGenerator>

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
