/*
 * Detects a second running copy by counting how often the program's own executable name appears in
 * a supplied list of process names. The default constructor takes both the list and the name from
 * the platform's process list.
 */
#include "app/InstanceGuard.h"

#include "platform/ProcessList.h"

#include <algorithm>

namespace app {

InstanceGuard::InstanceGuard()
    : InstanceGuard([] { return platform::processList().runningExecutableNames(); },
                    platform::processList().ownExecutableName())
{
}

InstanceGuard::InstanceGuard(ProcessNames processNames, std::string ownName)
    : processNames_(std::move(processNames)), ownName_(std::move(ownName))
{
}

bool InstanceGuard::isSecondInstance() const
{
    const std::vector<std::string> names = processNames_();
    return std::count(names.begin(), names.end(), ownName_) > 1;
}

} // namespace app
