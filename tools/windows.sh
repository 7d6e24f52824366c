#!/usr/bin/env bash
# The Windows build of everything below the window layer: cross-builds taolin-db.exe,
# taolin-pkg.exe and the tests of the engine, the codec and the OS seams with mingw-w64
# into build-windows/ (statically linked, no DLL beside them), runs those tests under wine,
# then checks files and packages made on one system against the other
# (tests/windows/cross_platform_test.sh). ./test.sh runs it after the Linux tests.
#   tools/windows.sh [LINUX_BUILD_DIR]    the Linux build with taolin-db and taolin-pkg
#                                         (default build-test; they are built when missing)
# docs/windows.md tells what this covers and how a Windows developer builds the client.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/install-deps.sh
install_deps windows

linux_build=${1:-build-test}
build=build-windows
targets=(taolin-db taolin-pkg jet_file_test jet_journal_test jet_import_crash_test jet_read_test
         gbk_table_test process_list_test)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DTAOLIN_CLIENT=OFF -DTAOLIN_WERROR=ON -DTAOLIN_GTEST_SOURCE_DIR=/usr/src/googletest >/dev/null
nice -n 10 cmake --build "$build" -j2 --target "${targets[@]}"
nice -n 10 cmake --build "$linux_build" -j2 --target taolin-db taolin-pkg

# A wine prefix of its own inside the build folder; its first start sets it up.
export WINEPREFIX="$PWD/$build/wine" WINEDEBUG=-all
wine=/usr/lib/wine/wine64
[ -d "$WINEPREFIX/drive_c" ] || "$wine" wineboot -i >/dev/null 2>&1
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT

(cd "$build" && ctest --output-on-failure --timeout 600)
tests/windows/cross_platform_test.sh "$PWD/$build" "$PWD/$linux_build" "$wine"
# The installer and the portable zip from the install tree, and the installer's road in a
# wine prefix of its own (tests/windows/install_test.py).
packages=$(tools/windows-package.sh "$build" "$install")
echo "$packages"
TAOLIN_WINDOWS_SETUP=$(head -n 1 <<< "$packages") TAOLIN_WINDOWS_PORTABLE=$(tail -n 1 <<< "$packages") \
  TAOLIN_WINDOWS_TREE=$install TAOLIN_WINE=$wine TAOLIN_BUILD_DIR=$linux_build TAOLIN_SOURCE_DIR=$PWD \
  /usr/bin/python3 tests/windows/install_test.py
