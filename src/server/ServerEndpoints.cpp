/*
 * Copies the server fields of the client settings into one value and builds two URLs from them by
 * plain concatenation; no host is split or checked here.
 */
#include "server/ServerEndpoints.h"

namespace server {

ServerEndpoints ServerEndpoints::fromSettings(const platform::ClientSettings& settings)
{
    ServerEndpoints e;
    e.packageHost = settings.packageHost;
    e.probeUrl = settings.probeUrl;
    e.mainFtpHost = settings.mainFtpHost;
    e.mainFtpAccount = settings.mainFtpAccount;
    e.mainFtpPassword = settings.mainFtpPassword;
    e.testFtpHost = settings.testFtpHost;
    e.testFtpAccount = settings.testFtpAccount;
    e.testFtpPassword = settings.testFtpPassword;
    return e;
}

std::string ServerEndpoints::packageUrl() const
{
    return "Http://" + packageHost + packageUrlPath;
}

std::string ServerEndpoints::testFtpShellUrl() const
{
    return "ftp://" + testFtpHost;
}

} // namespace server
