/*
 * Runs the exit clean-up, then ends the process with code 0.
 */
#include "app/Exit.h"

#include "app/ProcessState.h"
#include "platform/Desktop.h"

namespace app {

void exitProgram(ProcessState& state)
{
    state.runExitCleanup();
    platform::desktop().exitProcess(0);
}

} // namespace app
