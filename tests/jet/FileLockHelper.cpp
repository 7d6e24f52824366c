// Holds one lock of a database file in a process of its own, for the file layer's tests.
//   jet_file_lock_helper FILE writer|pages|gate shared|exclusive READY RELEASE
// Takes the lock, creates READY, and lets go (by ending) once RELEASE exists.
// Exit status: 0 released, 1 the lock was refused, 2 usage, 3 RELEASE never came.
#include "jet/File.h"
#include "ToolSystem.h"
#include "support/ChildProcess.h"

#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args = tool_system::utf8Arguments(argc, argv);
    if (args.size() != 5)
        return 2;
    const std::string& lock = args[1];
    const jet::FileLock which = lock == "writer" ? jet::FileLock::Writer
        : lock == "pages"                        ? jet::FileLock::Pages
                                                 : jet::FileLock::Gate;
    const jet::LockMode mode = args[2] == "shared" ? jet::LockMode::Shared : jet::LockMode::Exclusive;
    const auto file = jet::File::open(tool_system::pathFromUtf8(args[0]), jet::File::Mode::ReadWrite);
    if (!file || !file->tryLock(which, mode))
        return 1;
    std::ofstream(tool_system::pathFromUtf8(args[3])) << "locked";
    return testsupport::waitForFile(tool_system::pathFromUtf8(args[4]), std::chrono::minutes(2)) ? 0 : 3;
}
