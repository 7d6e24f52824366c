#pragma once
// The kinds of FTP server the client meets, as test servers on loopback (LocalServer.h):
//
//   FtpKind::Pyftpdlib          ftp_server.py: renames onto an existing file, as Unix servers do
//   FtpKind::Vsftpd             Debian's vsftpd with a configuration of its own (vsftpd_server.py)
//   FtpKind::Proftpd            Debian's ProFTPD with a configuration of its own (proftpd_server.py)
//   FtpKind::VsftpdTls,         the same two requiring explicit TLS (AUTH TLS) with the good
//   FtpKind::ProftpdTls         certificate of testCertificates(): a client logs in to them
//                               with FtpTls::Required and caFile testCertificates().caFile()
//   FtpKind::WindowsRename      pyftpdlib refusing RNTO onto an existing file with 550, as IIS
//                               FTP and FileZilla Server do (ftp_rename_server.py)
//   FtpKind::Closes421AtRename  pyftpdlib answering RNFR with 421 and closing the connection
//
//   const FtpUser user = ftpUser(kind, "secret", dir.path());   // the account that kind serves
//   const auto server = startFtpServer(kind, user);
//   ASSERT_TRUE(server->running()) << server->error();
//   context.ftpConnect(server->host(), user.name, user.password);
//
// Every kind takes pyftpdlib's permission letters (FtpUser::permissions) and writes the
// log that LocalServer::log() describes ("CONNECT", then each command, "PASS ***").
#include "support/LocalServer.h"

#include <memory>
#include <ostream>

namespace testsupport {

enum class FtpKind { Pyftpdlib, Vsftpd, WindowsRename, Closes421AtRename, Proftpd, VsftpdTls, ProftpdTls };

// "pyftpdlib", "vsftpd", "windows_rename", "closes_421_at_rename", "proftpd",
// "vsftpd_tls", "proftpd_tls": names for test cases.
std::string ftpKindName(FtpKind kind);
inline void PrintTo(FtpKind kind, std::ostream* out) { *out << ftpKindName(kind); }

// The one account of a server of that kind, with its home at root. vsftpd logs in
// local accounts only through the system's user database, so it serves its anonymous
// account ("anonymous"), keeping other passwords out with a password list.
FtpUser ftpUser(FtpKind kind, const std::string& password, const std::filesystem::path& root,
                const std::string& permissions = "elradfmwMT");

// Whether a server of that kind requires TLS.
bool requiresTls(FtpKind kind);

// A started server of that kind; options that the kind cannot honour make it fail to start.
std::unique_ptr<FtpServer> startFtpServer(FtpKind kind, const FtpUser& user, const FtpServerOptions& options = {});

// vsftpd_server.py. Its log is vsftpd's own, read back in LocalServer's form.
class VsftpdServer : public FtpServer {
public:
    VsftpdServer(const FtpUser& user, const FtpServerOptions& options);
    std::vector<std::string> log() const override;
};

// proftpd_server.py. Its log has no "CONNECT" lines.
class ProftpdServer : public FtpServer {
public:
    ProftpdServer(const FtpUser& user, const FtpServerOptions& options);
};

// ftp_rename_server.py with --rename rule ("windows" or "close-421").
class RenamingFtpServer : public FtpServer {
public:
    RenamingFtpServer(const std::string& rule, const FtpUser& user, const FtpServerOptions& options);
};

} // namespace testsupport
