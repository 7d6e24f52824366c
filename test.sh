#!/usr/bin/env bash
# Installs what the build and the tests need, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test through ctest, gives each fuzz target a
# short run (tools/fuzz.sh smoke), then builds the client, the engine, the codec and the
# tools for Windows and tests them under wine (tools/windows.sh): Qt and libcurl for
# Windows are built from Debian's sources the first time, beside the Linux build and tests.
set -euo pipefail
cd "$(dirname "$0")"
source tools/install-deps.sh
install_deps test
install_deps windows

# Qt and libcurl for Windows take longest on a fresh machine. They build at the lowest
# priority while the Linux build and tests run, in the time those spend waiting on their
# servers; tools/windows.sh then finds them in their cache folder.
mkdir -p build-windows
nice -n 19 tools/windows-deps.sh > build-windows/windows-deps.log 2>&1 &
windows_deps=$!
trap 'kill $windows_deps 2>/dev/null || true' EXIT

build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAOLIN_SANITIZE=ON
cmake --build "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j2
cd ..

# Each libFuzzer target once over its seeds and a few hundred mutations (clang build).
tools/fuzz.sh smoke

if ! wait $windows_deps; then
  tail -n 40 build-windows/windows-deps.log >&2
  echo "Qt or libcurl for Windows did not build (build-windows/windows-deps.log)." >&2
  exit 1
fi

# The client, the engine, the codec and the tools built for Windows and tested under wine,
# files and packages crossing between the two builds, taolin.exe's road to the console,
# and the installer.
tools/windows.sh "$build"
