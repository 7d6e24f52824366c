#include "support/FtpServerKinds.h"

namespace testsupport {

std::string ftpKindName(FtpKind kind)
{
    switch (kind) {
    case FtpKind::Pyftpdlib: return "pyftpdlib";
    case FtpKind::Vsftpd: return "vsftpd";
    case FtpKind::WindowsRename: return "windows_rename";
    case FtpKind::Closes421AtRename: return "closes_421_at_rename";
    }
    return {};
}

FtpUser ftpUser(FtpKind kind, const std::string& password, const std::filesystem::path& root,
                const std::string& permissions)
{
    return {kind == FtpKind::Vsftpd ? "anonymous" : "member", password, root, permissions};
}

std::unique_ptr<FtpServer> startFtpServer(FtpKind kind, const FtpUser& user, const FtpServerOptions& options)
{
    switch (kind) {
    case FtpKind::Pyftpdlib: return std::make_unique<FtpServer>(std::vector<FtpUser>{user}, options);
    case FtpKind::Vsftpd: return std::make_unique<VsftpdServer>(user, options);
    case FtpKind::WindowsRename: return std::make_unique<RenamingFtpServer>("windows", user, options);
    case FtpKind::Closes421AtRename: return std::make_unique<RenamingFtpServer>("close-421", user, options);
    }
    return nullptr;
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
        if (line.find("] CONNECT: Client \"") != std::string::npos) {
            lines.push_back("CONNECT");
            continue;
        }
        const size_t command = line.find("] FTP command: Client \"");
        const size_t start = line.find("\", \"", command);
        if (command == std::string::npos || start == std::string::npos || line.back() != '"')
            continue;
        const std::string received = line.substr(start + 4, line.size() - start - 5);
        lines.push_back(received.rfind("PASS ", 0) == 0 ? "PASS ***" : received);
    }
    return lines;
}

RenamingFtpServer::RenamingFtpServer(const std::string& rule, const FtpUser& user, const FtpServerOptions& options)
    : FtpServer("ftp_rename_server.py", {user}, options, {"--rename", rule}) {}

} // namespace testsupport
