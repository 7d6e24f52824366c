#include "app/RunFolder.h"

#include "platform/ClientSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace app {

namespace {

const QString kSettingsName = QString::fromLatin1(platform::kClientSettingsFileName);

// Tried rather than read from the folder's mode: the mode says nothing of Windows ACLs,
// and a folder may refuse new files whatever it says (a full disk).
bool canCreateFilesIn(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".taolin-write-test-XXXXXX")));
    return probe.open(); // removed again when probe goes
}

bool isPortable(const QString& executableDir)
{
    return QFileInfo::exists(QDir(executableDir).filePath(kSettingsName)) && canCreateFilesIn(executableDir);
}

// Only the folder itself gets 0700 here; folders above it are the user's data folder,
// made as the system makes them.
void makePrivateFolder(const QString& folder)
{
    if (QFileInfo::exists(folder))
        return;
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

RunFolder chooseRunFolder(const QString& executableDir, const QString& userFolder,
                          const std::vector<std::filesystem::path>& installedSettings)
{
    const QString ownDir = QDir::cleanPath(executableDir);
    if (isPortable(ownDir))
        return {ownDir, QDir(ownDir).filePath(kSettingsName)};

    const QString userDir = QDir::cleanPath(userFolder);
    makePrivateFolder(userDir);
    std::vector<std::filesystem::path> candidates{QDir(userDir).filePath(kSettingsName).toStdU16String()};
    candidates.insert(candidates.end(), installedSettings.begin(), installedSettings.end());
    const auto found = platform::firstExistingPath(candidates);
    return {userDir, found ? QString::fromStdU16String(found->u16string()) : QString()};
}

QString userRunFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("taolinshe"));
}

} // namespace app
