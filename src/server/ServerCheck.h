#pragma once
// The sign-in server check: run once by ConsoleWindow, half a second after it opened,
// with the window's server-check timer already stopped. It reports on the console's
// status line and may end the program for an outdated client.
namespace console {
class ConsoleWindow;
}

namespace server {

void serverCheck(console::ConsoleWindow& console);

} // namespace server
