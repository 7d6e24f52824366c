#pragma once
// The first road out of the program: exitProgram, called by the handlers that end the
// program on purpose. (The second road is the last window closing; see StartUp.h.)
namespace app {

struct ProcessState;

// Runs the exit clean-up and ends the process with code 0 through the installed
// platform Desktop. In the running client control never comes back; under a test's
// Desktop it does, so a handler returns right after calling it.
void exitProgram(ProcessState& state);

} // namespace app
