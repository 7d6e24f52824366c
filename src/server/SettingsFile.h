#pragma once
// setup_files.ini, the settings the administrators steer every client with: one section
// "Setup" with the keys updata (the version marker), haveinf and theinf (the
// announcement) and noinf ("true" blocks member feedback). Values are GBK byte strings,
// compared byte for byte; a missing key reads as empty.
//
// Each client keeps a local copy in its run directory; the server copy is
// WEB/setup_files.ini on the main FTP server. The client writes the local copy key by
// key, replaces it with the server copy at each sign-in (ServerCheck.h), and uploads it
// whole only from the announcement editor (publishSettingsFile).
#include <QString>
#include <string>

namespace platform {
class TransferContext;
}

namespace server {

inline constexpr char kSettingsSection[] = "Setup";
inline constexpr char kSettingsRemotePath[] = "WEB/setup_files.ini";

// run directory + "\setup_files.ini".
QString localSettingsFile(const QString& runDirectory);

// The value of key in the local copy ("" when the file or the key is missing).
std::string readSetting(const QString& runDirectory, const char* key);

// Sets key in the local copy; false when the file could not be written.
bool writeSetting(const QString& runDirectory, const char* key, const std::string& value);

// Stores the local copy as the server copy over the current FTP connection. The file is
// uploaded under a temporary name in WEB/ and renamed over WEB/setup_files.ini, so an
// upload that breaks off never leaves half a settings file that would lock members out.
// False when the upload or the rename failed; the temporary file is then removed and the
// server copy is as it was.
bool publishSettingsFile(platform::TransferContext& transfers, const QString& runDirectory);

} // namespace server
