#!/usr/bin/env bash
# Runs the end-to-end tests with every console run under valgrind's memcheck. Any memcheck
# report (invalid access, uninitialised use, definite leak) reaches the console's standard
# error or exit status, which the tests check, and so fails the test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh valgrind
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j "$(nproc)"
# The multi-megabyte files of HostileFilesTest would take valgrind many minutes; they run under
# the sanitizers instead. Pass a --gtest_filter of your own to choose otherwise.
[[ $# -gt 0 ]] || set -- --gtest_filter=-HostileFilesTest.*
KORVEL_E2E_WRAPPER="valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite" \
  build/test/tests/korvel_e2e_tests "$@"
