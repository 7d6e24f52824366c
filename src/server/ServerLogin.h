#pragma once
// The logins every window makes: ftpConnect to the main server or to the test server
// with the host, account and password of client.ini. Each replaces the process's
// current FTP connection (TransferContext.h).
namespace server {

struct ClientSettings;
class TransferContext;

bool connectMainServer(TransferContext& transfers, const ClientSettings& settings);
bool connectTestServer(TransferContext& transfers, const ClientSettings& settings);

} // namespace server
