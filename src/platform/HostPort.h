#pragma once
// Hosts as client.ini gives them: "name", "name:port", "[v6]" or "[v6]:port".
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kFtpPort = 21;

struct HostPort {
    std::string host;
    int port = 0;
};

// The host text split into its parts; defaultPort when no port is given. Nothing for an
// empty host or a port that is not a number in 1..65535.
std::optional<HostPort> splitHostPort(std::string_view hostText, int defaultPort);

} // namespace platform
