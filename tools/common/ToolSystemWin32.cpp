// Windows gives arguments, file names and the environment in UTF-16; the tools work in
// UTF-8 and convert at this edge.
#include "ToolSystem.h"

#include "jet/Text.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <shellapi.h>

namespace tool_system {

namespace {

std::string utf8Of(const wchar_t* text)
{
    const std::wstring_view wide(text);
    return jet::toUtf8(std::u16string(wide.begin(), wide.end()));
}

} // namespace

std::vector<std::string> utf8Arguments(int, char**)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8Of(wide[i]));
    LocalFree(wide);
    return arguments;
}

void useBinaryOutput()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::optional<std::string> environmentVariable(const char* name)
{
    const std::string narrow(name);
    const std::wstring wideName(narrow.begin(), narrow.end()); // the names used are ASCII
    const wchar_t* value = _wgetenv(wideName.c_str());
    return value ? std::optional<std::string>(utf8Of(value)) : std::nullopt;
}

} // namespace tool_system
