#!/usr/bin/env bash
# Qt and libcurl for Windows, built once from Debian's source packages and kept.
# Fetches qt6-base and curl with `apt-get source` through an apt configuration of our own
# (a deb-src entry for the mirror the system uses, checked against Debian's archive key;
# the system's sources stay untouched), cross-builds them with cmake/mingw-w64-x86_64.cmake
# and installs them into the cache folder, one folder per version and options:
#   ${XDG_CACHE_HOME:-~/.cache}/taolinshe/qt-<version>-mingw64-<options hash>
#   ${XDG_CACHE_HOME:-~/.cache}/taolinshe/curl-<version>-mingw64-<options hash>
# A folder counts only once its stamp file is written, after a whole install, so a second
# run takes seconds; a build cut short goes on where it stopped.
#   tools/windows-deps.sh        builds what is missing; prints the two install folders
#                                (Qt first, then curl) on standard output, the build's
#                                messages on standard error.
# With TAOLIN_WINDOWS_DEPS_DEADLINE (seconds since 1970) set, the work stops at that time
# and the script ends with exit code 3; the next run goes on from there.
# Qt is shared (the DLLs ship beside taolin.exe and can be replaced), with the compiler's
# runtime linked into each DLL; libcurl is static, with Schannel for TLS, so Windows' own
# certificate store is used and no certificate file is baked in.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
cache=${XDG_CACHE_HOME:-$HOME/.cache}/taolinshe
jobs=${TAOLIN_JOBS:-2}
toolchain=$source/cmake/mingw-w64-x86_64.cmake

# The host's Qt provides moc, rcc and uic, so the Windows Qt is the same upstream version.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
curl_wanted=7.88.1

# Qt's modules and features: Core, Gui, Widgets and Test with the windows and offscreen
# platform plugins and the Fusion style, nothing the client does not use (no graphics view,
# no Vista style). Debian's tarball leaves out src/3rdparty/wintab, hence no tablet
# events; the windows plugin of 6.4.2 needs OpenGL to compile, so OpenGL stays on (loaded
# at run time, as Qt does by default on Windows). Direct2D stays on too: without it 6.4.2's
# windows plugin does not link, and Qt then draws text at high DPI without DirectWrite.
# The separate `direct2d` platform plugin (Direct2D 1.1), which compiles most of the
# windows plugin's sources once more, is left out: the client ships only qwindows.dll.
# Built for size (-Os in place of -O2, and of -O3 for Core and Gui): the compiler's work,
# the longest part of a first ./test.sh, shrinks, and a client of forms does not feel it.
# Qt's own runtime switch (static_runtime) is for static builds only: linking each DLL with
# -static puts the compiler's runtime into it, so no libstdc++ or winpthread DLL ships.
qt_options=(-DBUILD_SHARED_LIBS=ON
            -DCMAKE_SHARED_LINKER_FLAGS=-static -DCMAKE_MODULE_LINKER_FLAGS=-static
            -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
            -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
            -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
            -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF
            -DFEATURE_gif=OFF -DFEATURE_graphicsview=OFF -DFEATURE_style_windowsvista=OFF
            -DFEATURE_direct2d1_1=OFF -DFEATURE_optimize_size=ON)
curl_options=(-DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF
              -DHTTP_ONLY=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON
              -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_FILE=ON -DCURL_DISABLE_GOPHER=ON
              -DCURL_DISABLE_IMAP=ON -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_POP3=ON
              -DCURL_DISABLE_RTSP=ON -DCURL_DISABLE_SMB=ON -DCURL_DISABLE_SMTP=ON
              -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_TFTP=ON
              -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBPSL=OFF
              -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=ON
              -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DENABLE_UNICODE=ON)

options_hash() { printf '%s\n' "$@" "$(sha1sum <"$toolchain")" | sha1sum | cut -c1-8; }
say() { echo "windows-deps: $*" >&2; }

# Runs a command, cut off at TAOLIN_WINDOWS_DEPS_DEADLINE when one is set (exit code 3).
before_deadline() {
  [ -n "${TAOLIN_WINDOWS_DEPS_DEADLINE:-}" ] || { "$@"; return; }
  local left=$(( TAOLIN_WINDOWS_DEPS_DEADLINE - $(date +%s) ))
  [ "$left" -gt 0 ] || { say "stopped at the deadline"; exit 3; }
  local status=0
  timeout "$left" "$@" || status=$?
  [ "$status" != 124 ] || { say "stopped at the deadline"; exit 3; }
  return "$status"
}

