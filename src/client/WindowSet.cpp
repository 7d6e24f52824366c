// Every window of the client, defined for the running program. One line per window.
#include "client/WindowSet.h"

#include "app/ShutdownNoticeWindow.h"
#include "app/SplashWindow.h"
#include "app/SuccessWindow.h"
#include "app/WindowManager.h"
#include "console/ConsoleWindow.h"
#include "console/GroupBConsoleWindow.h"
#include "db/IdentityWindow.h"
#include "db/LoginWindow.h"
#include "editors/DataSheetWindow.h"
#include "editors/MemberEditorWindow.h"
#include "package/PackageWizardWindow.h"
#include "package/ProgressWindow.h"
#include "package/StartupFetch.h"
#include "server/AdminPanelWindow.h"
#include "server/AnnouncementWindow.h"
#include "server/FeedbackWindow.h"

namespace client {

// Registers each client window under its class's kName. Windows opened by name from other windows,
// such as GroupBConsoleWindow from the console, can only open if they are defined here.
void defineAllWindows(app::WindowManager& windows)
{
    // The startup fetch function is copied into the factory, so every SplashWindow it makes
    // receives package::runStartupFetch.
    windows.define<app::SplashWindow>(app::SplashWindow::StartupFetch(package::runStartupFetch));
    windows.define<app::ShutdownNoticeWindow>();
    windows.define<app::SuccessWindow>();
    windows.define<console::ConsoleWindow>();
    windows.define<console::GroupBConsoleWindow>();
    windows.define<db::IdentityWindow>();
    windows.define<db::LoginWindow>();
    // The data-sheet windows are registered by their own class, which calls define on this
    // manager.
    editors::DataSheetWindow::defineBoth(windows);
    windows.define<editors::MemberEditorWindow>();
    windows.define<package::PackageWizardWindow>();
    windows.define<package::ProgressWindow>();
    windows.define<server::AdminPanelWindow>();
    windows.define<server::AnnouncementWindow>();
    windows.define<server::FeedbackWindow>();
}

} // namespace client
