/*
 * Starts one of the Python test servers and gives tests its address and log. The constructor adds
 * a --log argument naming server.log in the object's own temporary folder, calls the
 * system-specific start(), and takes the port from the first line the script prints; the
 * destructor calls stop(). The derived servers only turn their typed settings into arguments for a
 * fixed script. log() rereads that file on each call, so it shows what the server has written so
 * far.
 */
#include "support/LocalServer.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace testsupport {

// True for each line whose first prefix.size() characters equal prefix: "PASS" counts "PASS ***"
// but not "PAS", and an empty prefix counts every line.
int countLines(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

LocalServer::LocalServer(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = arguments;
    command.push_back("--log");
    // The log lives in logDir_, which goes away with this object, so each server starts with a
    // fresh log; serverPath lets a server under wine open it.
    command.push_back(serverPath(logDir_.path() / "server.log"));
    const std::string line = start(script, command);
    // atoi reads the leading digits: "41235" gives 41235, while an empty line (nothing printed in
    // time) gives 0, which leaves running() false.
    port_ = std::atoi(line.c_str());
    // A more specific error already set by start() is kept.
    if (port_ <= 0 && error_.empty()) error_ = script + " did not report a port (its errors are on stderr)";
}

LocalServer::~LocalServer() { stop(); }

std::string LocalServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string LocalServer::url(const std::string& path) const { return "http://" + host() + path; }

std::string LocalServer::httpsUrl(const std::string& path) const { return "https://" + host() + path; }

std::vector<std::string> LocalServer::log() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(logDir_.path() / "server.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

HttpServer::HttpServer(const std::filesystem::path& root)
    : LocalServer("http_server.py", {"--root", serverPath(root)}) {}


namespace {

// List order, list style, rate and idle timeout are always passed; the other options only when
// they differ from their defaults.
std::vector<std::string> ftpArguments(const std::vector<FtpUser>& users, const FtpServerOptions& options) {
    std::vector<std::string> args = {"--list-order", options.listOrder, "--list-style", options.listStyle,
                                     "--rate", std::to_string(options.rate),
                                     "--idle-timeout", std::to_string(options.idleTimeout)};
    if (options.dropUploadAfter > 0) {
        args.push_back("--drop-upload-after");
        args.push_back(std::to_string(options.dropUploadAfter));
    }
    if (options.onIdle != "close") args.insert(args.end(), {"--on-idle", options.onIdle});
    if (options.silentQuit) args.push_back("--silent-quit");
    // 0 is a real setting here (each upload keeps no bytes), so only the default -1 is left out.
    if (options.shortUploads >= 0) args.insert(args.end(), {"--short-uploads", std::to_string(options.shortUploads)});
    if (options.shortReplacementsOnly) args.push_back("--short-replacements-only");
    if (!options.afterDele.empty())
        args.insert(args.end(), {"--after-dele", options.afterDele, "--after-dele-times", std::to_string(options.afterDeleTimes)});
    if (!options.listing.empty()) {
        args.insert(args.end(), {"--listing", serverPath(options.listing), "--listing-times",
                                 std::to_string(options.listingTimes)});
    }
    if (options.tls) {
        const CertificatePair pair = testCertificates().pair(*options.tls);
        args.insert(args.end(), {"--tls-cert", serverPath(pair.certificate), "--tls-key", serverPath(pair.key)});
    }
    for (const FtpUser& user : users) {
        args.push_back("--user");
        // Each user becomes two arguments, e.g. member:secret:/tmp/x and member:elradfmwMT, with
        // the root named through serverPath.
        args.push_back(user.name + ":" + user.password + ":" + serverPath(user.root));
        args.push_back("--perm");
        args.push_back(user.name + ":" + user.permissions);
    }
    return args;
}

} // namespace

FtpServer::FtpServer(const std::vector<FtpUser>& users, const FtpServerOptions& options)
    : FtpServer("ftp_server.py", users, options, {}) {}

FtpServer::FtpServer(const std::string& script, const std::vector<FtpUser>& users, const FtpServerOptions& options,
                     const std::vector<std::string>& more)
    : LocalServer(script, [&] {
          std::vector<std::string> args = ftpArguments(users, options);
          args.insert(args.end(), more.begin(), more.end());
          return args;
      }()) {}

namespace {

std::vector<std::string> nginxArguments(const std::filesystem::path& root, ServerCertificate certificate,
                                        const std::string& redirectTo) {
    // The chosen certificate's certificate and key files are handed over through serverPath.
    const CertificatePair pair = testCertificates().pair(certificate);
    std::vector<std::string> args = {"--root", serverPath(root), "--tls-cert", serverPath(pair.certificate),
                                     "--tls-key", serverPath(pair.key)};
    if (!redirectTo.empty()) args.insert(args.end(), {"--redirect-to", redirectTo});
    return args;
}

} // namespace

NginxServer::NginxServer(const std::filesystem::path& root, ServerCertificate certificate, const std::string& redirectTo)
    : LocalServer("nginx_server.py", nginxArguments(root, certificate, redirectTo)) {}

BadServer::BadServer(const std::string& behaviour) : LocalServer("bad_server.py", {"--behaviour", behaviour}) {}

} // namespace testsupport
