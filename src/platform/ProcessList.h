#pragma once
// The running processes as the single-instance guard sees them.
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The executable file name, without directory, of every running process this user may
// see, this process included; empty when the list cannot be read.
//
// One implementation per operating system (ProcessListProc.cpp, ProcessListWin32.cpp).
//
// On Linux: for each /proc/<pid>, the file name of the link /proc/<pid>/exe where it can
// be read (the user's own processes); where it cannot (other users' processes, kernel
// threads), the first NUL-ended field of /proc/<pid>/cmdline taken up to its last "/";
// a process with neither is left out. A name is the raw bytes the system gives, so the
// comparison that follows is byte for byte. The kernel adds " (deleted)" to the link of
// a program whose file was replaced; that text is taken off.
//
// On Windows: the file names of a Toolhelp snapshot of every process, in UTF-8 (so no
// name is lost to the ANSI code page and equal names stay equal byte for byte).
std::vector<std::string> runningExecutableNames();

// This program's executable file name, without directory; empty when it cannot be found.
std::string ownExecutableName();

// The full path of this program's executable; empty when it cannot be found.
std::filesystem::path ownExecutablePath();

// What the instance guard reads: the two lists above as this system gives them, or, while
// a test has installed its own, what that test says is running.
class ProcessList {
public:
    virtual ~ProcessList() = default;
    virtual std::vector<std::string> runningExecutableNames() = 0;
    virtual std::string ownExecutableName() = 0;
};

// The ProcessList in use: the one installed last, or the system's when none was.
ProcessList& processList();

// Installs replacement (nullptr: back to the system's) and returns the one it replaces.
// The caller keeps ownership.
ProcessList* installProcessList(ProcessList* replacement);

} // namespace platform
