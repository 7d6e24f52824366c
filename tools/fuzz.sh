#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs them.
#   tools/fuzz.sh build                      configure and build every target
#   tools/fuzz.sh smoke                      build, then run each target over its seeds and a
#                                            few hundred mutations (./test.sh does this)
#   tools/fuzz.sh run SECONDS [TARGET...]    build, then fuzz each target (all by default)
#                                            for SECONDS, one after the other
#   tools/fuzz.sh merge [TARGET...]          minimise what build-fuzz/corpus/TARGET grew into
#                                            tests/fuzz/corpus/TARGET (what the seeds miss)
# Corpora grow in build-fuzz/corpus/TARGET; an input that crashes is kept as
# build-fuzz/findings/TARGET-crash-* (replay: build-fuzz/tests/fuzz/TARGET FILE). The
# committed corpus in tests/fuzz/corpus/TARGET is read like the seeds, so smoke replays it.
# docs/fuzzing.md lists the targets and the outcome of their long runs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
targets=(jet_fuzzer compact_fuzzer package_fuzzer ini_fuzzer ftp_listing_fuzzer csv_import_fuzzer text_conversions_fuzzer)

# The seed folders of a target: the fixtures, or small samples beside the targets.
seed_folders() {
  case "$1" in
    jet_fuzzer) echo tests/fixtures/mdb tests/fuzz/seeds/jet ;;
    compact_fuzzer) echo tests/fuzz/seeds/jet ;;
    package_fuzzer) echo tests/fixtures/packages ;;
    *) echo "tests/fuzz/seeds/${1%_fuzzer}" ;;
  esac
}

# What a run reads besides the corpus it grows: the seeds and the committed corpus.
seeds() {
  seed_folders "$1"
  [ ! -d "tests/fuzz/corpus/$1" ] || echo "tests/fuzz/corpus/$1"
}

# merge TARGET: the inputs of build-fuzz/corpus/TARGET and tests/fuzz/corpus/TARGET that
# reach code the seeds do not, fewest and smallest first (libFuzzer's -merge=1), become
# tests/fuzz/corpus/TARGET. Edges count, not how often each runs (-use_counters=0): that
# keeps the engine's corpora, whole database files, to a few hundred.
merge() {
  local target=$1 work seed
  work=$(mktemp -d)
  mkdir -p "$work/kept" "$build/corpus/$target"
  # shellcheck disable=SC2046
  cp $(find $(seed_folders "$target") -type f) "$work/kept/"
  find "$work/kept" -type f -printf '%f\n' > "$work/seeds"
  # shellcheck disable=SC2046
  "$build/tests/fuzz/$target" $(options "$target") -merge=1 -use_counters=0 "$work/kept" "$build/corpus/$target" \
    $( [ ! -d "tests/fuzz/corpus/$target" ] || echo "tests/fuzz/corpus/$target") >"$build/$target-merge.log" 2>&1
  while read -r seed; do rm -f "$work/kept/$seed"; done < "$work/seeds"
  rm -rf "tests/fuzz/corpus/$target"
  mkdir -p "tests/fuzz/corpus/$target"
  cp "$work/kept/"* "tests/fuzz/corpus/$target/" 2>/dev/null || true
  rm -rf "$work"
  echo "$target: $(find "tests/fuzz/corpus/$target" -type f | wc -l) inputs, $(du -sh "tests/fuzz/corpus/$target" | cut -f1)"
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
  merge)
    shift
    for t in "${@:-${targets[@]}}"; do merge "$t"; done ;;
  *)
    sed -n '2,13p' "$0"
    exit 2 ;;
esac
