#include "server/ServerCheck.h"

#include "console/ConsoleWindow.h"

namespace server {

// Until the check is written the console keeps its first status line, "等待部署...".
void serverCheck(console::ConsoleWindow&) {}

} // namespace server
