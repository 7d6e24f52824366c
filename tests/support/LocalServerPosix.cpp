// LocalServer on Linux: the server is a child process whose first line of output is its
// port; it dies with the test (PR_SET_PDEATHSIG) and is ended by SIGTERM.
#include "support/LocalServer.h"

#include "support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
// Twenty seconds for the server to print its port, shared by all reads together.
constexpr int kStartTimeoutMs = 20000;

// The first line the child writes, or empty when it writes none in time.
std::string readFirstLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // Time left is recomputed before each poll, so several partial reads share one deadline; a
    // timeout, a poll error or end of output (the child exited) gives empty. Bytes after the
    // newline are dropped: reads "412" then "35\nx" give "41235".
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

std::string serverPath(const std::filesystem::path& path) { return path.string(); }

int runScript(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {std::string(TAOLIN_TEST_SUPPORT_DIR) + "/" + script};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(kPython, command);
}

std::string LocalServer::start(const std::string& script, const std::vector<std::string>& arguments) {
    // Everything is built before fork, so the child only calls prctl, dup2, close, execv and
    // _exit; args points into argv's strings and ends with the nullptr execv needs.
    std::vector<std::string> argv = {kPython, std::string(TAOLIN_TEST_SUPPORT_DIR) + "/" + script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return {};
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The server must not outlive a test that crashes or is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl took effect, the child is already orphaned and would never
        // get the signal, so it quits.
        if (getppid() != parent) _exit(1);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(kPython, args.data());
        _exit(127);
    }
    // The parent drops its write end on both paths, so the read sees end of output when the child
    // exits instead of waiting out the deadline.
    close(out[1]);
    if (pid < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        close(out[0]);
        return {};
    }
    // Set only after a successful fork, so stop() skips a server that never started.
    process_ = pid;
    const std::string line = readFirstLine(out[0]);
    close(out[0]);
    return line;
}

void LocalServer::stop() {
    if (process_ <= 0) return;
    const auto pid = static_cast<pid_t>(process_);
    // Asks for a clean exit, waits up to 100 × 20 ms = 2 s, then kills and reaps the child.
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace testsupport
