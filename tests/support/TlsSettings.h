#pragma once
// What a test sets in client.ini's settings to reach a main FTP server of a kind
// (FtpServerKinds.h) the way members would: tls=required, with the tests' authority as
// caFile, where the kind requires TLS; tls=off otherwise. And the check that a server's
// log shows no login in clear.
#include "platform/ClientSettings.h"
#include "support/Certificates.h"
#include "support/FtpServerKinds.h"

#include <string>
#include <vector>

namespace testsupport {

inline void setMainFtpTls(platform::ClientSettings& settings, FtpKind kind)
{
    settings.mainFtpTls = requiresTls(kind) ? platform::FtpTls::Required : platform::FtpTls::Off;
    if (requiresTls(kind))
        settings.caFile = testCertificates().caFile().string();
}

// The first USER or PASS in an FTP server's log (LocalServer::log()) that was not
// preceded by AUTH TLS on its connection; empty when there is none. ProFTPD's log has
// no CONNECT lines, so there each login counts as the start of the next connection.
inline std::string loginInClear(const std::vector<std::string>& log)
{
    bool secured = false;
    for (const std::string& line : log) {
        if (line == "CONNECT")
            secured = false;
        if (line == "AUTH TLS")
            secured = true;
        const bool user = line.rfind("USER", 0) == 0, pass = line.rfind("PASS", 0) == 0;
        if ((user || pass) && !secured)
            return line;
        if (pass)
            secured = false;
    }
    return {};
}

} // namespace testsupport
