/*
 * The two logins differ only in which host, account, password and TLS fields of the settings they
 * hand to ftpConnect, and each returns ftpConnect's own result.
 */
#include "server/ServerLogin.h"

#include "platform/ClientSettings.h"
#include "platform/TransferContext.h"

namespace server {

bool connectMainServer(platform::TransferContext& transfers, const platform::ClientSettings& settings)
{
    return transfers.ftpConnect(settings.mainFtpHost, settings.mainFtpAccount, settings.mainFtpPassword,
                                settings.mainFtpTls);
}

bool connectTestServer(platform::TransferContext& transfers, const platform::ClientSettings& settings)
{
    return transfers.ftpConnect(settings.testFtpHost, settings.testFtpAccount, settings.testFtpPassword,
                                settings.testFtpTls);
}

} // namespace server
