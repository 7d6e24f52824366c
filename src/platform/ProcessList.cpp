/*
 * Routes the instance guard's process queries through one ProcessList: the one a test installed,
 * while it stays installed, otherwise a file-local object that forwards to the system functions.
 * Installing only swaps a pointer and hands back the old one.
 */
#include "platform/ProcessList.h"

namespace platform {

namespace {

class SystemProcessList : public ProcessList {
public:
    std::vector<std::string> runningExecutableNames() override { return platform::runningExecutableNames(); }
    std::string ownExecutableName() override { return platform::ownExecutableName(); }
};

SystemProcessList systemProcessList;
// Null means nothing is installed, so processList hands out systemProcessList.
ProcessList* installed = nullptr;

} // namespace

ProcessList& processList()
{
    return installed ? *installed : systemProcessList;
}

ProcessList* installProcessList(ProcessList* replacement)
{
    ProcessList* previous = installed;
    installed = replacement;
    return previous;
}

} // namespace platform
