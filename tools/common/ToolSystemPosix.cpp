// POSIX systems take and give file names, arguments and output as bytes (UTF-8 here).
#include "ToolSystem.h"

#include <cstdlib>

namespace tool_system {

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void useBinaryOutput() {}

std::optional<std::string> environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace tool_system
