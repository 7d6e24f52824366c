# Sourced by run.sh, test.sh, tools/screenshots.sh and tools/package-deb.sh: installs the
# Debian packages (and the project's npm packages) that are missing. Runs apt-get as root
# or through sudo.
# The windows' fonts (fonts-wqy-microhei, fonts-dejavu-core) and Qt's Chinese texts
# (qt6-translations-l10n) are part of the look, so every road installs them.

deps_common=(cmake ninja-build g++ pkg-config qt6-base-dev libcurl4-openssl-dev zlib1g-dev
             python3-pyftpdlib fonts-wqy-microhei fonts-dejavu-core qt6-translations-l10n)
# locales-all: the conversions' test switches to a locale with a decimal comma.
# clang, libclang-rt-14-dev: the libFuzzer targets (tools/fuzz.sh) and their sanitizers.
# vsftpd: the second real FTP server of the transfer tests, which start their own copy on
# a loopback port (tests/support/vsftpd_server.py); the system service it installs is not used.
# curl: the demo's test fetches the package and lists the FTP folders as a second client.
# strace: taolin-pkg's test sees that a file is synced before it is renamed into place.
# openssl: the TLS tests make their certificates; nginx serves the package over HTTPS in
# them (tests/support/nginx_server.py starts its own copy; the system service is not used).
# ProFTPD's libraries: see install_proftpd.
deps_proftpd=(libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libsodium23 openssl)
deps_test=(googletest libgtest-dev libgmock-dev mdbtools sqlite3 xvfb xauth xdotool locales-all
           clang libclang-rt-14-dev vsftpd curl strace openssl nginx "${deps_proftpd[@]}")
deps_run=(xvfb xauth)
deps_screenshots=(xvfb xauth xdotool imagemagick)
# The Windows cross build and its tests under wine (tools/windows.sh); googletest brings
# GoogleTest's sources, built there for Windows. Qt and curl for Windows are built from
# Debian's source packages (tools/windows-deps.sh): apt-get source unpacks them with
# dpkg-source (dpkg-dev) and checks them with Debian's archive key. nsis (makensis),
# imagemagick (the installer's side picture) and zip make the installer and the portable
# zip; the installed client's test runs it under Xvfb, pressed by xdotool.
deps_windows=(cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 googletest
              dpkg-dev debian-archive-keyring nsis imagemagick zip xvfb xauth xdotool)
# The Debian package: dpkg-shlibdeps (dpkg-dev) for its dependencies, desktop-file-validate
# for its menu entry (the tests check both), lintian for tools/package-deb.sh.
deps_deb=(dpkg-dev desktop-file-utils)
deps_package=("${deps_deb[@]}" lintian)

# ProFTPD with mod_tls, the third real FTP server of the transfer tests: Debian's
# proftpd-core and proftpd-mod-crypto (which holds mod_tls). Both it and vsftpd claim to
# be the machine's FTP server, so apt will not install them together; the tests take
# ProFTPD unpacked from its Debian packages into a folder of its own, which
# tests/support/proftpd_server.py runs it from, with its libraries (deps_proftpd)
# installed as usual. ./run.sh --tls needs it too (the demo's FTPS servers), and openssl.
proftpd_home=/opt/taolinshe-test/proftpd
install_proftpd() {
  local sudo=() missing=() p
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  for p in "${deps_proftpd[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  [ -x "$proftpd_home/usr/sbin/proftpd" ] && [ -f "$proftpd_home/usr/lib/proftpd/mod_tls.so" ] && return
  local debs
  debs=$(mktemp -d)
  chmod 777 "$debs"
  (cd "$debs" && apt-get download proftpd-core proftpd-mod-crypto)
  "${sudo[@]}" mkdir -p "$proftpd_home"
  for deb in "$debs"/*.deb; do "${sudo[@]}" dpkg-deb -x "$deb" "$proftpd_home"; done
  rm -rf "$debs"
}

install_deps() {
  local wanted=("${deps_common[@]}")
  case $1 in
    windows) wanted=("${deps_windows[@]}") ;;
    test) wanted+=("${deps_test[@]}" "${deps_deb[@]}") ;;
    package) wanted+=("${deps_package[@]}") ;;
    screenshots) wanted+=("${deps_screenshots[@]}") ;;
    *) wanted+=("${deps_run[@]}") ;;
  esac
  local missing=()
  # Node.js may come from elsewhere (with npm inside); Debian's packages only when absent.
  if [ "$1" = test ] && ! command -v npm >/dev/null; then wanted+=(nodejs npm); fi
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if [ "$1" = test ]; then install_proftpd; fi
  if [ "$1" = test ] && [ ! -d node_modules/mdb-reader ]; then
    npm ci --no-audit --no-fund --silent
  fi
}
