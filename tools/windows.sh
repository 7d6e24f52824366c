#!/usr/bin/env bash
# The Windows build: the client, the tools and their tests cross-built with mingw-w64
# into build-windows/, against Qt and libcurl for Windows built from Debian's sources
# (tools/windows-deps.sh: built once, then kept in the cache folder); then, under wine:
# - the tests of the engine, the OS seams and the layers above them (platform, app),
#   each a Windows program, against the test servers on loopback;
# - files and packages crossing between the Windows and the Linux builds
#   (tests/windows/cross_platform_test.sh);
# - taolin.exe's own road, from the install tree: start-up, the package fetched from the
#   demo servers, sign-in, the console, a second copy refused (tests/windows/client_road_test.py).
# cmake --install lays out build-windows/install (bin/ with taolin.exe and Qt's DLLs,
# share/taolinshe/client.ini). ./test.sh runs this after the Linux tests.
#   tools/windows.sh [--tools-only] [LINUX_BUILD_DIR]
#     LINUX_BUILD_DIR   the Linux build whose taolin-db and taolin-pkg the checks use
#                       (default build-test; configured as ./test.sh does and built when missing)
#     --tools-only      without Qt: the engine, the codec, the tools and their plain tests in
#                       build-windows-tools/, and the cross-platform checks (for a machine
#                       where Qt for Windows is not wanted).
# docs/windows.md tells what this covers and how a Windows developer builds the client.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
source tools/install-deps.sh
# The Linux build's and the tests' packages (and node_modules, for mdb-reader), then the
# cross build's.
install_deps test
install_deps windows

# The test prefix's wine server and its services, started apart from the tests and kept
# until this script ends: started by a test, they would hold that test's output open, and
# ctest would wait for them to end before it counted the test as done.
start_wine_server() {
  trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
  /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
  "$wine" wineboot </dev/null >/dev/null 2>&1
}

tools_only=false
if [ "${1:-}" = --tools-only ]; then
  tools_only=true
  shift
fi
linux_build=${1:-build-test}
case $linux_build in
  /*) ;;
  *) linux_build=$caller/$linux_build ;;
esac
build=$PWD/build-windows
install=$build/install

# The Linux tools the checks use.
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAOLIN_SANITIZE=ON >/dev/null
fi
nice -n 10 cmake --build "$linux_build" -j2 --target taolin-db taolin-pkg

if $tools_only; then
  build=$PWD/build-windows-tools
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DTAOLIN_CLIENT=OFF -DTAOLIN_WERROR=ON -DTAOLIN_GTEST_SOURCE_DIR=/usr/src/googletest >/dev/null
  plain_tests=(jet_file_test jet_journal_test jet_import_crash_test jet_read_test gbk_table_test process_list_test)
  nice -n 10 cmake --build "$build" -j2 --target taolin-db taolin-pkg "${plain_tests[@]}"
  export WINEPREFIX="$build/wine" WINEDEBUG=-all
  wine=/usr/lib/wine/wine64
  [ -d "$WINEPREFIX/drive_c" ] || "$wine" wineboot -i >/dev/null 2>&1
  start_wine_server
  (cd "$build" && ctest --output-on-failure --timeout 600 -R "^($(IFS='|'; echo "${plain_tests[*]}"))\$")
  tests/windows/cross_platform_test.sh "$build" "$linux_build" "$wine"
  exit 0
fi

# Qt and libcurl for Windows: their install folders, built when missing. Qt's toolchain
# file loads ours and lets the cross build find packages in those folders.
prefixes=$(tools/windows-deps.sh)
qt=$(sed -n 1p <<<"$prefixes") curl=$(sed -n 2p <<<"$prefixes")

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
      -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$curl" \
      -DTAOLIN_CLIENT=ON -DTAOLIN_WERROR=ON -DTAOLIN_GTEST_SOURCE_DIR=/usr/src/googletest >/dev/null
nice -n 10 cmake --build "$build" -j2
rm -rf "$install"
cmake --install "$build" --prefix "$install" >/dev/null

# The tests run in a wine prefix of their own inside the build folder; its first start
# sets it up. Wine hands no QT_ variable of Linux to a Windows program, so the Qt settings
# of the tests (the offscreen platform, its fonts, Qt's messages and QTest's report on
# stderr rather than the debugger's channel) are in that prefix's environment instead.
export WINEPREFIX="$build/wine" WINEDEBUG=-all
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/.taolin-test-environment" ]; then
  "$wine" wineboot -i >/dev/null 2>&1
  for setting in QT_QPA_PLATFORM=offscreen QT_QPA_FONTDIR=Z:/usr/share/fonts/truetype/wqy QT_FORCE_STDERR_LOGGING=1; do
    "$wine" reg add 'HKCU\Environment' /v "${setting%%=*}" /d "${setting#*=}" /f >/dev/null
  done
  /usr/lib/wine/wineserver -w
  touch "$WINEPREFIX/.taolin-test-environment"
fi
start_wine_server

# taolin.exe as a member starts it: on Windows' own platform, in a prefix of its own.
client_road() {
  [ -d "$build/wine-road/drive_c" ] || WINEPREFIX="$build/wine-road" "$wine" wineboot -i >/dev/null 2>&1
  WINEPREFIX="$build/wine-road" /usr/bin/python3 tests/windows/client_road_test.py "$install" "$linux_build" "$wine"
}
# The installer and the portable zip from the install tree, and the installer's road in a
# wine prefix of its own (tests/windows/install_test.py).
installer() {
  local packages
  packages=$(tools/windows-package.sh "$build" "$install")
  echo "$packages"
  TAOLIN_WINDOWS_SETUP=$(head -n 1 <<< "$packages") TAOLIN_WINDOWS_PORTABLE=$(tail -n 1 <<< "$packages") \
    TAOLIN_WINDOWS_TREE=$install TAOLIN_WINE=$wine TAOLIN_BUILD_DIR=$linux_build TAOLIN_SOURCE_DIR=$PWD \
    /usr/bin/python3 tests/windows/install_test.py
}
# Those two run beside the tests, in prefixes of their own: the tests spend most of their
# time waiting on their servers. Each one's report follows the tests'; any failure fails
# the whole, once all have ended.
client_road >"$build/client-road.log" 2>&1 & road=$!
installer >"$build/installer.log" 2>&1 & setup=$!
status=0
# Under wine, curl's Schannel reaches wine's TLS, which checks certificates otherwise than
# Windows does (docs/windows.md): the TLS test is built for Windows and runs there only.
(cd "$build" && ctest --output-on-failure --timeout 600 -j2 -E '^tls_transfer_test$') || status=1
tests/windows/cross_platform_test.sh "$build" "$linux_build" "$wine" || status=1
wait "$road" || status=1
cat "$build/client-road.log"
wait "$setup" || status=1
cat "$build/installer.log"
exit "$status"
