#!/usr/bin/env bash
# The sandbox stays inside its folder: symbolic links planted in it, to a folder outside, are
# removed by sandbox-reset (scripts/sandbox.sh --reset), never followed, and neither the
# sandbox's manager console nor the tour or the shell writes through one. Also checks that the stand-in stores customer
# details as the console reads them back, and says what it does on standard error.
#   tests/sandbox/SandboxLinkTest.sh       (from anywhere; builds what it needs)
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/sandbox.sh >/dev/null
# shellcheck source=/dev/null
source build/demo/korvel_sandbox_console.paths.sh
sandbox=$KORVEL_ROOT
export PATH=$sandbox/shim:$PATH KORVEL_SANDBOX=$sandbox KORVEL_CUSTOMER_FILE KORVEL_KEY_STORE \
  KORVEL_EXPORT_FOLDER
console=$KORVEL_CONSOLE

outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
# A folder outside the sandbox laid out as the sandbox is, every file a canary.
for file in "$KORVEL_CUSTOMER_FILE" "$KORVEL_KEY_STORE" "$KORVEL_IMPORT_REPORT" \
  "$KORVEL_MANAGER_CONSOLE" "$KORVEL_EXPORT_FOLDER/KorvelRequest.txt"; do
  mkdir -p "$outside/$(dirname "${file#"$sandbox"/}")"
  echo canary >"$outside/${file#"$sandbox"/}"
done
echo canary >"$outside/target"
canaries() { find "$outside" -type f -exec cat {} + | sort | uniq -c; }
before=$(canaries)

failures=0
check() {
  if [[ $2 != "$3" ]]; then
    echo "FAIL: $1: got [$2], expected [$3]"
    failures=$((failures + 1))
  fi
}

# Each folder below the sandbox made a link to its counterpart outside, then a reset.
for top in etc tmp bin Desktop shim; do
  rm -rf "${sandbox:?}/$top"
  ln -s "$outside/$top" "$sandbox/$top"
  bash scripts/sandbox.sh --reset
  check "$top a link after sandbox-reset" "$(find "$sandbox/$top" -maxdepth 0 -type l | wc -l)" 0
done
check "keys of the example store after the resets" \
  "$("$console" -k | grep -c '^keys:')" 2

# Links planted where the stand-in used to write its new files, and at the request file.
ln -s "$outside/target" "$KORVEL_KEY_STORE.new"
ln -s "$outside/target" "$KORVEL_CUSTOMER_FILE.new"
ln -s "$outside/target" "$KORVEL_EXPORT_FOLDER/KorvelRequest.txt"
status=0
narration=$("$console" -d 71 11 2>&1 >/dev/null) || status=$?
check "-d beside a planted link" "$status" 0
check "-d's narration, on standard error" "$(grep -c 'deleted key' <<<"$narration")" 2
printf 'A & B <Nord>\n\n\n\n\n' | "$console" -S >/dev/null 2>&1 || status=$?
check "-S beside a planted link" "$status" 0
check "details stored as the console reads them" "$("$console" -c | head -n 1)" \
  "company_name=A & B <Nord>"
"$console" -w >/dev/null 2>&1 || status=$?
check "-w over a planted link" "$status" 0
check "request file a file of the sandbox" \
  "$(find "$KORVEL_EXPORT_FOLDER/KorvelRequest.txt" -type f | wc -l)" 1

# A Desktop made a link between resets: the stand-in refuses to write through it.
rm -rf "$KORVEL_EXPORT_FOLDER"
ln -s "$outside/Desktop" "$KORVEL_EXPORT_FOLDER"
status=0
"$console" -w >/dev/null 2>&1 || status=$?
check "-w through a linked Desktop" "$status" 1
bash scripts/sandbox.sh --reset

# An etc/ made a link after the last reset, to a store outside: -d finds the keys through it,
# but the stand-in refuses to write through the link, and the store outside stays as it was.
rm -rf "${sandbox:?}/etc"
mkdir -p "$outside/linked-etc/korvel-keys"
cp examples/keys.xml "$outside/linked-etc/korvel-keys/keys.xml"
ln -s "$outside/linked-etc" "$sandbox/etc"
status=0
"$console" -d 71 11 >/dev/null 2>&1 || status=$?
check "-d through a linked etc/" "$status" 3
check "the store outside" "$(cmp -s examples/keys.xml "$outside/linked-etc/korvel-keys/keys.xml" && echo same)" same
rm -rf "$outside/linked-etc"
bash scripts/sandbox.sh --reset

# A sandbox folder that is itself a link: --reset refuses it and writes nothing where it points.
mv "$sandbox" "$sandbox.real"
mkdir "$outside/elsewhere"
ln -s "$outside/elsewhere" "$sandbox"
status=0
bash scripts/sandbox.sh --reset >/dev/null 2>&1 || status=$?
check "--reset of a linked sandbox" "$status" 1
check "written where it points" "$(find "$outside/elsewhere" -mindepth 1 | wc -l)" 0
rm "$sandbox"
rmdir "$outside/elsewhere"
mv "$sandbox.real" "$sandbox"

# Links planted at the names of the files the sandbox writes for itself: the tour's output, the
# shell's start-up file and its history. The tour and a shell session write through none.
for name in last-output sandbox.bashrc bash_history; do
  rm -rf "${sandbox:?}/$name"
  ln -s "$outside/target" "$sandbox/$name"
done
steps=$(bash scripts/sandbox.sh 2>&1 >/dev/null)
check "the tour says what it builds" "$(grep -c "^sandbox: building the sandbox's console" <<<"$steps")" 1
home=$(mktemp -d)
printf 'echo typed-in-the-sandbox\nexit\n' | HOME=$home bash scripts/sandbox.sh --shell >/dev/null 2>&1 ||
  true
rm -rf "$home"
check "history kept inside the sandbox" \
  "$(grep -c typed-in-the-sandbox "$sandbox/bash_history" 2>/dev/null || true)" 1
check "files outside the sandbox" "$(canaries)" "$before"
((failures == 0)) && echo "sandbox: no planted link was followed"
exit $((failures > 0))
