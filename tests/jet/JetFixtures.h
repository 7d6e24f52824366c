#pragma once
// The Access-made sample databases under $TAOLIN_FIXTURES/mdb, shared by the engine,
// peer and fuzz tests.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace jet_fixtures {

struct Fixture {
    const char* file;
    const char* password; // the one it needs ("" = none)
};

inline const std::vector<Fixture>& all()
{
    static const std::vector<Fixture> list = {
        {"jackcess-empty-v2000.mdb", ""},
        {"jackcess-empty-v2003.mdb", ""},
        {"mdbreader-V2003_with-password.mdb", "password"},
        {"jackcessencrypt-db-enc.mdb", ""},
        {"jackcess-test2V2003.mdb", ""},
        {"jackcess-testUnicodeCompV2003.mdb", ""},
        {"jackcess-fixedNumericTestV2003.mdb", ""},
        {"jackcess-overflowTestV2003.mdb", ""},
        {"jackcess-indexTestV2003.mdb", ""},
        {"jackcess-testV1997.mdb", ""},
        {"jackcessencrypt-db97-enc.mdb", ""},
    };
    return list;
}

// The fixtures folder (tests/fixtures, passed in TAOLIN_FIXTURES), or empty when it is not there.
inline std::filesystem::path root()
{
    const char* root = std::getenv("TAOLIN_FIXTURES");
    return root && std::filesystem::is_directory(root) ? std::filesystem::path(root) : std::filesystem::path();
}

// The folder of .mdb fixtures, or empty when it is not there.
inline std::filesystem::path dir()
{
    const std::filesystem::path p = root() / "mdb";
    return !root().empty() && std::filesystem::is_directory(p) ? p : std::filesystem::path();
}

// The path of one .mdb fixture, or empty when it is not there.
inline std::filesystem::path file(const std::string& name)
{
    const std::filesystem::path p = dir() / name;
    return !dir().empty() && std::filesystem::is_regular_file(p) ? p : std::filesystem::path();
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace jet_fixtures

// The fixtures are part of the tree: a test that cannot find them fails.
#define REQUIRE_FIXTURES() \
    ASSERT_FALSE(jet_fixtures::dir().empty()) << "TAOLIN_FIXTURES/mdb not found: the Access-made fixtures are needed"
