#!/usr/bin/env bash
# Takes one picture of the screen with the client as it first shows, under a private Xvfb
# server. tools/screenshots.sh goes further: every window the client reaches, and the
# README's picture.
# Usage: tools/take-screenshot.sh [client executable] [seconds to wait] [picture]
set -euo pipefail
cd "$(dirname "$0")/.."
client=$(realpath "${1:-build-release/src/taolin}")
wait=${2:-3}
shot=$(realpath -m "${3:-screenshot.png}")
xvfb-run -a -s "-screen 0 1024x720x24" bash -c "
  ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb '$client' & client=\$!
  sleep $wait
  import -window root -trim +repage '$shot'
  kill \$client"
echo "wrote $shot"
