#!/usr/bin/env bash
# The road of ./run.sh up to the client: the demo database and package are built, the demo
# servers start, the web server hands out the package as built, and both FTP servers let
# the demo accounts in (the library and the feedback folder list).
#   demo_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
source "$here/../../tools/demo/demo.sh"
scratch=$(mktemp -d)
trap 'demo_stop; rm -rf "$scratch"' EXIT

demo_start "$build" > /dev/null
ini="$build/demo/run/client.ini"
package="$build/demo/web/res/public/winapp/data.zip"
[ -s "$package" ] || { echo "no demo package was built"; exit 1; }

curl -sSf --max-time 60 -o "$scratch/data.zip" "http://$(demo_ini_value "$ini" package host)/res/public/winapp/data.zip"
cmp "$package" "$scratch/data.zip"

# The accounts go to curl in a file of their own, never on a command line.
lists() {
  local section=$1 folder=$2 host
  host=$(demo_ini_value "$ini" "$section" host)
  (umask 077 && printf 'machine %s login %s password %s\n' "${host%:*}" \
     "$(demo_ini_value "$ini" "$section" account)" "$(demo_ini_value "$ini" "$section" password)" > "$scratch/netrc")
  curl -sSf --max-time 60 --netrc-file "$scratch/netrc" "ftp://$host/$folder/"
}
library=$(lists mainFtp WEB/inner)
grep -q 'dat$' <<<"$library" || { echo "the library lists nothing"; exit 1; }
lists testFtp "" > /dev/null
echo "the demo starts and serves"
