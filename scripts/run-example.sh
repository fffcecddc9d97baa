#!/usr/bin/env bash
# Builds the console and runs its default action, the exported key listing, on the example
# exported key file that the repository ships.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target KorvelDisplayData >/dev/null
build/release/KorvelDisplayData "-file$PWD/examples/exported-keys.xml"
