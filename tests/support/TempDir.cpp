/*
 * Creates a uniquely named folder under the system temporary folder, removes it with its content
 * when the object ends, and writes or reads whole files in binary mode.
 */
#include "support/TempDir.h"

#include <fstream>
#include <random>
#include <sstream>

namespace testsupport {

TempDir::TempDir()
{
    std::random_device random;
    // Up to 100 random names; create_directory reports false for one that exists, and if every
    // attempt fails path_ stays empty.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("taolin-test-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec))
            path_ = candidate;
    }
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Only a folder this object created is removed.
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const
{
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
}

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace testsupport
