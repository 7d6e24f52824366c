#pragma once
// Another program run by a test, in plain C++ with one implementation per OS
// (ChildProcessPosix.cpp, ChildProcessWin32.cpp): started with its arguments as they are
// (no shell), waited for with a deadline, or ended at once as a crash would end it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    // Starts program with arguments (UTF-8); started() tells whether it runs.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    // Ends it (as kill() does) when it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return started_; }
    // Its exit code once it has ended within patience; empty while it still runs.
    std::optional<int> wait(std::chrono::milliseconds patience = std::chrono::minutes(5));
    // Ends it at once, with no chance to clean up, and waits for it.
    void kill();

private:
    bool started_ = false;
    std::optional<int> exitCode_;
    intptr_t handle_ = 0;
};

// Runs program to its end; its exit code, or -1 when it could not be started or ran for
// longer than five minutes.
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Waits until a file exists; false when patience ran out first.
bool waitForFile(const std::filesystem::path& file, std::chrono::milliseconds patience = std::chrono::minutes(1));

} // namespace testsupport
