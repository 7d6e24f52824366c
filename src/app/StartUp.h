#pragma once
// The life of the client process, from the program entry to its end.
namespace app {

class WindowManager;

// Defines every window of the client on windows. Lives with the executable, which is
// the one place that knows all window classes.
void defineAllWindows(WindowManager& windows);

// The start-up sequence and the message loop: records the run directory (the
// executable's folder) and makes it the current directory, makes the process state,
// opens SplashWindow and runs until the last window has closed (exit code 0) or a
// handler calls exitProgram. The exit clean-up runs once on either road.
int runClient(int argc, char* argv[]);

} // namespace app
