#pragma once
// Every window of the client, defined for the running program.
namespace app {
class WindowManager;
}

namespace client {

void defineAllWindows(app::WindowManager& windows);

} // namespace client
