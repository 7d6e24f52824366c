#pragma once
// The run folder: where the client reads its client.ini from and writes everything it
// keeps (data.mdb, the local copy of setup_files.ini, feedback files, data.tmp).
//
// A folder that holds the executable and a client.ini, and in which the member can make a
// file (tried, so Windows ACLs count), is its own run folder: the portable layout, a
// folder per program as on the members' Windows PCs. An installed client (bin/ of a
// system, not writable, no client.ini beside it) runs in a folder of the member's own
// instead, and reads the first client.ini of: that folder, /etc/taolinshe/ (not on Windows),
// share/taolinshe/ of its installation.
#include <QString>

#include <filesystem>
#include <vector>

namespace app {

struct RunFolder {
    QString directory;     // without a trailing separator
    QString settingsFile;  // the client.ini to read; empty when there is none
};

// The run folder of a client whose executable lies in executableDir. userFolder is the
// member's own folder (see userRunFolder), made with mode 0700 when it is chosen and
// missing; installedSettings are the installed defaults of client.ini, in order
// (platform::installedClientSettingsPaths).
RunFolder chooseRunFolder(const QString& executableDir, const QString& userFolder,
                          const std::vector<std::filesystem::path>& installedSettings);

// The member's own run folder: taolinshe/ in the user's data folder ($XDG_DATA_HOME, by
// default ~/.local/share, on Linux; %LOCALAPPDATA% on Windows).
QString userRunFolder();

} // namespace app
