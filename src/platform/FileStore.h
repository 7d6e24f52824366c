#pragma once
// Whole-file services. Files the client writes are always written whole: the bytes go to
// a temporary file beside the target, which is synced and renamed over it, so a failure
// at any point leaves the old file as it was and no temporary file behind.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSaveFile;

namespace platform {

// All bytes of the file; nothing when it is missing or cannot be read.
std::optional<std::string> readWholeFile(const QString& path);

// Hands the file's bytes to receive in pieces of at most 64 KiB, in order; false when it
// is missing or cannot be read (some pieces may have been handed on by then).
bool readFileInPieces(const QString& path, const std::function<void(std::string_view piece)>& receive);

// Replaces (or creates) the file with bytes. False when anything failed; the old file,
// if any, is then unchanged. The folder must exist.
bool writeWholeFile(const QString& path, std::string_view bytes);

// A file written in pieces and put in place whole, for content too large to hold in
// memory: the pieces go to the temporary file, and commit() puts it over the target.
// Without a successful commit the old file stays as it was and nothing is left behind.
class FileWriter {
public:
    explicit FileWriter(const QString& path);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // False once anything has failed (the file could not be made, a write failed).
    bool write(std::string_view bytes);
    // Puts the file in place; false when anything failed on the way.
    bool commit();

private:
    std::unique_ptr<QSaveFile> file_;
    bool failed_ = false;
};

// Copies source over destination, replacing it whole, a piece at a time. False when the
// source cannot be read or the destination cannot be written.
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
