#!/usr/bin/env bash
# Files and packages cross between the Windows and the Linux builds: a database written by
# taolin-db.exe under wine reads the same in the Linux taolin-db, mdb-export and mdb-reader,
# one written on Linux reads the same in taolin-db.exe, and a package encoded on either
# system decodes byte for byte on the other. File names and the password are Chinese.
#   cross_platform_test.sh WINDOWS_BUILD LINUX_BUILD WINE
# Run by tools/windows.sh.
set -uo pipefail
windows_build=$1 linux_build=$2 wine=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Windows tools, run under wine like any program.
for tool in taolin-db taolin-pkg; do
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "$windows_build/tools/$tool/$tool.exe" >"$work/$tool.exe"
  chmod +x "$work/$tool.exe"
done
linux_db=$linux_build/tools/taolin-db/taolin-db
linux_pkg=$linux_build/tools/taolin-pkg/taolin-pkg
windows_db=$work/taolin-db.exe
windows_pkg=$work/taolin-pkg.exe
export TAOLIN_DB_PASSWORD="陶林社口令"

passed=0 failed=0
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $what"; fi
}

# The demo database, made by the given taolin-db.
make_database() {
  "$1" create "$2" --schema "$source_dir/tools/demo/schema.sql" &&
    for table in MirtUser ansa ansb; do
      "$1" import "$2" "$table" "$source_dir/tools/demo/$table.csv" >/dev/null || return 1
    done
}

# Both tools export every table of the file with the same bytes, and both find it consistent.
reads_the_same() {
  local table
  for table in MirtUser ansa ansb; do
    "$linux_db" export "$1" "$table" >"$work/linux.csv" && "$windows_db" export "$1" "$table" >"$work/windows.csv" &&
      [ -s "$work/linux.csv" ] && cmp -s "$work/linux.csv" "$work/windows.csv" || return 1
  done
  "$linux_db" check "$1" >/dev/null && "$windows_db" check "$1" >/dev/null
}

# A package encoded by one taolin-pkg decodes to the very bytes in the other.
package_crosses() {
  local encode=$1 decode=$2 database=$3
  rm -f "$work/包.zip" "$work/decoded.mdb"
  "$encode" --key-file "$work/key" encode "$database" "$work/包.zip" >/dev/null &&
    "$decode" --key-file "$work/key" decode "$work/包.zip" "$work/decoded.mdb" >/dev/null &&
    cmp -s "$database" "$work/decoded.mdb"
}

# A worn file (a table cleared and filled again), compacted by taolin-db.exe, which writes
# the compacted pages into the file it holds open, comes out as the Linux build's rename
# makes it, and reads the same on both systems.
compacts_the_same() {
  local worn="$work/陶林社 worn.mdb" renamed="$work/陶林社 worn linux.mdb"
  cp "$1" "$worn" &&
    "$windows_db" clear "$worn" ansb >/dev/null &&
    "$windows_db" import "$worn" ansb "$source_dir/tools/demo/ansb.csv" >/dev/null &&
    cp "$worn" "$renamed" &&
    "$windows_db" compact "$worn" >/dev/null && "$linux_db" compact "$renamed" >/dev/null &&
    cmp -s "$worn" "$renamed" && reads_the_same "$worn"
}

windows_file="$work/陶林社 windows.mdb"
linux_file="$work/陶林社 linux.mdb"
check "taolin-db.exe writes the demo database" make_database "$windows_db" "$windows_file"
check "the Windows-made file reads the same on both systems" reads_the_same "$windows_file"
check "taolin-db writes the demo database" make_database "$linux_db" "$linux_file"
check "the Linux-made file reads the same on both systems" reads_the_same "$linux_file"
check "taolin-db.exe compacts as the Linux build does" compacts_the_same "$windows_file"

printf 'cross-build key 7f3a\n' >"$work/key"
check "a package from Windows decodes on Linux" package_crosses "$windows_pkg" "$linux_pkg" "$windows_file"
check "a package from Linux decodes on Windows" package_crosses "$linux_pkg" "$windows_pkg" "$linux_file"

# Files that taolin-db.exe creates, fills and clears, against mdb-export and mdb-reader.
check "files from taolin-db.exe read the same in mdb-export and mdb-reader" \
  env TAOLIN_BUILD_DIR="$linux_build" node "$source_dir/tests/peers/created_files_peers.mjs" "$windows_db" "$source_dir"

echo "cross-platform files: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
