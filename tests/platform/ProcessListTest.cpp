// The process list of this system: this program, and another one under a name of its own.
#include "platform/ProcessList.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace platform {
namespace {

namespace fs = std::filesystem;

long countOf(const std::string& name)
{
    const std::vector<std::string> names = runningExecutableNames();
    return std::count(names.begin(), names.end(), name);
}

TEST(ProcessList, FindsThisProgramAndAnotherByItsName)
{
    const fs::path self = ownExecutablePath();
    ASSERT_FALSE(self.empty());
    const std::u8string fileName = self.filename().u8string();
    EXPECT_EQ(ownExecutableName(), std::string(fileName.begin(), fileName.end()));
    EXPECT_GE(countOf(ownExecutableName()), 1); // another build's copy may run beside it

    // A copy of a waiting program under a Chinese name, listed by that name in UTF-8.
    testsupport::TempDir dir;
    fs::path copy = dir.path() / fs::path(u8"陶林社副本");
    copy += dir.path().filename(); // unique on the machine
    copy += fs::path(TAOLIN_WAIT_FOR_FILE).extension();
    fs::copy_file(TAOLIN_WAIT_FOR_FILE, copy);
    const std::u8string copyName = copy.filename().u8string();
    const std::string name(copyName.begin(), copyName.end());
    EXPECT_EQ(countOf(name), 0);
    const fs::path release = dir.path() / "release";
    {
        testsupport::ChildProcess first(copy, {release.string()});
        testsupport::ChildProcess second(copy, {release.string()});
        ASSERT_TRUE(first.started() && second.started());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (countOf(name) < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(countOf(name), 2);
        std::ofstream(release) << "done";
        EXPECT_EQ(first.wait(), 0);
        EXPECT_EQ(second.wait(), 0);
    }
    EXPECT_EQ(countOf(name), 0);
}

} // namespace
} // namespace platform
