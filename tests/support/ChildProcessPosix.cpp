/*
 * ChildProcess on POSIX: posix_spawn starts the program with the current environment, and handle_
 * keeps its pid. waitpid is polled for the exit code, and SIGKILL ends the child. Once exitCode_
 * is set the child has been reaped, so later calls to wait and kill do nothing more.
 */
#include "support/ChildProcess.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace testsupport {

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    // argv[0] is the program path itself. words owns the strings, so the pointers in argv stay
    // valid through the spawn.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // posix_spawn needs argv to end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn, unlike posix_spawnp, does not search PATH, so program must be a path.
    started_ = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    handle_ = pid;
}

ChildProcess::~ChildProcess()
{
    if (started_ && !exitCode_)
        kill();
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (started_ && !exitCode_) {
        int status = 0;
        const pid_t done = waitpid(static_cast<pid_t>(handle_), &status, WNOHANG);
        // Only a normal exit gives a code; a child ended by a signal reports -1.
        if (done == static_cast<pid_t>(handle_))
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        else if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return exitCode_;
}

void ChildProcess::kill()
{
    if (!started_ || exitCode_)
        return;
    ::kill(static_cast<pid_t>(handle_), SIGKILL);
    int status = 0;
    // A blocking wait reaps the killed child, so no zombie remains; -1 is then its exit code.
    waitpid(static_cast<pid_t>(handle_), &status, 0);
    exitCode_ = -1;
}

} // namespace testsupport
