/*
 * Builds the package and test-server URLs by joining a scheme, a settings host and, for the
 * package, its fixed path.
 */
#include "platform/ServerEndpoints.h"

namespace platform {

std::string ServerEndpoints::packageUrl() const
{
    return (settings.packageHttps ? "https://" : "Http://") + settings.packageHost + packageUrlPath;
}

std::string ServerEndpoints::testFtpShellUrl() const
{
    return "ftp://" + settings.testFtpHost;
}

} // namespace platform
