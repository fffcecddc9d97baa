#!/usr/bin/env bash
# Try every action without a workstation: builds a variant of the console whose fixed paths
# lie in build/demo/sandbox, fills that folder with the example files, a stand-in manager
# console that carries out each command on those files and a stand-in sudo, then runs each
# action once and shows what it printed. Needs no root; writes nothing outside build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/demo --target korvel_sandbox_console >/dev/null

# The sandbox's fixed files, as CMake made them: KORVEL_ROOT, KORVEL_CUSTOMER_FILE, ...
# shellcheck source=/dev/null
source build/demo/korvel_sandbox_console.paths.sh
sandbox=$KORVEL_ROOT
rm -rf "$KORVEL_CUSTOMER_FILE" "$KORVEL_KEY_STORE" "$KORVEL_IMPORT_REPORT" "$KORVEL_EXPORT_FOLDER" \
  "$KORVEL_MANAGER_CONSOLE" "$sandbox/shim"
for file in "$KORVEL_CUSTOMER_FILE" "$KORVEL_KEY_STORE" "$KORVEL_IMPORT_REPORT" \
  "$KORVEL_MANAGER_CONSOLE"; do
  mkdir -p "$(dirname "$file")"
done
mkdir -p "$KORVEL_EXPORT_FOLDER" "$sandbox/shim"
cp examples/userinfo.xml "$KORVEL_CUSTOMER_FILE"
cp examples/keys.xml "$KORVEL_KEY_STORE"
cp examples/reportImportKeys.json "$KORVEL_IMPORT_REPORT"
install -m 755 sandbox/KorvelManagerConsole "$KORVEL_MANAGER_CONSOLE"
install -m 755 tests/standins/sudo "$sandbox/shim/"
export PATH=$sandbox/shim:$PATH
# The stand-in manager console works on the files the console reads.
export KORVEL_CUSTOMER_FILE KORVEL_KEY_STORE KORVEL_EXPORT_FOLDER

console=$KORVEL_CONSOLE
output=$sandbox/last-output
run() {
  echo
  echo "\$ KorvelDisplayData $*"
  local status=0
  "$console" "$@" >"$output" || status=$?
  cat "$output"
  # Prompts end without a line end; start the status on a line of its own.
  [[ ! -s $output || $(tail -c 1 "$output" | od -An -c) == *'\n'* ]] || echo
  echo "(exit status $status)"
}

echo "Sandbox: $sandbox"
run "-file$PWD/examples/exported-keys.xml"
run -c
run -r
printf 'Nord AB\n\nLind\n\n+46 8 555 0100\n' | run -S
run -c
run -w
echo "--- $KORVEL_EXPORT_FOLDER/KorvelRequest.txt"
cat "$KORVEL_EXPORT_FOLDER/KorvelRequest.txt"
run -k
run -d 71 11
run -d 71 11
run -k
run -d
echo
echo "--- modules of the sandbox key store after the deletion"
grep -E '<(id|softkey)>' "$KORVEL_KEY_STORE"
