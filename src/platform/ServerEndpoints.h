#pragma once
// Where the client's servers are. Everything but the package path comes from client.ini
// (platform/ClientSettings.h); a host may carry ":port", otherwise FTP uses port 21 and HTTP 80.
// Both FTP servers are reached in active mode (server/ServerLogin.h logs in to them).
#include "platform/ClientSettings.h"

#include <string>

namespace platform {

struct ServerEndpoints {
    static constexpr const char* packageUrlPath = "/res/public/winapp/data.zip";

    const platform::ClientSettings& settings;

    // "Http://" + the package host + packageUrlPath: the capital H is what the servers have
    // always been sent and any URL parser takes it as http. "https://" in its place when
    // client.ini's [package] scheme asks for it.
    std::string packageUrl() const;
    // The test server as the desktop shell opens it; no account or password in it.
    std::string testFtpShellUrl() const;
};

} // namespace platform
