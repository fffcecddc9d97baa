#!/usr/bin/env bash
# Builds the console and runs its default action, the exported key listing, on the example
# exported key file that the repository ships.
set -euo pipefail
cd "$(dirname "$0")/.."

# What it does, on standard error: the first build takes about a minute.
echo "run-example: checking the Debian packages it needs" >&2
scripts/install-deps.sh
echo "run-example: building the console in build/release (about a minute the first time)" >&2
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target KorvelDisplayData >/dev/null
echo "run-example: listing examples/exported-keys.xml" >&2
build/release/KorvelDisplayData "-file$PWD/examples/exported-keys.xml"
