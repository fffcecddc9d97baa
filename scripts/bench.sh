#!/usr/bin/env bash
# Builds in Release, generates the benchmark inputs (deterministic, seed 42), runs every
# workload against its floor and the tools an operator would use instead (the key store
# overview against a deletion on the same store, one Tab of the completion against the
# overview, --metrics against the overview), and prints one table; then the fleet row (the collection's korvel_info against a
# bare ansible.builtin.command on 20 simulated workstations, as root); then the fleet report of
# 10 000 synthetic workstations (written, loaded and sorted in headless Chromium) and the collection's
# playbooks on 50, 200 and 1,000 simulated ones (scripts/fleet.sh's kinds, the README's fleet
# settings: the fleet report and the korvel_keys check-mode play, twice each; wall time,
# controller CPU and peak memory, the report's writing, its page in Chromium); then the
# in-process micro benchmarks of the readers.
#   scripts/bench.sh [runs per command]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh libbenchmark-dev xmlstarlet libxml2-utils python3 mawk

build=$PWD/build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF \
  -DKORVEL_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

data=$build/data
mkdir -p "$data" "$data/small"
if [[ ! -f $data/keys.xml ]]; then
  echo "generating inputs in $data"
  "$build/bench/generate_inputs" "$data" 42 200000 5000000 255 255 10
  "$build/bench/generate_inputs" "$data/small" 42 1000 1 1 1 1
fi
# Stores laid out to make a walk costly: application 1 of modules 1 to 100 000, and 10 000
# applications no lookup reaches in front of applications 0 to 254 of modules 0 to 255.
if [[ ! -f $data/one-application-from-1/keys.xml ]]; then
  mkdir -p "$data/one-application-from-1"
  "$build/bench/generate_inputs" --key-store "$data/one-application-from-1/keys.xml" 42 0 1 1 1 \
    100000 10
fi
if [[ ! -f $data/unreachable-in-front/keys.xml ]]; then
  mkdir -p "$data/unreachable-in-front"
  "$build/bench/generate_inputs" --key-store "$data/unreachable-in-front/keys.xml" 42 10000 0 \
    255 0 256 1
fi
# One exported key file of 440 000 keys, for --metrics against the listing.
if [[ ! -f $data/big/exported-keys.xml ]]; then
  mkdir -p "$data/big"
  "$build/bench/generate_inputs" "$data/big" 42 440000 1 1 1 1
fi
cp "$data/small/exported-keys.xml" "$data/exported-keys-1000.xml"
# The benchmark variant's fixed files, as CMake made them: KORVEL_CONSOLE, KORVEL_KEY_STORE, ...
# shellcheck source=/dev/null
source "$build/korvel_bench_console.paths.sh"
for file in "$KORVEL_CUSTOMER_FILE" "$KORVEL_KEY_STORE" "$KORVEL_IMPORT_REPORT"; do
  mkdir -p "$(dirname "$file")"
done
ln -sf "$data/keys.xml" "$KORVEL_KEY_STORE"
ln -sf "$data/reportImportKeys.json" "$KORVEL_IMPORT_REPORT"
cp examples/userinfo.xml "$KORVEL_CUSTOMER_FILE"

KORVEL_BENCH_REPORT_LINK=$KORVEL_IMPORT_REPORT \
  python3 bench/compare.py "$build" "$data" "$KORVEL_CONSOLE" "$KORVEL_KEY_STORE" "${1:-5}"
echo
# The fleet row: korvel_info against a bare command running -k, on 20 simulated workstations.
/usr/bin/python3 bench/fleet_bench.py "$build/KorvelDisplayData" 20 10 "${1:-3}"
echo
# The fleet report of 10 000 synthetic workstations: written after a previous run (state,
# changes, history), then loaded and sorted in Chromium.
/usr/bin/python3 bench/report_bench.py 10000 3
# The collection's plays on 50, 200 and 1,000 simulated workstations (about 40 minutes), with the
# README's fleet settings: KORVEL_BENCH_FLEET_SIZES="5 50" for a shorter run.
# shellcheck disable=SC2086  # the sizes are words
/usr/bin/python3 bench/report_fleet_bench.py "$build/KorvelDisplayData" ${KORVEL_BENCH_FLEET_SIZES:-50 200 1000}
echo
"$build/bench/micro_readers" --benchmark_min_time=0.2
