#pragma once
// A disk that fills up half-way through a write, for tests: while a FileSizeLimit lives,
// a file this process writes cannot grow past the limit, and the write that would take
// it further fails (on POSIX: RLIMIT_FSIZE, with SIGXFSZ ignored).
//
//   testsupport::FileSizeLimit limit(4096);
//   if (!limit.active()) GTEST_SKIP() << limit.why();
//
// Windows has no such limit for a process: active() is false there.
#include <string>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace testsupport {

class FileSizeLimit {
public:
#ifdef _WIN32
    explicit FileSizeLimit(unsigned long long) {}
    bool active() const { return false; }
    std::string why() const { return "Windows has no file size limit for a process"; }
#else
    explicit FileSizeLimit(unsigned long long bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN))
    {
        if (getrlimit(RLIMIT_FSIZE, &previous_) != 0)
            return;
        rlimit small = previous_;
        small.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (active_)
            setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool active() const { return active_; }
    std::string why() const { return "setrlimit(RLIMIT_FSIZE) failed"; }

private:
    void (*previousHandler_)(int);
    rlimit previous_{};
    bool active_ = false;
#endif
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

} // namespace testsupport
