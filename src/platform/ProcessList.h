#pragma once
// The running processes as the single-instance guard sees them.
#include <string>
#include <vector>

namespace platform {

// The executable file name, without directory, of every running process this user may
// see, this process included; empty when the list cannot be read.
//
// On Linux: for each /proc/<pid>, the file name of the link /proc/<pid>/exe where it can
// be read (the user's own processes); where it cannot (other users' processes, kernel
// threads), the first NUL-ended field of /proc/<pid>/cmdline taken up to its last "/";
// a process with neither is left out. A name is the raw bytes the system gives, so the
// comparison that follows is byte for byte. The kernel adds " (deleted)" to the link of
// a program whose file was replaced; that text is taken off.
std::vector<std::string> runningExecutableNames();

// This program's executable file name, without directory; empty when it cannot be found.
std::string ownExecutableName();

} // namespace platform
