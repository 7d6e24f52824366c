# Sourced by run.sh and test.sh: installs the Debian packages (and the project's npm
# packages) that are missing. Runs apt-get as root or through sudo.

deps_common=(cmake ninja-build g++ pkg-config qt6-base-dev libcurl4-openssl-dev zlib1g-dev
             python3-pyftpdlib fonts-wqy-microhei)
deps_run=(xvfb xauth)
deps_test=(googletest libgtest-dev libgmock-dev mdbtools sqlite3 xvfb xauth xdotool)

install_deps() {
  local wanted=("${deps_common[@]}")
  if [ "$1" = test ]; then wanted+=("${deps_test[@]}"); else wanted+=("${deps_run[@]}"); fi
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
  if [ "$1" = test ] && [ ! -d node_modules/mdb-reader ]; then
    npm ci --no-audit --no-fund --silent
  fi
}
