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

sandbox=$PWD/build/demo/sandbox
rm -rf "$sandbox/etc" "$sandbox/tmp" "$sandbox/Desktop" "$sandbox/bin" "$sandbox/shim"
mkdir -p "$sandbox/etc/korvel-data" "$sandbox/etc/korvel-keys" "$sandbox/tmp" \
  "$sandbox/Desktop" "$sandbox/bin" "$sandbox/shim"
cp examples/userinfo.xml "$sandbox/etc/korvel-data/userinfo.xml"
cp examples/keys.xml "$sandbox/etc/korvel-keys/keys.xml"
cp examples/reportImportKeys.json "$sandbox/tmp/reportImportKeys.json"
install -m 755 sandbox/KorvelManagerConsole "$sandbox/bin/"
install -m 755 tests/standins/sudo "$sandbox/shim/"
export PATH=$sandbox/shim:$PATH

console=$sandbox/console/KorvelDisplayData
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
echo "--- Desktop/KorvelRequest.txt"
cat "$sandbox/Desktop/KorvelRequest.txt"
run -d 71 11
run -d 71 11
run -d
echo
echo "--- modules of the sandbox key store after the deletion"
grep -E '<(id|softkey)>' "$sandbox/etc/korvel-keys/keys.xml"
