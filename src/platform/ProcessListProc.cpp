// The process list read from /proc (Linux).
#include "platform/ProcessList.h"

#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace platform {

namespace {

// Target of a symbolic link as raw bytes; empty when it cannot be read.
std::string readLink(const std::string& path)
{
    // 4096 bytes covers the usual Linux path limit; readlink writes no terminating zero and
    // returns the number of bytes it wrote.
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // A length that fills the whole buffer may be a cut-off target, so it is treated as
    // unreadable, the same as an error.
    if (length <= 0 || size_t(length) >= target.size())
        return {};
    target.resize(size_t(length));
    static const std::string deleted = " (deleted)";
    if (target.ends_with(deleted))
        target.resize(target.size() - deleted.size());
    return target;
}

std::string afterLastSlash(const std::string& path)
{
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole string comes back;
    // empty input gives empty output.
    return path.substr(path.rfind('/') + 1);
}

std::string executableNameOf(const std::string& pidDirectory)
{
    const std::string link = readLink(pidDirectory + "/exe");
    if (!link.empty())
        return afterLastSlash(link);
    std::ifstream cmdline(pidDirectory + "/cmdline", std::ios::binary);
    std::string program;
    // A kernel thread's cmdline is empty, so getline extracts nothing and fails, and that process
    // is left out.
    if (!cmdline || !std::getline(cmdline, program, '\0'))
        return {};
    return afterLastSlash(program);
}

bool isPid(const char* name)
{
    // Only names made entirely of digits are process directories; entries such as self are
    // skipped, and an empty name never counts.
    if (!*name)
        return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> runningExecutableNames()
{
    std::vector<std::string> names;
    DIR* proc = opendir("/proc");
    if (!proc)
        return names;
    while (const dirent* entry = readdir(proc)) {
        if (!isPid(entry->d_name))
            continue;
        std::string name = executableNameOf(std::string("/proc/") + entry->d_name);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    closedir(proc);
    return names;
}

std::string ownExecutableName()
{
    // An unreadable link gives empty text, which afterLastSlash returns unchanged.
    return afterLastSlash(readLink("/proc/self/exe"));
}

std::filesystem::path ownExecutablePath()
{
    return readLink("/proc/self/exe");
}

} // namespace platform
