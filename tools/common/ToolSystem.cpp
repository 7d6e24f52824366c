/*
 * Builds paths from UTF-8 bytes through a u8string, never the narrow code page.
 */
#include "ToolSystem.h"

namespace tool_system {

std::filesystem::path pathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace tool_system
