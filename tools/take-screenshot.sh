#!/usr/bin/env bash
# Takes docs/screenshot.png: the client as it first shows, under a private Xvfb server.
# Usage: tools/take-screenshot.sh [client executable] [seconds to wait]
set -euo pipefail
cd "$(dirname "$0")/.."
client=$(realpath "${1:-build-release/src/taolin}")
wait=${2:-3}
shot=$PWD/docs/screenshot.png
xvfb-run -a -s "-screen 0 1024x720x24" bash -c "
  ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb '$client' & client=\$!
  sleep $wait
  import -window root -trim +repage '$shot'
  kill \$client"
echo "wrote $shot"
