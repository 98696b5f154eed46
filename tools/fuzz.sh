#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS, FUZZ_JOBS
# of them at a time. Each grows a working corpus in the build directory
# from its committed seeds (fuzz/corpus/<target>/); whatever makes a
# target fail is written to fuzz/crashes/<target>/, where `make test`
# replays it from then on. Ends with a line per target and fails when a
# target found something.
#   FUZZ_SECONDS  seconds per target (600)
#   FUZZ_JOBS     targets at a time (3)
#   FUZZ_TARGETS  which targets (all)
#   FUZZ_BUILD    build directory (build-fuzzers)
set -eu
cd "$(dirname "$0")/.."
root=$PWD
build=${FUZZ_BUILD:-build-fuzzers}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-3}

tools/deps.sh --with-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOX_FUZZ=ON -DVOX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for src in platform/*_fuzz.cpp platform/*/*_fuzz.cpp attach/*_fuzz.cpp kit/*_fuzz.cpp \
    door/*_fuzz.cpp; do
    [ -e "$src" ] && targets+=("$(basename "$src" .cpp)")
  done
fi

# One target's run; its libFuzzer output goes to $build/<target>.log.
run_one() {
  local t=$1
  mkdir -p "$root/$build/corpus/$t" "$root/fuzz/crashes/$t"
  # The targets work in a scratch directory of their own: every path absolute.
  "$root/$build/$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$root/fuzz/crashes/$t/" \
    "$root/$build/corpus/$t" "$root/fuzz/corpus/$t" >"$root/$build/$t.log" 2>&1
}

echo "Fuzzing ${targets[*]} for ${seconds}s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait || true

failed=0
for t in "${targets[@]}"; do
  log=$build/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if grep -qE '^(==[0-9]+==ERROR|SUMMARY: |.*runtime error:)|deadly signal|Test unit written' "$log"; then
    failed=1
    echo "$t: FOUND A FAULT after ${runs:-?} executions; see $log and fuzz/crashes/$t/"
  else
    echo "$t: clean, ${runs:-?} executions (${secs:-?}/s) in ${seconds}s"
  fi
done
exit $failed
