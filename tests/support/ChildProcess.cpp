/*
 * Helpers built on ChildProcess that work on every OS: running a program to its end, and polling
 * until a file appears.
 */
#include "support/ChildProcess.h"

#include <thread>

namespace testsupport {

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    ChildProcess child(program, arguments);
    if (!child.started())
        return -1;
    // Uses wait's default patience; an empty result becomes -1, and the destructor then kills the
    // child on return.
    return child.wait().value_or(-1);
}

bool waitForFile(const std::filesystem::path& file, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::error_code ec;
    // The error_code overload makes an unreadable path count as absent instead of throwing; the
    // check repeats every 5 ms until the deadline.
    while (!std::filesystem::exists(file, ec)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testsupport
