// Damaged databases must fail cleanly: no crash, no sanitizer report, no endless loop.
// Runs the fuzz entry point over truncations and byte flips of real fixtures.
#include "OpenAndScan.h"
#include "jet/JetFixtures.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> fixture(const char* name)
{
    return jet_fixtures::readBytes(jet_fixtures::dir() / name);
}

TEST(DamagedFile, IntactFixturesReadEveryRow)
{
    REQUIRE_FIXTURES();
    for (const auto& f : jet_fixtures::all()) {
        auto bytes = fixture(f.file);
        ASSERT_FALSE(bytes.empty()) << f.file;
        EXPECT_GT(jet_fuzz::openAndScan(bytes.data(), bytes.size()), 0u) << f.file; // MSysObjects at least
    }
}

// The reader only ever sees whole pages, so cutting at every page boundary (and at
// each byte of the first page's header) covers what every prefix could show it.
TEST(DamagedFile, TruncatedFilesFailCleanly)
{
    REQUIRE_FIXTURES();
    for (const char* name : {"jackcess-test2V2003.mdb", "jackcessencrypt-db97-enc.mdb"}) {
        auto bytes = fixture(name);
        const size_t pageSize = bytes.size() > 0x14 && bytes[0x14] == 0 ? 2048 : 4096;
        for (size_t cut = 0; cut < 0x100; ++cut)
            jet_fuzz::openAndScan(bytes.data(), cut);
        for (size_t cut = pageSize; cut < bytes.size(); cut += pageSize) {
            jet_fuzz::openAndScan(bytes.data(), cut);
            jet_fuzz::openAndScan(bytes.data(), cut - 1);
        }
    }
}

// Single-byte flips at a prime stride over whole files (and every byte of the first
// file's header), with varying patterns so lengths, pointers, flags and counts all get
// hit; the stride keeps the run to seconds under the sanitizers.
TEST(DamagedFile, FlippedBytesFailCleanly)
{
    REQUIRE_FIXTURES();
    const uint8_t patterns[] = {0xFF, 0x80, 0x01, 0x40, 0x7F, 0x10};
    bool first = true;
    for (const char* name : {"jackcess-test2V2003.mdb", "jackcess-overflowTestV2003.mdb", "jackcessencrypt-db-enc.mdb",
                             "jackcess-testV1997.mdb"}) {
        auto bytes = fixture(name);
        size_t step = 0;
        for (size_t at = 0; at < bytes.size(); at += first && at < 0x100 ? 1 : 997, ++step) {
            auto damaged = bytes;
            damaged[at] ^= patterns[step % std::size(patterns)];
            jet_fuzz::openAndScan(damaged.data(), damaged.size());
        }
        first = false;
    }
}

} // namespace
