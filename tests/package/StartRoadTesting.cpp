/*
 * Sets up the shared start-road fixture. StartRoad's constructor wires two temporary directories,
 * a loopback HTTP server that serves the web root, and a process state carrying that server's host
 * and kKey into a WindowManager, with every window type of the road defined. Each window the
 * manager opens is recorded in opened and answered on a later event-loop pass: ProgressWindow is
 * ticked until it closes, and SuccessWindow has its mark pressed. Tests therefore call settle()
 * after any press that opens windows, so that these queued answers run. Two helpers build random
 * bytes and packages of an exact length.
 */
#include "StartRoadTesting.h"

#include "app/ShutdownNoticeWindow.h"
#include "app/SplashWindow.h"
#include "app/SuccessWindow.h"
#include "package/PackageCodec.h"
#include "package/PackageWizardWindow.h"
#include "package/ProgressWindow.h"
#include "package/StartupFetch.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <random>
#include <stdexcept>

namespace startroad_test {

namespace {

// LoginWindow belongs to another part of the client: a catalogue row and the fade
// timer are all the road needs of it.
class LoginStandIn : public app::Window {
public:
    // The manager finds a window type by this name, as with the other windows defined in the
    // constructor.
    static constexpr char kName[] = "LoginWindow";
    // A single timer row named 时钟1, as the road's code reaches it by that name.
    static constexpr app::ControlRow kLayout[] = {{.name = "时钟1", .kind = app::ControlKind::Timer}};
    explicit LoginStandIn(app::WindowManager& windows) : Window(windows, kName, kLayout) {}
};

// The progress animation runs its 51 ticks at once instead of over 1.5 s; SuccessWindow
// is pressed as a user would.
void answerModalWindow(app::Window& window)
{
    // Stops as soon as the window is closing, so it never ticks more than 51 times; the bar passes
    // 100 on the 51st tick.
    if (window.name() == QLatin1String(package::ProgressWindow::kName)) {
        for (int tick = 0; tick < 51 && !window.isClosing(); ++tick)
            emit window.timer(QStringLiteral("时钟1"))->tick();
    } else if (window.name() == QLatin1String(app::SuccessWindow::kName)) {
        // Pressing this mark is how the success window is dismissed, as a user would do it.
        taolin_test::press(window, QStringLiteral("透明标签1"));
    }
}

} // namespace

std::string randomBytes(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

SizedPackage packageOfLength(size_t length)
{
    // Tries data lengths 1, 2, 3 and so on, seeded by the target length, and returns the first one
    // whose package is exactly length bytes. Random data barely compresses, so the package size
    // climbs with count, but it may step past the target, so the search can end without a match.
    for (size_t count = 1; count < length; ++count) {
        SizedPackage sized;
        sized.database = randomBytes(count, static_cast<unsigned>(length));
        sized.package = package::encodePackage(sized.database, kKey);
        if (sized.package.size() == length)
            return sized;
    }
    // Reached only when no data length below the target gives a package of exactly that size.
    throw std::logic_error("no package of that length");
}

StartRoad::StartRoad()
{
    // The server serves files from webRoot; serve() writes the package at kPackagePath inside that
    // directory.
    http = std::make_unique<testsupport::HttpServer>(webRoot.path());
    // Points the process state at the temporary run directory, the loopback host and the test key,
    // so nothing outside the test's own directories is used.
    state.runDirectory = QString::fromStdString(runDirectory.path().string());
    state.settings.packageHost = http->host();
    state.settings.packageKey = kKey;
    windows = std::make_unique<app::WindowManager>(state);
    // The splash gets the real startup fetch, which reads packageHost and packageKey from the
    // settings set above.
    windows->define<app::SplashWindow>(app::SplashWindow::StartupFetch(package::runStartupFetch));
    windows->define<app::ShutdownNoticeWindow>();
    windows->define<app::SuccessWindow>();
    windows->define<package::PackageWizardWindow>();
    windows->define<package::ProgressWindow>();
    windows->define<LoginStandIn>();
    // Runs for every window opened, including modal ones, so opened lists them all in creation
    // order.
    QObject::connect(windows.get(), &app::WindowManager::opened, windows.get(), [this](app::Window* window) {
        opened << window->name();
        // The zero-delay shot defers the answer until control returns to an event loop, that is,
        // after open() has returned or inside openModal's own loop; it is tied to window, so it is
        // dropped if the window is deleted first.
        QTimer::singleShot(0, window, [window] { answerModalWindow(*window); });
    });
}

StartRoad::~StartRoad()
{
    // Destroys the windows first, while the state, server and directories they may still use are
    // alive.
    windows.reset();
}

QPointer<app::Window> StartRoad::fetch()
{
    // Opening the splash does not fetch anything; the first tick of its timer does, and settle
    // then lets the closes and opens that follow take effect.
    app::Window* splash = windows->open(QStringLiteral("SplashWindow"));
    QTEST_ASSERT(splash);
    emit splash->timer(QStringLiteral("时钟1"))->tick();
    settle();
    return splash;
}

void StartRoad::settle()
{
    // Handles only the events that are pending now, which is enough for the zero-delay answers
    // queued in the constructor.
    QCoreApplication::processEvents();
}

} // namespace startroad_test
