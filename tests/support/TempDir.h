#pragma once
// Temporary folders and whole files for tests, in plain C++ (the Windows build runs them too).
#include <filesystem>
#include <string>

namespace testsupport {

// A unique folder under the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes bytes to path() / relative, creating the folders on the way; the full path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// Sets the modification time of a file or a folder (the C runtime of Windows sets it on
// files only, hence one implementation per system); throws filesystem_error on failure.
void setModifiedTime(const std::filesystem::path& path, std::filesystem::file_time_type when);

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);

} // namespace testsupport
