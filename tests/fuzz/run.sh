#!/usr/bin/env bash
# Builds every tests/fuzz/fuzz_*.cpp with clang's libFuzzer against the base library and runs each
# for SECONDS (first argument, else $FUZZ_SECONDS, else 60). Not part of CI.
# Output in build-fuzz/: the targets, their corpora, a log per target and any crash input.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECS=${1:-${FUZZ_SECONDS:-60}}
OUT=$ROOT/build-fuzz
CXX=${FUZZ_CXX:-clang++}
command -v "$CXX" >/dev/null || { echo "fuzzing needs clang++ (apt-get install clang)"; exit 2; }

FLAGS=(-std=c++20 -g -O1 -I"$ROOT" -fno-sanitize-recover=all)
mkdir -p "$OUT/obj"

# The library: instrumented for coverage, rebuilt when a source is newer than its object.
objs=()
for src in "$ROOT"/base/*.cpp; do
  obj=$OUT/obj/$(basename "${src%.cpp}").o
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$ROOT/base" -name '*.h' -newer "$obj" -print -quit)" ]; then
    "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer-no-link,address,undefined -c "$src" -o "$obj"
  fi
  objs+=("$obj")
done

failed=0
for src in "$ROOT"/tests/fuzz/fuzz_*.cpp; do
  name=$(basename "${src%.cpp}")
  "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer,address,undefined "$src" "${objs[@]}" -lpthread -o "$OUT/$name"
  mkdir -p "$OUT/corpus/$name"
  log=$OUT/$name.log
  rc=0
  "$OUT/$name" -max_total_time="$SECS" -print_final_stats=1 -artifact_prefix="$OUT/$name-" \
    "$OUT/corpus/$name" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$rc" = 0 ]; then
    result="no failure"
  else
    result="FAILED (exit $rc): see $log and $OUT/$name-*"
    failed=1
  fi
  printf '%-22s %6ss  %12s executions  %s\n' "$name" "$SECS" "${execs:-?}" "$result"
done
exit "$failed"