# apt-get source through a configuration that lives in the cache folder: the system's
# Debian mirror (read from its sources) as deb-src, Debian's archive key for the signatures.
apt_source() {
  local apt=$cache/apt
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$apt/src"
  local uris
  uris=$(grep -h -E '^(URIs:|deb )' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
         | grep -o -E 'https?://[^ ]*debian[^ ]*' | sort -u)
  local base security
  base=$(grep -v security <<<"$uris" | head -1)
  security=$(grep security <<<"$uris" | head -1)
  local key=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    echo "deb-src [signed-by=$key] ${base:-http://deb.debian.org/debian} bookworm bookworm-updates main"
    echo "deb-src [signed-by=$key] ${security:-http://deb.debian.org/debian-security} bookworm-security main"
  } >"$apt/sources.list"
  local conf=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt"
              -o "Dir::State::status=/var/lib/dpkg/status" -o APT::Sandbox::User=root)
  if [ ! -f "$apt/lists/updated" ]; then
    apt-get "${conf[@]}" update -q >&2
    touch "$apt/lists/updated"
  fi
  (cd "$apt/src" && before_deadline apt-get "${conf[@]}" source -q "$@" >&2)
}

# The one unpacked source folder of a package, fetched when missing; a folder whose
# unpacking was cut short (no .unpacked stamp) is fetched again.
source_dir() {
  local package=$1 version=$2 pattern=$3
  local dir
  dir=$(find "$cache/apt/src" -maxdepth 1 -type d -name "$pattern" 2>/dev/null | head -1)
  if [ -n "$dir" ] && [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"
    dir=
  fi
  if [ -z "$dir" ]; then
    apt_source "$package${version:+=$version}"
    dir=$(find "$cache/apt/src" -maxdepth 1 -type d -name "$pattern" | head -1)
    [ -z "$dir" ] || touch "$dir/.unpacked"
  fi
  [ -n "$dir" ] || { say "no source folder $pattern for $package"; exit 1; }
  echo "$dir"
}

build_qt() {
  local prefix=$1
  local src
  src=$(source_dir qt6-base "$qt_version" 'qt6-base-*')
  local work=$cache/build/${prefix##*/}
  # A build cut short (./test.sh gives it a time budget) goes on where it stopped.
  rm -rf "$prefix"
  say "building Qt $qt_version into $prefix (about half an hour on two idle cores)"
  before_deadline cmake -S "$src" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${qt_options[@]}" >&2
  before_deadline cmake --build "$work" -j"$jobs" >&2
  cmake --install "$work" >&2
  rm -rf "$work"
}

build_curl() {
  local prefix=$1
  local src
  src=$(source_dir curl "" "curl-$curl_wanted")
  local work=$cache/build/${prefix##*/}
  rm -rf "$work" "$prefix"
  say "building libcurl $curl_wanted into $prefix"
  before_deadline cmake -S "$src" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        "${curl_options[@]}" >&2
  before_deadline cmake --build "$work" -j"$jobs" >&2
  cmake --install "$work" >&2
  rm -rf "$work"
}

# Builds into $prefix with $builder unless its stamp says it is whole.
ensure() {
  local builder=$1 prefix=$2
  if [ ! -f "$prefix/.complete" ]; then
    local start=$SECONDS
    "$builder" "$prefix"
    echo "built in $((SECONDS - start)) s on $(nproc) cores, $(date -u +%FT%TZ)" >"$prefix/.complete"
    say "${prefix##*/}: $(cat "$prefix/.complete")"
  fi
}

mkdir -p "$cache"
qt_prefix=$cache/qt-${qt_version%%+*}-mingw64-$(options_hash "${qt_options[@]}")
curl_prefix=$cache/curl-$curl_wanted-mingw64-$(options_hash "${curl_options[@]}")
# libcurl first: much of its build is its configure's one-at-a-time checks, which in
# ./test.sh then share the machine with the Linux build rather than wait at the end.
ensure build_curl "$curl_prefix"
ensure build_qt "$qt_prefix"
echo "$qt_prefix"
echo "$curl_prefix"
