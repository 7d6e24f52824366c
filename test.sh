#!/usr/bin/env bash
# Installs what the build and the tests need, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test through ctest, gives each fuzz target a
# short run (tools/fuzz.sh smoke), then builds the engine, the codec and the tools for
# Windows and tests them under wine (tools/windows.sh --tools-only). The client's own
# Windows build (Qt built from Debian's sources, taolin.exe, the installer) is
# tools/windows.sh without that switch: docs/windows.md says what of it passes yet.
set -euo pipefail
cd "$(dirname "$0")"
source tools/install-deps.sh
install_deps test

build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAOLIN_SANITIZE=ON
cmake --build "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j2
cd ..

# Each libFuzzer target once over its seeds and a few hundred mutations (clang build).
tools/fuzz.sh smoke

# The engine, the codec and the tools built for Windows and tested under wine, and files
# and packages crossing between the two builds.
tools/windows.sh --tools-only "$build"
