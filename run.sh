#!/usr/bin/env bash
# Installs what the client needs, builds it in Release and starts it against local demo
# servers (see docs/demo.md), which are stopped again when the client ends.
#   ./run.sh          the servers in clear, as the organisation's are today
#   ./run.sh --tls    HTTPS and FTPS with a certificate made for the demo, and a client.ini
#                     that requires TLS
set -euo pipefail
tls=
[ "${1:-}" = --tls ] && tls=tls
cd "$(dirname "$0")"
source tools/install-deps.sh
install_deps run
[ -z "$tls" ] || install_proftpd

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAOLIN_BUILD_TESTS=OFF
cmake --build "$build" --target taolin taolin-db taolin-pkg

source tools/demo/demo.sh
trap demo_stop EXIT
demo_start "$build" "$tls"

if [ -z "${DISPLAY:-}" ]; then
  echo "No display: running the client under Xvfb."
  xvfb-run -a -s "-screen 0 1280x800x24" "$DEMO_CLIENT"
else
  "$DEMO_CLIENT"
fi
