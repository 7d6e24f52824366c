#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs them.
#   tools/fuzz.sh build                      configure and build every target
#   tools/fuzz.sh smoke                      build, then run each target over its seeds and a
#                                            few hundred mutations (./test.sh does this)
#   tools/fuzz.sh run SECONDS [TARGET...]    build, then fuzz each target (all by default)
#                                            for SECONDS, one after the other
# Corpora grow in build-fuzz/corpus/TARGET; an input that crashes is kept as
# build-fuzz/findings/TARGET-crash-* (replay: build-fuzz/tests/fuzz/TARGET FILE).
# docs/fuzzing.md lists the targets and the outcome of their long runs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
targets=(jet_fuzzer compact_fuzzer package_fuzzer ini_fuzzer ftp_listing_fuzzer csv_import_fuzzer text_conversions_fuzzer)

# The seed folders of a target: the fixtures, or small samples beside the targets.
seeds() {
  case "$1" in
    jet_fuzzer) echo tests/fixtures/mdb tests/fuzz/seeds/jet ;;
    compact_fuzzer) echo tests/fuzz/seeds/jet ;;
    package_fuzzer) echo tests/fixtures/packages ;;
    *) echo "tests/fuzz/seeds/${1%_fuzzer}" ;;
  esac
}

# Options per target: Access files run to 300 KB, everything else stays small.
options() {
  case "$1" in
    jet_fuzzer | compact_fuzzer) echo -max_len=310000 -rss_limit_mb=4096 ;;
    package_fuzzer) echo -max_len=60000 ;;
    *) echo -max_len=4096 ;;
  esac
}

build_all() {
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAOLIN_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
  cmake --build "$build" --target fuzzers
}

# fuzz TARGET libFuzzer-options...: runs one target over its corpus and seeds.
fuzz() {
  local target=$1
  shift
  mkdir -p "$build/corpus/$target" "$build/findings"
  # shellcheck disable=SC2046
  "$build/tests/fuzz/$target" $(options "$target") -artifact_prefix="$build/findings/$target-" "$@" \
    "$build/corpus/$target" $(seeds "$target")
}

mode=${1:-}
case "$mode" in
  build)
    build_all ;;
  smoke)
    build_all
    for t in "${targets[@]}"; do
      if ! fuzz "$t" -runs=300 -max_total_time=20 >"$build/$t.log" 2>&1; then
        tail -n 40 "$build/$t.log"
        echo "$t: failed; the input is in $build/findings"
        exit 1
      fi
      echo "$t: $(grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs)' "$build/$t.log" | tail -n 1)"
    done ;;
  run)
    seconds=${2:?seconds}
    shift 2
    build_all
    for t in "${@:-${targets[@]}}"; do
      echo "== $t for $seconds s"
      fuzz "$t" -max_total_time="$seconds" -print_final_stats=1
    done ;;
  *)
    sed -n '2,10p' "$0"
    exit 2 ;;
esac
