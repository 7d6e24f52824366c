#pragma once
// The settings the build wrote (client.ini beside the client, in TAOLIN_BUILD_DIR/src).
// A test that needs a built-in password or key takes it from here, never from a literal,
// and never prints it. Link src/platform/ClientSettings.cpp (or taolin_core) with it.
#include "platform/ClientSettings.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace testsupport {

// Nothing when TAOLIN_BUILD_DIR is not set or its client.ini cannot be read.
inline std::optional<platform::ClientSettings> buildSettings()
{
    const char* buildDir = std::getenv("TAOLIN_BUILD_DIR");
    if (!buildDir)
        return std::nullopt;
    return platform::readClientSettings(std::filesystem::path(buildDir) / "src" / platform::kClientSettingsFileName);
}

} // namespace testsupport
