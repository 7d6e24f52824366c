#pragma once
// What the command-line tools need from the operating system, the same on every one:
// arguments, file names and the environment in UTF-8, and standard output that carries
// bytes as they are. One implementation per OS (ToolSystemPosix.cpp, ToolSystemWin32.cpp).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tool_system {

// The arguments after the program name, in UTF-8. On Windows they are taken from the wide
// command line, so file names outside the ANSI code page (Chinese on a Western system,
// for one) come through whole.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// The path named by UTF-8 text. (A path made from a narrow string reads it in the ANSI
// code page on Windows.)
std::filesystem::path pathFromUtf8(std::string_view text);

// Standard output and error pass bytes through unchanged: on Windows they would otherwise
// turn every "\n" into "\r\n", and CSV must come out the same on every system.
void useBinaryOutput();

// An environment variable in UTF-8; empty when it is not set.
std::optional<std::string> environmentVariable(const char* name);

} // namespace tool_system
