#include "server/ServerLogin.h"

#include "server/ClientSettings.h"
#include "server/TransferContext.h"

namespace server {

bool connectMainServer(TransferContext& transfers, const ClientSettings& settings)
{
    return transfers.ftpConnect(settings.mainFtpHost, settings.mainFtpAccount, settings.mainFtpPassword);
}

bool connectTestServer(TransferContext& transfers, const ClientSettings& settings)
{
    return transfers.ftpConnect(settings.testFtpHost, settings.testFtpAccount, settings.testFtpPassword);
}

} // namespace server
