#!/usr/bin/env bash
# Installs what the client needs, builds it in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source tools/install-deps.sh
install_deps run

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAOLIN_BUILD_TESTS=OFF
cmake --build "$build" --target taolin

if [ -z "${DISPLAY:-}" ]; then
  echo "No display: running the client under Xvfb."
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$build/src/taolin"
fi
exec "$build/src/taolin"
