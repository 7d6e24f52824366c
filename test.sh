#!/usr/bin/env bash
# Installs what the build and the tests need, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test through ctest, gives each fuzz target a
# short run (tools/fuzz.sh smoke), then builds the client, the engine, the codec and the
# tools for Windows and tests them under wine (tools/windows.sh).
#
# Qt and libcurl for Windows are built from Debian's sources the first time (about half
# an hour of a 2-core machine's time) and then kept, beside the Linux build and tests
# (on an idle 2-core machine done about 52 minutes after the start). So that a run stays
# within an hour and a half on a busy machine, that first build gets until
# TAOLIN_WINDOWS_DEPS_MINUTES (58) after the start; a build not done by then is
# stopped, goes on where it stopped at the next run, and this run tests the Windows build
# without Qt (tools/windows.sh --tools-only), saying so at the end.
set -euo pipefail
cd "$(dirname "$0")"
source tools/install-deps.sh
install_deps test
install_deps windows

mkdir -p build-windows
minutes=${TAOLIN_WINDOWS_DEPS_MINUTES:-58}
TAOLIN_WINDOWS_DEPS_DEADLINE=$(( $(date +%s) + minutes * 60 )) tools/windows-deps.sh \
  > build-windows/windows-deps.log 2>&1 &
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

status=0
wait "$windows_deps" || status=$?
if [ "$status" = 3 ]; then
  # The engine, the codec and the tools built for Windows and tested under wine.
  tools/windows.sh --tools-only "$build"
  echo "NOTE: Qt for Windows was not built within $minutes minutes of the start" \
       "(build-windows/windows-deps.log): the client's Windows build and its tests did not run." \
       "The next ./test.sh goes on with Qt's build where it stopped." >&2
  exit 0
fi
if [ "$status" != 0 ]; then
  tail -n 40 build-windows/windows-deps.log >&2
  echo "Qt or libcurl for Windows did not build (build-windows/windows-deps.log)." >&2
  exit 1
fi

# The client, the engine, the codec and the tools built for Windows and tested under wine,
# files and packages crossing between the two builds, taolin.exe's road to the console,
# and the installer.
tools/windows.sh "$build"
