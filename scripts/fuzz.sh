#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz/ and runs each of them for
# SECONDS (default 60), at most BRENVIA_FUZZ_JOBS (default 6) at once; BRENVIA_FUZZ_RUNS stops a
# target earlier after that many executions. New inputs go to build-fuzz/corpus/<name>/ (the
# committed seeds in fuzz/corpus/ stay as they are), crashes to build-fuzz/artifacts/, each
# target's log to build-fuzz/logs/. Prints executions and outcome per target; non-zero when a
# target found a crash.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:-60}
shift || true
jobs=${BRENVIA_FUZZ_JOBS:-6}
runs=${BRENVIA_FUZZ_RUNS:--1}
out=build-fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRENVIA_FUZZ=ON -DBRENVIA_BENCH=OFF >/dev/null
cmake --build "$out" --parallel "$jobs" --target "${targets[@]/#/fuzz_}"

mkdir -p "$out/artifacts" "$out/logs"
# RapidJSON 1.1.0's internal::Stack adds an offset to its null pointer on the first push; this
# one report is suppressed, every other finding stops the run.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/fuzz/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"

run_one() {
  local name=$1 max_len=4096
  case $name in
    payload | replies) max_len=65536 ;;
    image | layout | atlas) max_len=16384 ;;
  esac
  mkdir -p "$out/corpus/$name"
  "$out/fuzz/fuzz_$name" "$out/corpus/$name" "fuzz/corpus/$name" -max_total_time="$seconds" \
    -runs="$runs" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$name-" >"$out/logs/$name.log" 2>&1
}
export -f run_one
export out seconds runs

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1

for name in "${targets[@]}"; do
  log="$out/logs/$name.log"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  time=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || echo "?")
  if grep -q -E '^==[0-9]+==ERROR|runtime error|deadly signal|Test unit written' "$log"; then
    outcome="FOUND A CRASH (see $log)"
  else
    outcome="no crash"
  fi
  printf '%-16s %12s executions %6s s  %s\n' "$name" "$execs" "$time" "$outcome"
done
exit $status
