#pragma once
// Real servers on loopback for tests, and a temporary folder to give them a tree.
//
//   testsupport::TempDir dir;                        // removed with everything in it
//   dir.write("WEB/inner/x.txt", "one");             // parents are created
//
//   testsupport::HttpServer http(dir.path());        // serves dir on 127.0.0.1:<free port>
//   ASSERT_TRUE(http.running()) << http.error();
//   http.url("/res/public/winapp/data.zip");         // "http://127.0.0.1:<port>/res/..."
//   // special paths of http_server.py: /_test/status/CODE, /_test/cut/N/PATH,
//   // /_test/drop, /_test/echo, /_test/endless (see the comment at the top of that script)
//
//   testsupport::FtpServer ftp({{"member", "secret", dir.path()}});
//   ASSERT_TRUE(ftp.running()) << ftp.error();
//   context.ftpConnect(ftp.host(), "member", "secret");   // host() is "127.0.0.1:<port>"
//
//   testsupport::BadServer hung("hang");            // misbehaves: bad_server.py
//
//   testsupport::NginxServer https(dir.path(), testsupport::ServerCertificate::Good);
//   https.httpsUrl("/res/public/winapp/data.zip");  // over TLS (Certificates.h)
//
//   ftp.log();   // what the server received: "CONNECT" per connection, then each
//                // command line ("PASS ***"); for HTTP, each request line
//
// The servers are the scripts beside this file (http_server.py, ftp_server.py), run with
// /usr/bin/python3 (Debian's, which has pyftpdlib). The constructor returns once the
// server listens (or has failed: running() false, error() says why); the destructor
// kills it and waits for it. A server also dies with the test process that started it.
//
// The servers are Linux programs. A Windows test runs them under wine, on the same
// machine (LocalServerWin32.cpp, server_bridge.py): paths it gives them go through
// serverPath().
#include "support/Certificates.h"
#include "support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A path as the servers name it: itself on Linux, its Linux path under wine.
std::string serverPath(const std::filesystem::path& path);

// How many lines of a server's log begin with prefix ("USER", "PROT P", ...).
int countLines(const std::vector<std::string>& log, const std::string& prefix);

// Runs one of the scripts beside this file to its end: its exit code, -1 when it could
// not run (under wine also when it did not end within two minutes).
int runScript(const std::string& script, const std::vector<std::string>& arguments);

// One of the Python servers beside this file, started with the given arguments
// (plus "--log FILE") and stopped by the destructor.
class LocalServer {
public:
    LocalServer(const std::string& script, const std::vector<std::string>& arguments);
    virtual ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    bool running() const { return port_ > 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    std::string host() const;              // "127.0.0.1:<port>"
    // "http://127.0.0.1:<port>" + path (path starts with "/"), for a web server.
    std::string url(const std::string& path) const;
    // The same with "https://", for a web server that speaks TLS.
    std::string httpsUrl(const std::string& path) const;
    virtual std::vector<std::string> log() const;  // the server's log, one entry a line

private:
    // Starts the script with the arguments and returns the first line it prints (its port),
    // empty when it prints none in time; stop() ends it and waits for its end. One
    // implementation per system: LocalServerPosix.cpp, LocalServerWin32.cpp.
    std::string start(const std::string& script, const std::vector<std::string>& arguments);
    void stop();

    intptr_t process_ = -1;  // Linux: the server's process id; Windows: the socket to its bridge
    int port_ = 0;
    std::string error_;
    TempDir logDir_;
};

// http_server.py serving root.
class HttpServer : public LocalServer {
public:
    explicit HttpServer(const std::filesystem::path& root);
};

struct FtpUser {
    std::string name;
    std::string password;
    std::filesystem::path root;  // must exist
    std::string permissions = "elradfmwMT";  // pyftpdlib's letters; "elr" reads only
};

struct FtpServerOptions {
    std::string listOrder = "name";  // name | reverse
    std::string listStyle = "unix";  // unix | dos
    // Above 0: an upload that has brought this many bytes keeps them and the server
    // closes the connection, as one that goes away in the middle of a transfer.
    int dropUploadAfter = 0;
    int rate = 0;                    // bytes per second of file data; 0: no limit
    int idleTimeout = 300;           // seconds before the server closes an idle control connection
    // What that idle connection meets: "close" (with a 421), "forget" (nothing said or closed,
    // nothing answered any more, as when a router in between forgets it) or "start-421" (the
    // first line of a 421 that never ends, the connection left open).
    std::string onIdle = "close";
    bool silentQuit = false;         // QUIT is never answered
    int shortUploads = -1;           // 0 or more: each upload is answered 226 but keeps only this many bytes
    bool shortReplacementsOnly = false;  // ... each upload onto a file that exists, only
    // ftp_rename_server.py's windows rule only: how the first afterDeleTimes RNTO after a
    // DELE fail ("421", "drop" or "silent"); empty: they do not.
    std::string afterDele = {};
    int afterDeleTimes = 1;
    // When set: every LIST answers with the bytes of this file, listingTimes times over,
    // instead of the folder's entries.
    std::filesystem::path listing = {};
    int listingTimes = 1;
    // When set: the server offers explicit TLS (AUTH TLS) with this certificate of
    // testCertificates() and requires it (vsftpd and ProFTPD only).
    std::optional<ServerCertificate> tls = std::nullopt;
};

// ftp_server.py with the given users.
class FtpServer : public LocalServer {
public:
    explicit FtpServer(const std::vector<FtpUser>& users, const FtpServerOptions& options = {});

protected:
    // Another script beside this file that takes ftp_server.py's arguments, and more.
    FtpServer(const std::string& script, const std::vector<FtpUser>& users, const FtpServerOptions& options,
              const std::vector<std::string>& more);
};

// nginx_server.py: Debian's nginx serving root over HTTPS with a certificate of
// testCertificates(); GET /_test/redirect answers 302 to redirectTo when one is given.
class NginxServer : public LocalServer {
public:
    NginxServer(const std::filesystem::path& root, ServerCertificate certificate, const std::string& redirectTo = {});
};

// bad_server.py: a web or FTP server that hangs, trickles or stalls; behaviour is one of
// the names listed at the top of that script ("hang", "ftp-stall-pass", ...).
class BadServer : public LocalServer {
public:
    explicit BadServer(const std::string& behaviour);
};

} // namespace testsupport
