#!/usr/bin/env bash
# Builds the console and runs its default action, the exported key listing, on the example
# exported key file that the repository ships.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-console.sh run-example
echo "run-example: listing examples/exported-keys.xml" >&2
build/release/KorvelDisplayData "-file$PWD/examples/exported-keys.xml"
