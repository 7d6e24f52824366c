#!/usr/bin/env bash
# Installs what the build and the tests need, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test through ctest, then gives each fuzz
# target a short run (tools/fuzz.sh smoke).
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
