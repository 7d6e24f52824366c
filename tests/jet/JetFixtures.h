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

// The folder of .mdb fixtures, or empty when TAOLIN_FIXTURES is not set or lacks it.
inline std::filesystem::path dir()
{
    const char* root = std::getenv("TAOLIN_FIXTURES");
    if (!root)
        return {};
    std::filesystem::path p = std::filesystem::path(root) / "mdb";
    return std::filesystem::is_directory(p) ? p : std::filesystem::path();
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace jet_fixtures

#define SKIP_WITHOUT_FIXTURES()                                                                    \
    do {                                                                                           \
        if (jet_fixtures::dir().empty())                                                           \
            GTEST_SKIP() << "TAOLIN_FIXTURES/mdb not found: the Access-made fixtures are needed"; \
    } while (0)
