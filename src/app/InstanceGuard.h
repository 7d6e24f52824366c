#pragma once
// Refuses a second running copy of the client: another process whose executable has the
// same file name, compared byte for byte (case-sensitive, no trimming, no directory).
// Made for one check, asked once, discarded.
#include <functional>
#include <string>
#include <vector>

namespace app {

class InstanceGuard {
public:
    // Executable file names of the running processes, this one included; empty when the
    // list cannot be read.
    using ProcessNames = std::function<std::vector<std::string>()>;

    // By default the platform's process list in use (platform::processList) and this
    // program's own file name as that list gives it.
    InstanceGuard();
    InstanceGuard(ProcessNames processNames, std::string ownName);

    // True when the list holds the own name more than once. This process is one of
    // them, so a list that cannot be read (empty) answers false.
    bool isSecondInstance() const;

private:
    ProcessNames processNames_;
    std::string ownName_;
};

} // namespace app
