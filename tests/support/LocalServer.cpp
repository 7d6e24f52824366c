#include "support/LocalServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kStartTimeoutMs = 20000;

// The first line the child writes, or empty when it writes none in time.
std::string readFirstLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pfd{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return {};
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        line.append(buffer, static_cast<size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

} // namespace

LocalServer::LocalServer(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {kPython, std::string(TAOLIN_TEST_SUPPORT_DIR) + "/" + script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back("--log");
    argv.push_back((logDir_.path() / "server.log").string());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server must not outlive a test that crashes or is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(kPython, args.data());
        _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        close(out[0]);
        return;
    }
    const std::string line = readFirstLine(out[0]);
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) error_ = script + " did not report a port (its errors are on stderr)";
}

LocalServer::~LocalServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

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
    : LocalServer("http_server.py", {"--root", root.string()}) {}


namespace {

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
    if (options.shortUploads >= 0) args.insert(args.end(), {"--short-uploads", std::to_string(options.shortUploads)});
    if (options.shortReplacementsOnly) args.push_back("--short-replacements-only");
    if (!options.afterDele.empty())
        args.insert(args.end(), {"--after-dele", options.afterDele, "--after-dele-times", std::to_string(options.afterDeleTimes)});
    if (!options.listing.empty()) {
        args.insert(args.end(), {"--listing", options.listing.string(), "--listing-times",
                                 std::to_string(options.listingTimes)});
    }
    if (options.tls) {
        const CertificatePair pair = testCertificates().pair(*options.tls);
        args.insert(args.end(), {"--tls-cert", pair.certificate.string(), "--tls-key", pair.key.string()});
    }
    for (const FtpUser& user : users) {
        args.push_back("--user");
        args.push_back(user.name + ":" + user.password + ":" + user.root.string());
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
    const CertificatePair pair = testCertificates().pair(certificate);
    std::vector<std::string> args = {"--root", root.string(), "--tls-cert", pair.certificate.string(),
                                     "--tls-key", pair.key.string()};
    if (!redirectTo.empty()) args.insert(args.end(), {"--redirect-to", redirectTo});
    return args;
}

} // namespace

NginxServer::NginxServer(const std::filesystem::path& root, ServerCertificate certificate, const std::string& redirectTo)
    : LocalServer("nginx_server.py", nginxArguments(root, certificate, redirectTo)) {}

BadServer::BadServer(const std::string& behaviour) : LocalServer("bad_server.py", {"--behaviour", behaviour}) {}

} // namespace testsupport
