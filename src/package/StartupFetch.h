#pragma once
// The start-up fetch: runs on the first tick of SplashWindow's timer (the splash has
// stopped the timer already). It downloads the database package from the package URL of
// client.ini, writes it as data.mdb and opens LoginWindow, closing the splash.
//
// The body is decoded as it arrives, so memory does not grow with the package. A body of
// at most kNoPackageLimit bytes, one larger than the size cap of client.ini, one still
// arriving when [network] fetchSeconds of client.ini have passed, or one that
// does not decode (an error page, a damaged package, another key) is no usable package:
// data.mdb is left as it was, PackageWizardWindow opens in import mode and the splash
// closes. When data.mdb cannot be written the wizard opens too, but the splash stays open
// with its timer stopped, so a later import only brings it to the front.
#include <cstddef>

namespace app {
class Window;
}

namespace package {

inline constexpr size_t kNoPackageLimit = 500;

void runStartupFetch(app::Window& splash);

} // namespace package
