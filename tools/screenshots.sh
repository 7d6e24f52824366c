#!/usr/bin/env bash
# Takes a picture of every window the client can reach, as a member meets them: the
# client runs under a private Xvfb server against the demo servers (docs/demo.md) and
# is pressed with xdotool along every road that exists. Not a test: a way to look.
# The console's picture is the README's (docs/screenshot.png).
#
# Usage: tools/screenshots.sh [build folder] [pictures folder]
#   build folder     default build-release (built in Release when missing); a sanitizer
#                    build such as build-test works too
#   pictures folder  default <build folder>/screenshots
# A window whose class is not there yet opens nothing; the script says so and goes on.
#
#        tools/screenshots.sh --windows [build folder] [pictures folder]
# The same road for taolin.exe of build-windows/install (tools/windows.sh makes it), run
# under wine in its portable layout, against the same demo servers (the build folder's
# tools make their package); pictures by default in build-windows/screenshots, the
# console's in docs/windows-console.png (docs/windows.md).
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD

# The road itself, run inside the Xvfb server by the part below. The client is given the
# package's path as it names it (a Windows path under wine).
if [ "${1:-}" = --road ]; then
  client=$2 out=$3 package=$4 package_for_client=$5
  export ASAN_OPTIONS=detect_leaks=0
  pid=
  fade=1.5  # seconds: a fading window is steady by then

  windows_of() { xdotool search --all --onlyvisible --pid "$1" --name "${2:-.*}" 2>/dev/null || true; }
  # The id of a visible window of process $1 titled $2 (a regular expression), once it shows.
  wait_window() {
    for _ in $(seq 150); do
      local found
      found=$(windows_of "$1" "$2" | tail -n 1)
      if [ -n "$found" ]; then echo "$found"; return 0; fi
      sleep 0.2
    done
    return 1
  }
  # import given no window would wait for a click on one: a window that never showed ends
  # the road instead.
  shot() {
    [ -n "$2" ] || { echo "  $1: no window showed" >&2; exit 1; }
    sleep 0.3; import -window "$2" "$out/$1.png"; echo "  $1.png"
  }
  press() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
  key() { xdotool windowfocus --sync "$1" key --clearmodifiers "$2"; }
  typed() { xdotool windowfocus --sync "$1" type --delay 20 "$2"; xdotool key --clearmodifiers Return; }
  # Pictures, then answers with Enter, every box the client shows within a few seconds.
  boxes() {
    local name=$1 count=0 shown=$2
    for _ in $(seq 10); do
      sleep 0.5
      for id in $(windows_of "$pid"); do
        if ! grep -qw "$id" <<< "$shown"; then
          count=$((count + 1))
          sleep 0.3
          shot "$name-box-$count" "$id"
          shown="$shown $id"
          key "$id" Return
          sleep 0.5
        fi
      done
    done
  }
  # Presses window $1 at x,y; prints the window that opens (nothing when none does) once
  # it is steady.
  opened_from() {
    local from=$1 x=$2 y=$3 before opened
    before=$(windows_of "$pid")
    press "$from" "$x" "$y"
    for _ in $(seq 15); do
      sleep 0.2
      opened=$(windows_of "$pid" | grep -vwF "$before" | tail -n 1 || true)
      [ -n "$opened" ] && break
    done
    [ -n "$opened" ] && sleep "$fade"
    echo "$opened"
  }
  # Presses window $4 (default the console) at $2,$3 and pictures what opens ($1), then closes
  # it with Esc.
  entry() {
    local name=$1 x=$2 y=$3 opened
    opened=$(opened_from "${4:-$console}" "$x" "$y")
    if [ -z "$opened" ]; then
      echo "  $name: nothing opens yet"
      return
    fi
    shot "$name" "$opened"
    key "$opened" Escape
    sleep 0.5
  }

  echo "Start, fetch and sign-in:"
  "$client" & pid=$!
  shot splash "$(wait_window $pid '^ $')"
  login=$(wait_window $pid '^Mirt System of management$')
  sleep "$fade"
  shot login "$login"
  typed "$login" admin
  typed "$login" admin123
  console=$(wait_window $pid '^ $')
  sleep "$fade"
  boxes console "$console"
  shot console "$console"

  echo "The console's entries, signed in as admin:"
  entry identity 140 471
  entry admin-panel 140 101
  entry task-publishing 140 137
  entry group-b-console 140 363
  entry feedback 140 435

  echo "The administration panel's editors:"
  panel=$(opened_from "$console" 140 101)
  entry member-editor 140 93 "$panel"
  entry announcement 396 129 "$panel"
  key "$panel" Escape

  echo "The group B console: library, renewal and the data sheet editors:"
  group_b=$(opened_from "$console" 140 363)
  press "$group_b" 145 177   # 内部文件下载
  press "$group_b" 688 356   # 获取文件列表
  sleep 1
  shot group-b-library "$group_b"
  press "$group_b" 144 214   # B 组成员续费
  sleep 0.5
  shot group-b-renewal "$group_b"
  entry new-data-sheet 145 102 "$group_b"
  entry reserved-data-sheet 145 139 "$group_b"
  key "$group_b" Escape
  sleep 0.5

  echo "A second copy:"
  "$client" & second=$!
  shot shutdown-notice "$(wait_window $second '^Mirt System$')"
  press "$(wait_window $second '^Mirt System$')" 100 100
  wait $second || true
  press "$console" 975 23   # X: the end
  wait $pid || true

  echo "No package: the import wizard, progress and success:"
  mv "$package" "$package.away"
  "$client" & pid=$!
  wizard=$(wait_window $pid '^Mirt Time Tool$')
  sleep "$fade"
  shot wizard-import "$wizard"
  mv "$package.away" "$package"
  press "$wizard" 292 194
  typed "$wizard" "$package_for_client"
  press "$wizard" 639 194
  shot progress "$(wait_window $pid '^Mirt System Component of core data management$')"
  success=$(wait_window $pid '^ $')
  sleep 0.5
  shot success "$success"
  press "$success" 300 100
  wait_window $pid '^Mirt System of management$' > /dev/null
  kill $pid
  wait $pid 2>/dev/null || true
  exit 0
