#pragma once
// The start-up fetch: runs on the first tick of SplashWindow's timer (the splash has
// stopped the timer already). It fetches the database package, writes data.mdb and
// opens LoginWindow or PackageWizardWindow, closing the splash as the outcome asks.
namespace app {
class Window;
}

namespace package {

void runStartupFetch(app::Window& splash);

} // namespace package
