#pragma once
// Where the client's servers are. Everything but the package path comes from client.ini
// (ClientSettings.h); a host may carry ":port", otherwise FTP uses port 21 and HTTP 80.
// Both FTP servers are reached in active mode. Passwords are carried here for the
// transfer operations and must never be shown or logged.
#include "server/ClientSettings.h"

#include <optional>
#include <string>
#include <string_view>

namespace server {

inline constexpr int kFtpPort = 21;
inline constexpr int kHttpPort = 80;

struct HostPort {
    std::string host;
    int port = 0;
};

// "host", "host:port", "[v6]" or "[v6]:port" split into its parts; defaultPort when no
// port is given. Nothing for an empty host or a port that is not a number in 1..65535.
std::optional<HostPort> splitHostPort(std::string_view hostText, int defaultPort);

struct ServerEndpoints {
    static constexpr const char* packageUrlPath = "/res/public/winapp/data.zip";

    std::string packageHost;
    std::string probeUrl;
    std::string mainFtpHost;
    std::string mainFtpAccount;
    std::string mainFtpPassword;
    std::string testFtpHost;
    std::string testFtpAccount;
    std::string testFtpPassword;

    static ServerEndpoints fromSettings(const ClientSettings& settings);

    // "Http://" + packageHost + packageUrlPath: the capital H is what the servers have
    // always been sent and any URL parser takes it as http.
    std::string packageUrl() const;
    // The test server as the desktop shell opens it; no account or password in it.
    std::string testFtpShellUrl() const;
};

} // namespace server
