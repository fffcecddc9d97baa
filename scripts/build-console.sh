#!/usr/bin/env bash
# Installs the Debian packages the console needs and builds the release console,
# build/release/KorvelDisplayData, with the product's fixed paths. Says each step on standard
# error, each line starting with <who>.
#   scripts/build-console.sh <who>
set -euo pipefail
cd "$(dirname "$0")/.."
who=$1

echo "$who: checking the Debian packages it needs" >&2
scripts/install-deps.sh
echo "$who: building the console in build/release (about a minute the first time)" >&2
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target KorvelDisplayData >/dev/null