fi

source tools/install-deps.sh
install_deps screenshots
windows=false
if [ "${1:-}" = --windows ]; then
  windows=true
  shift
  install_deps windows
fi

build=${1:-build-release}
pictures=$build/screenshots
$windows && pictures="build-windows/screenshots"
out=$(realpath -m "${2:-$pictures}")
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAOLIN_BUILD_TESTS=OFF
fi
cmake --build "$build" --target taolin taolin-db taolin-pkg

source tools/demo/demo.sh
wine=/usr/lib/wine/wine64
stop() {
  demo_stop
  if $windows; then /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
}
trap stop EXIT
demo_start "$build" > /dev/null
rm -rf "$out"
mkdir -p "$out"
package=$(realpath "$build/demo/web/res/public/winapp/data.zip")
client=$(realpath "$DEMO_CLIENT")
run=$(dirname "$client")
if $windows; then
  tree="build-windows/install"
  [ -f "$tree/bin/taolin.exe" ] || { echo "No $tree/bin/taolin.exe: run tools/windows.sh first." >&2; exit 1; }
  # taolin.exe with its DLLs beside the demo's client.ini: the portable layout. Started
  # through exec, wine keeps the process whose windows xdotool looks for.
  cp -R "$tree/bin/." "$run/"
  client=$run/taolin-wine
  printf '#!/bin/bash\nexec %q %q\n' "$wine" "$run/taolin.exe" > "$client"
  chmod +x "$client"
  # A Chinese system, as the members have; no .NET or browser engine, which wine would
  # offer to install. Qt for Windows takes its own platform plugin.
  export WINEPREFIX=$PWD/build-windows/screenshots-wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=zh_CN.UTF-8
  unset QT_QPA_PLATFORM
  # A new prefix is whole only once wine's server has ended; the client's first start in
  # it would otherwise come too late for the road's waits.
  if [ ! -d "$WINEPREFIX/drive_c" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
  fi
  package_for_client="Z:${package//\//\\}"
  picture=docs/windows-console.png
else
  export QT_QPA_PLATFORM=xcb
  package_for_client=$package
  picture=docs/screenshot.png
fi
# -noreset: the X server must not start over whenever the last xdotool call leaves.
(cd "$run" &&
   xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash "$here/tools/screenshots.sh" --road "$client" "$out" "$package" "$package_for_client")
cp "$out/console.png" "$picture"
echo "Pictures in $out; $picture is the console."
