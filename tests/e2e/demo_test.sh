#!/usr/bin/env bash
# The road of ./run.sh up to the client: the demo database and package are built, the demo
# servers start, the web server hands out the package as built, and both FTP servers let
# the demo accounts in (the library and the feedback folder list). Then the same with
# ./run.sh --tls: over HTTPS and FTPS, with the demo's authority, and only so.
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

tls=()
scheme=http
fetch_package() {
  curl -sSf --max-time 60 "${tls[@]}" -o "$scratch/data.zip" \
    "$scheme://$(demo_ini_value "$ini" package host)/res/public/winapp/data.zip"
  cmp "$package" "$scratch/data.zip"
}
fetch_package

# The accounts go to curl in a file of their own, never on a command line.
lists() {
  local section=$1 folder=$2 host
  host=$(demo_ini_value "$ini" "$section" host)
  (umask 077 && printf 'machine %s login %s password %s\n' "${host%:*}" \
     "$(demo_ini_value "$ini" "$section" account)" "$(demo_ini_value "$ini" "$section" password)" > "$scratch/netrc")
  curl -sSf --max-time 60 "${tls[@]}" --netrc-file "$scratch/netrc" "ftp://$host/$folder/"
}
serves_both() {
  library=$(lists mainFtp WEB/inner)
  grep -q 'dat$' <<<"$library" || { echo "the library lists nothing"; exit 1; }
  lists testFtp "" > /dev/null
}
serves_both
echo "the demo starts and serves"

demo_stop
demo_start "$build" tls > /dev/null
for key in "package scheme https" "mainFtp tls required" "testFtp tls required" "network caFile org-ca.pem"; do
  set -- $key
  [ "$(demo_ini_value "$ini" "$1" "$2")" = "$3" ] || { echo "client.ini: [$1] $2 is not $3"; exit 1; }
done
tls=(--ssl-reqd --cacert "$build/demo/run/org-ca.pem")
scheme=https
fetch_package
serves_both
# In clear nothing comes: the web server speaks only TLS, the FTP servers refuse a login without it.
if curl -sSf --max-time 20 -o /dev/null "http://$(demo_ini_value "$ini" package host)/"; then
  echo "the TLS demo serves in clear"; exit 1
fi
tls=()
if lists mainFtp WEB/inner > /dev/null 2>&1; then echo "the TLS demo lets a login in clear in"; exit 1; fi
echo "the TLS demo serves over TLS only"
