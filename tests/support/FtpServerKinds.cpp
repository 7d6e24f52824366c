/*
 * Maps each FtpKind to a test-case name, an account and a running server. Each kind is FtpServer
 * or a subclass that starts its own Python script with its own arguments. The TLS kinds fall out
 * of the switch and are given a certificate first. VsftpdServer rewrites vsftpd's own log into the
 * shared form of "CONNECT", commands and "PASS ***".
 */
#include "support/FtpServerKinds.h"

namespace testsupport {

std::string ftpKindName(FtpKind kind)
{
    // Every enumerator returns inside the switch; the empty string is only for a value outside the
    // enum.
    switch (kind) {
    case FtpKind::Pyftpdlib: return "pyftpdlib";
    case FtpKind::Vsftpd: return "vsftpd";
    case FtpKind::WindowsRename: return "windows_rename";
    case FtpKind::Closes421AtRename: return "closes_421_at_rename";
    case FtpKind::Proftpd: return "proftpd";
    case FtpKind::VsftpdTls: return "vsftpd_tls";
    case FtpKind::ProftpdTls: return "proftpd_tls";
    }
    return {};
}

bool requiresTls(FtpKind kind) { return kind == FtpKind::VsftpdTls || kind == FtpKind::ProftpdTls; }

FtpUser ftpUser(FtpKind kind, const std::string& password, const std::filesystem::path& root,
                const std::string& permissions)
{
    // Both vsftpd kinds log in as "anonymous"; every other kind uses "member".
    const bool vsftpd = kind == FtpKind::Vsftpd || kind == FtpKind::VsftpdTls;
    return {vsftpd ? "anonymous" : "member", password, root, permissions};
}

std::unique_ptr<FtpServer> startFtpServer(FtpKind kind, const FtpUser& user, const FtpServerOptions& options)
{
    switch (kind) {
    // Plain pyftpdlib is the base FtpServer with a one-user list.
    case FtpKind::Pyftpdlib: return std::make_unique<FtpServer>(std::vector<FtpUser>{user}, options);
    case FtpKind::Vsftpd: return std::make_unique<VsftpdServer>(user, options);
    case FtpKind::WindowsRename: return std::make_unique<RenamingFtpServer>("windows", user, options);
    case FtpKind::Closes421AtRename: return std::make_unique<RenamingFtpServer>("close-421", user, options);
    case FtpKind::Proftpd: return std::make_unique<ProftpdServer>(user, options);
    // The TLS kinds leave the switch so that a certificate can be added below.
    case FtpKind::VsftpdTls:
    case FtpKind::ProftpdTls: break;
    }
    FtpServerOptions withTls = options;
    // A certificate already chosen in options, such as Expired, is kept; only a missing one
    // becomes Good.
    if (!withTls.tls) withTls.tls = ServerCertificate::Good;
    if (kind == FtpKind::VsftpdTls) return std::make_unique<VsftpdServer>(user, withTls);
    return std::make_unique<ProftpdServer>(user, withTls);
}

VsftpdServer::VsftpdServer(const FtpUser& user, const FtpServerOptions& options)
    : FtpServer("vsftpd_server.py", {user}, options, {}) {}

// vsftpd writes, among other lines:
//   ... [pid 7] CONNECT: Client "127.0.0.1"
//   ... [pid 7] [ftp] FTP command: Client "127.0.0.1", "RETR WEB/x.txt"
// and "PASS <password>" in place of the password.
std::vector<std::string> VsftpdServer::log() const
{
    std::vector<std::string> lines;
    for (const std::string& line : FtpServer::log()) {
        // Any connect line becomes "CONNECT", whatever else it holds.
        if (line.find("] CONNECT: Client \"") != std::string::npos) {
            lines.push_back("CONNECT");
            continue;
        }
        const size_t command = line.find("] FTP command: Client \"");
        // When command is npos, find starts at npos and returns npos, so that line is skipped
        // below.
        const size_t start = line.find("\", \"", command);
        // Lines that are neither commands nor connects, or that do not end in a quote, are
        // dropped. An empty line stops at the npos checks before back() is called.
        if (command == std::string::npos || start == std::string::npos || line.back() != '"')
            continue;
        const std::string received = line.substr(start + 4, line.size() - start - 5);
        // Any PASS command becomes "PASS ***", so no password reaches the returned log.
        lines.push_back(received.rfind("PASS ", 0) == 0 ? "PASS ***" : received);
    }
    return lines;
}

ProftpdServer::ProftpdServer(const FtpUser& user, const FtpServerOptions& options)
    : FtpServer("proftpd_server.py", {user}, options, {}) {}

// rule becomes the value of --rename.
RenamingFtpServer::RenamingFtpServer(const std::string& rule, const FtpUser& user, const FtpServerOptions& options)
    : FtpServer("ftp_rename_server.py", {user}, options, {"--rename", rule}) {}

} // namespace testsupport
