#pragma once
// The logins every window makes: ftpConnect to the main server or to the test server
// with the host, account, password and TLS setting of client.ini. Each replaces the process's
// current FTP connection (TransferContext.h).
namespace platform {
struct ClientSettings;
class TransferContext;
}

namespace server {

bool connectMainServer(platform::TransferContext& transfers, const platform::ClientSettings& settings);
bool connectTestServer(platform::TransferContext& transfers, const platform::ClientSettings& settings);

} // namespace server
