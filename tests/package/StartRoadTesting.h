#pragma once
// What the start-road tests share: a run directory and a web server on loopback, a
// process state whose client settings point at that server, the windows of the road
// (LoginWindow as a stand-in), and answers for the modal windows the wizard opens.
#include "WindowTesting.h"
#include "app/ProcessState.h"
#include "app/WindowManager.h"
#include "support/LocalServer.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <string>

namespace startroad_test {

inline const std::string kKey = "test-package-key";
inline const std::string kPackagePath = "res/public/winapp/data.zip";

// Bytes that do not compress, so a package's length follows the data's length.
std::string randomBytes(size_t count, unsigned seed);

// A good package (under kKey) of exactly length bytes, and the database it carries.
struct SizedPackage {
    std::string package;
    std::string database;
};
SizedPackage packageOfLength(size_t length);

class StartRoad {
public:
    StartRoad();
    ~StartRoad();

    testsupport::TempDir runDirectory;
    testsupport::TempDir webRoot;
    std::unique_ptr<testsupport::HttpServer> http;
    app::ProcessState state;
    taolin_test::ScriptedDesktop desktop;
    // This copy runs alone, whatever else runs on the machine.
    taolin_test::ScriptedProcessList processes{{"bash", "taolin"}, "taolin"};
    std::unique_ptr<app::WindowManager> windows;
    // Names of the windows created, in order.
    QStringList opened;

    std::filesystem::path dataMdb() const { return runDirectory.path() / "data.mdb"; }
    void serve(const std::string& body) const { webRoot.write(kPackagePath, body); }
    // Opens SplashWindow and runs its first tick; returns the splash.
    QPointer<app::Window> fetch();
    // Lets closes requested by the last handler take effect.
    static void settle();
};

} // namespace startroad_test
