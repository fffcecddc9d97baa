#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time over its corpus.
#   scripts/fuzz.sh [seconds per target] [target ...]
# New inputs go to build/fuzz/corpus/<target>, seeded from fuzz/corpus/<target>; a crash
# stops the script with its input in build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] &&
  targets=(customer_details exported_keys import_report key_store nesting_scan command_line metrics json)

scripts/install-deps.sh --fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVEL_BUILD_FUZZERS=ON -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)"

# Absolute paths: a target may change its working folder. The targets' own standard error (the
# console's line for each argument it ignores) is closed; libFuzzer's reports still reach the log.
root=$PWD
mkdir -p build/fuzz/crashes
for target in "${targets[@]}"; do
  corpus=$root/build/fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "== fuzz_$target for ${seconds}s"
  status=0
  "build/fuzz/fuzz/fuzz_$target" "$corpus" "$root/fuzz/corpus/$target" \
    -dict="$root/fuzz/dict/$target.dict" -max_total_time="$seconds" -max_len=65536 \
    -timeout=10 -rss_limit_mb=4096 -close_fd_mask=2 \
    -artifact_prefix="$root/build/fuzz/crashes/$target-" \
    -print_final_stats=1 >"build/fuzz/$target.log" 2>&1 || status=$?
  grep -E "^Done|stat::number_of_executed_units|stat::peak_rss_mb" "build/fuzz/$target.log" || true
  if [[ $status -ne 0 ]]; then
    tail -n 40 "build/fuzz/$target.log"
    echo "fuzz_$target failed (exit $status); inputs:" "build/fuzz/crashes/$target"-* 2>/dev/null
    exit 1
  fi
done
echo "fuzzing: no failures"
