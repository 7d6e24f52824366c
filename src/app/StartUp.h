#pragma once
// The life of the client process, from the program entry to its end.
#include <functional>

namespace app {

class WindowManager;

// Defines every window of the client on a WindowManager. The executable gives it, as
// the one place that knows all window classes.
using WindowDefinitions = std::function<void(WindowManager&)>;

// The start-up sequence and the message loop: chooses the run directory (RunFolder.h)
// and makes it the current directory, reads its client.ini, makes the
// process state, defines the windows, opens SplashWindow and runs until the last window
// has closed (exit code 0) or a handler calls exitProgram. The exit clean-up runs once
// on either road.
int runClient(int argc, char* argv[], const WindowDefinitions& defineWindows);

} // namespace app
