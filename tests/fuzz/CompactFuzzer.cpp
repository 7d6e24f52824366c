// libFuzzer target: compaction of arbitrary bytes written as a database file. A file it
// refuses must be left exactly as it was; a file it compacts must open and pass the check.
// Seeds: the small engine-made files in tests/fuzz/seeds/jet (tools/fuzz.sh).
#include "jet/Check.h"
#include "jet/Compact.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Memory-backed when the system has it: compaction syncs what it writes.
fs::path workFile()
{
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("taolin-compact-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / "input.mdb";
}

std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fs::path file = workFile();
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << input;
    if (!jet::compactDatabase(file, u"")) {
        if (bytesOf(file) != input)
            std::abort(); // a refused compaction changed the file
        return 0;
    }
    auto check = jet::checkDatabase(file, u"");
    if (!check || !check->consistent())
        std::abort(); // a compacted file that is not whole
    return 0;
}
