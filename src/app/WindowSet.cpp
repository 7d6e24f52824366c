// Every window of the client, defined for the running program. One line per window.
#include "app/ShutdownNoticeWindow.h"
#include "app/SplashWindow.h"
#include "app/StartUp.h"
#include "app/SuccessWindow.h"
#include "app/WindowManager.h"
#include "console/ConsoleWindow.h"
#include "db/IdentityWindow.h"
#include "db/LoginWindow.h"
#include "editors/DataSheetWindow.h"
#include "editors/MemberEditorWindow.h"
#include "package/PackageWizardWindow.h"
#include "package/ProgressWindow.h"
#include "server/AdminPanelWindow.h"
#include "server/AnnouncementWindow.h"
#include "server/FeedbackWindow.h"

namespace app {

// Registers one factory per window class under that class's kName, each made with no constructor
// arguments; SplashWindow here gets none either. Defining a name twice keeps only the later
// factory.
void defineAllWindows(WindowManager& windows)
{
    windows.define<SplashWindow>();
    windows.define<ShutdownNoticeWindow>();
    windows.define<SuccessWindow>();
    windows.define<console::ConsoleWindow>();
    windows.define<db::IdentityWindow>();
    windows.define<db::LoginWindow>();
    // The data-sheet windows are registered by their own class, which receives the manager and
    // calls define itself.
    editors::DataSheetWindow::defineBoth(windows);
    windows.define<editors::MemberEditorWindow>();
    windows.define<package::PackageWizardWindow>();
    windows.define<package::ProgressWindow>();
    windows.define<server::AdminPanelWindow>();
    windows.define<server::AnnouncementWindow>();
    windows.define<server::FeedbackWindow>();
}

} // namespace app
