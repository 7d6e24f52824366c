# Sourced by run.sh: the local demo. demo_start BUILD_DIR builds the demo database with
# the project's own tools, lays out the servers' trees, starts the demo servers on free
# loopback ports and prepares the run folder (a copy of the client with a client.ini
# pointing at those servers); demo_stop stops the servers. Afterwards:
#   DEMO_CLIENT   the client to start, in its run folder
# demo_start BUILD_DIR tls does the same with TLS everywhere: certificates made with
# openssl, HTTPS, ProFTPD requiring TLS, and a client.ini that requires it.
#
# Secrets (package key, FTP passwords, database password) are the demo's own, made afresh
# for each run (demo_make_settings); they never appear on a command line or in the output.

demo_source=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
demo_servers_pid=

demo_start() {
  local build=$1 tls=${2:-}
  local demo="$build/demo"
  # The demo's own secrets, beside (not in) the folder demo_prepare makes anew.
  local settings="$build/demo-settings.ini"
  demo_make_settings "$build/src/client.ini" "$settings"
  demo_prepare "$build" "$demo" "$settings"
  cp "$build/src/taolin" "$demo/run/taolin"
  DEMO_CLIENT="$demo/run/taolin"

  local ready="$demo/servers.out" tls_args=()
  if [ "$tls" = tls ]; then
    mkdir "$demo/certificates"
    /usr/bin/python3 "$demo_source/../../tests/support/make_certificates.py" "$demo/certificates"
    cp "$demo/certificates/ca.pem" "$demo/run/org-ca.pem"
    tls_args=(--tls "$demo/certificates")
  fi
  /usr/bin/python3 "$demo_source/demo_servers.py" --settings "$settings" --tree "$demo" \
      --client-ini "$demo/run/client.ini" "${tls_args[@]}" > "$ready" &
  demo_servers_pid=$!
  local waited=0
  until grep -q '^ready$' "$ready" 2>/dev/null; do
    if ! kill -0 "$demo_servers_pid" 2>/dev/null || [ $waited -ge 300 ]; then
      echo "The demo servers did not start." >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "Demo servers on 127.0.0.1: $(demo_hosts "$demo/run/client.ini")"
  demo_print_accounts
}

# demo_prepare BUILD_DIR DEMO_FOLDER SETTINGS: the servers' trees in DEMO_FOLDER (made
# anew) and the package, made by BUILD_DIR's tools with the secrets of SETTINGS (a
# client.ini); DEMO_FOLDER/run/ is the run folder, still without a client. The Windows
# road (tests/windows/client_road_test.py) starts from here too.
demo_prepare() {
  local build=$1 demo=$2 settings=$3
  rm -rf "$demo"
  mkdir -p "$demo/run"
  chmod 700 "$demo"
  cp -R "$demo_source/tree/." "$demo/"
  # The settings file is the system's: GBK, as the client reads and writes it.
  iconv -f UTF-8 -t GBK "$demo_source/tree/ftp-main/WEB/setup_files.ini" > "$demo/ftp-main/WEB/setup_files.ini"
  demo_fill_library "$demo/ftp-main/WEB/inner"
  cp "$demo_source/payment-code.png" "$demo/run/payment-code.png"
  demo_build_package "$build" "$demo" "$settings"
}

demo_stop() {
  if [ -n "$demo_servers_pid" ]; then
    kill "$demo_servers_pid" 2>/dev/null || true
    wait "$demo_servers_pid" 2>/dev/null || true
    demo_servers_pid=
  fi
}

# The demo's settings: the build's client.ini with a fresh random value for every password
# and the package key (20 hex digits: a database password has at most 20 characters),
# readable by the owner only.
demo_make_settings() {
  local from=$1 to=$2 line
  (umask 077 && while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line =~ ^[[:space:]]*(password|key)[[:space:]]*= ]]; then
      printf '%s%s\n' "${BASH_REMATCH[0]}" "$(od -An -N10 -tx1 /dev/urandom | tr -d ' \n')"
    else
      printf '%s\n' "$line"
    fi
  done < "$from" > "$to")
}

# data.mdb from schema.sql and the CSV files, with the database password of the
# settings, then the package the web server offers. When that fails the web server has no
# package, and the client opens its import wizard.
demo_build_package() {
  local build=$1 demo=$2 settings=$3
  local db="$build/tools/taolin-db/taolin-db" pkg="$build/tools/taolin-pkg/taolin-pkg"
  local password="$demo/database-password" database="$demo/data.mdb"
  (umask 077 && demo_ini_value "$settings" database password > "$password")
  if "$db" --password-file "$password" create "$database" --schema "$demo_source/schema.sql" >/dev/null &&
     "$db" --password-file "$password" import "$database" MirtUser "$demo_source/MirtUser.csv" >/dev/null &&
     "$db" --password-file "$password" import "$database" ansa "$demo_source/ansa.csv" >/dev/null &&
     "$db" --password-file "$password" import "$database" ansb "$demo_source/ansb.csv" >/dev/null; then
    mkdir -p "$demo/web/res/public/winapp"
    "$pkg" --settings "$settings" encode "$database" "$demo/web/res/public/winapp/data.zip"
  else
    echo "The demo database could not be built: the web server offers no package, so the" >&2
    echo "client will open its import wizard." >&2
  fi
  rm -f "$password"
}

# The organisation's server names the library's files in GBK: the names of the tree
# (UTF-8 in git) are renamed so. A file of several MiB is added, to show a download's
# progress.
demo_fill_library() {
  local library=$1 file name
  head -c $((6 * 1024 * 1024)) /dev/urandom > "$library/活动照片合集.dat"
  find "$library" -depth -mindepth 1 | while read -r file; do
    name=$(basename "$file" | iconv -f UTF-8 -t GBK)
    [ "$name" = "$(basename "$file")" ] || mv "$file" "$(dirname "$file")/$name"
  done
}

# The value of KEY in [SECTION] of an INI file, read as the client reads client.ini.
demo_ini_value() {
  awk -v section="$2" -v key="$3" '
    function trim(s) { gsub(/^[ \t\r]+|[ \t\r]+$/, "", s); return s }
    { line = trim($0) }
    line == "" || line ~ /^[;#]/ { next }
    line ~ /^\[/ { inside = tolower(trim(substr(line, 2, index(line, "]") - 2))) == tolower(section); next }
    inside && index(line, "=") && tolower(trim(substr(line, 1, index(line, "=") - 1))) == tolower(key) {
      value = trim(substr(line, index(line, "=") + 1))
      if (length(value) >= 2 && value ~ /^".*"$/) value = substr(value, 2, length(value) - 2)
      printf "%s", value
      exit
    }' "$1"
}

demo_hosts() {
  printf 'web %s, main FTP %s, test FTP %s' \
    "$(demo_ini_value "$1" package host)" "$(demo_ini_value "$1" mainFtp host)" "$(demo_ini_value "$1" testFtp host)"
}

demo_print_accounts() {
  echo "Demo accounts (account / password):"
  awk -F, 'NR > 1 && NF >= 6 {
    group = $5 == "com" ? "groups A and B" : $5 == "a" ? "group A" : $5 == "b" ? "group B" : "no group"
    role = $6 == "全部" ? "administrator, " : ""
    printf "  %-6s / %-10s %s, %s%s\n", $1, $2, $4, role, group
  }' "$demo_source/MirtUser.csv"
}
