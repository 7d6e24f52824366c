/*
 * Splits a host text into host and port. In the bracketed form the host is the text between "["
 * and the first "]", and a port needs ":" straight after the bracket. Otherwise one colon
 * separates the port, while two or more leave the whole text as host. A given port must be a whole
 * number in 1..65535.
 */
#include "platform/HostPort.h"

#include <charconv>

namespace platform {

namespace {

std::optional<int> parsePort(std::string_view text)
{
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The end check rejects trailing characters, so "21x" fails; "65536" or "-5" parse but fail
    // the range.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::optional<HostPort> splitHostPort(std::string_view hostText, int defaultPort)
{
    std::string_view host = hostText;
    std::string_view portText;
    bool hasPort = false;
    if (hostText.starts_with('[')) {
        const size_t close = hostText.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // "[::1]:2121" gives host "::1" and port text "2121"; "[]" leaves an empty host, refused
        // below.
        host = hostText.substr(1, close - 1);
        const std::string_view rest = hostText.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            portText = rest.substr(1);
            hasPort = true;
        }
    } else if (const size_t colon = hostText.find(':'); colon != std::string_view::npos) {
        // More than one colon without brackets is a bare IPv6 address, not a port.
        if (hostText.find(':', colon + 1) == std::string_view::npos) {
            host = hostText.substr(0, colon);
            portText = hostText.substr(colon + 1);
            hasPort = true;
        }
    }
    if (host.empty())
        return std::nullopt;
    if (!hasPort)
        return HostPort{std::string(host), defaultPort};
    const std::optional<int> port = parsePort(portText);
    if (!port)
        return std::nullopt;
    return HostPort{std::string(host), *port};
}

} // namespace platform
