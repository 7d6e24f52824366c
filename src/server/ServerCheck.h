#pragma once
// The sign-in server check, run once by the console half a second after it opened: the
// online probe, the login to the main server, the download of the settings file over
// the local copy, the version check and the announcement (SettingsFile.h). It reports
// on the console's status line, and ends the program for a member whose client is out
// of date.
#include <QString>

namespace app {
class WindowManager;
}

namespace server {

// What the check needs of the window that runs it.
class ServerCheckConsole {
public:
    // Shows text on the status line.
    virtual void showServerStatus(const QString& text) = 0;
    // Stops the timer that runs the check. The check does so before any box is shown,
    // so that the timer cannot start it again while the box waits, and at its end.
    virtual void stopServerCheck() = 0;

protected:
    ~ServerCheckConsole() = default;
};

// administrator: whether the signed-in member is one (an administrator with an
// outdated client is told and goes on; anyone else is refused).
void serverCheck(app::WindowManager& windows, ServerCheckConsole& console, bool administrator);

} // namespace server
