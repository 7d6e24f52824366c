#pragma once
// Whole-file services. Files the client writes are always written whole: the bytes go to
// a temporary file beside the target, which is synced and renamed over it, so a failure
// at any point leaves the old file as it was and no temporary file behind.
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// All bytes of the file; nothing when it is missing or cannot be read.
std::optional<std::string> readWholeFile(const QString& path);

// Replaces (or creates) the file with bytes. False when anything failed; the old file,
// if any, is then unchanged. The folder must exist.
bool writeWholeFile(const QString& path, std::string_view bytes);

// Copies source over destination, replacing it whole. False when the source cannot be
// read or the destination cannot be written.
bool copyFile(const QString& source, const QString& destination);

// Removes the file. True when no file is left at path, also when there was none.
bool deleteFile(const QString& path);

bool fileExists(const QString& path);

// The path of a file the client keeps in its run directory (the executable's folder),
// from the name as the system writes it: with a leading backslash, as in "\data.mdb".
// The name must be one plain file name; one that would reach into another folder
// ("\a\b", "\..", "\x/y") gives an empty path, which every file service refuses.
QString runDirectoryFile(const QString& runDirectory, const QString& name);

} // namespace platform
