#pragma once
// setup_files.ini, the settings the administrators steer every client with: one section
// "Setup" with the keys updata (the version marker), haveinf and theinf (the
// announcement) and noinf ("true" blocks member feedback). Values are GBK byte strings,
// compared byte for byte; a missing key reads as empty.
//
// Each client keeps a local copy in its run directory; the server copy is
// WEB/setup_files.ini on the main FTP server. The client writes the local copy key by
// key, replaces it with the server copy at each sign-in (ServerCheck.h) when that copy
// is a settings file, and uploads it whole only from the announcement editor
// (publishSettingsFile).
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class TransferContext;
}

namespace server {

inline constexpr char kSettingsSection[] = "Setup";
inline constexpr char kSettingsRemotePath[] = "WEB/setup_files.ini";

// run directory + "\setup_files.ini".
QString localSettingsFile(const QString& runDirectory);

// The largest server copy the client takes.
inline constexpr uint64_t kSettingsFileLimit = 1024 * 1024;

// Whether bytes are a settings file that may replace the local copy: at most
// kSettingsFileLimit bytes, with a Setup section holding an updata key, and GBK text
// without zero bytes up to that key's line. Anything else (a page of garbage, a file cut
// short in transfer) would lock every member out.
bool isSettingsFile(std::string_view bytes);

// Downloads the server copy over the current FTP connection and puts it in place of the
// local copy when it is a settings file. False when nothing was replaced: the download
// failed or was refused, and the local copy is as it was.
bool fetchSettingsFile(platform::TransferContext& transfers, const QString& runDirectory);

// The value of key in the local copy ("" when the file or the key is missing).
std::string readSetting(const QString& runDirectory, const char* key);

// Sets key in the local copy; false when the file could not be written.
bool writeSetting(const QString& runDirectory, const char* key, const std::string& value);

// Stores the local copy as the server copy over the current FTP connection, so that
// the server never holds half a settings file, which would lock members out:
// - the file goes up under a temporary name beside the server copy and, once the server
//   gives it the local copy's size, is renamed over it; where the server will not rename
//   onto an existing file (Windows servers), the server copy is deleted and the rename
//   made again, and once more on a fresh login if that fails; where it still fails, the
//   file goes up straight;
// - where the account may not rename, or may not store the temporary name, the file is
//   uploaded straight onto the server copy (a drop midway then leaves it cut until the
//   next publish, and is reported as a failure);
// - the temporary file is removed wherever it was made and may be removed, but never
//   while the server copy may be missing or cut after its deletion: then it is the only
//   whole copy on the server. Its name is one of publisher's own, so a temporary file
//   left behind is overwritten by publisher's next publish instead of adding another,
//   and two administrators publishing at once never share one.
// True only when the server copy then has the size of the local copy.
bool publishSettingsFile(platform::TransferContext& transfers, const QString& runDirectory, const QString& publisher);

} // namespace server
