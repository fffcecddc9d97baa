#!/usr/bin/env bash
# The README's examples of each action, run as written on the example files where the console
# reads them (the sandbox's variant of the console, its stand-in manager console carrying out
# each command), in the README's order: each shown line is the start of the line the console
# prints there, "..." stands for lines left out, and a block may stop before the output does.
# The version the install lines show is the console's.
#   ReadmeExamplesTest.sh <korvel_sandbox_console.paths.sh> <README.md> <examples folder>
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
readme=$2
examples=$3

sandbox=$KORVEL_ROOT
rm -rf "${sandbox:?}/etc" "${sandbox:?}/tmp" "${sandbox:?}/bin" "${sandbox:?}/Desktop" "${sandbox:?}/shim"
for file in "$KORVEL_CUSTOMER_FILE" "$KORVEL_KEY_STORE" "$KORVEL_IMPORT_REPORT" "$KORVEL_MANAGER_CONSOLE"; do
  mkdir -p "$(dirname "$file")"
done
mkdir -p "$KORVEL_EXPORT_FOLDER" "$sandbox/shim"
cp "$examples/userinfo.xml" "$KORVEL_CUSTOMER_FILE"
cp "$examples/keys.xml" "$KORVEL_KEY_STORE"
cp "$examples/reportImportKeys.json" "$KORVEL_IMPORT_REPORT"
here=$(dirname "$(realpath "$0")")
install -m 755 "$here/../../sandbox/KorvelManagerConsole" "$KORVEL_MANAGER_CONSOLE"
install -m 755 "$here/../standins/sudo" "$sandbox/shim/"
export PATH=$sandbox/shim:$PATH KORVEL_SANDBOX=$sandbox KORVEL_CUSTOMER_FILE KORVEL_KEY_STORE \
  KORVEL_EXPORT_FOLDER LC_ALL=C
cd "$(dirname "$examples")"

failures=0
fail() {
  printf 'FAIL: %s\n' "$1"
  failures=$((failures + 1))
}

# Whether the lines shown (one per line in $1) are the output ($2), "..." for lines left out.
shown_is_output() {
  local -a wanted output
  mapfile -t wanted <<<"$1"
  mapfile -t output <<<"$2"
  local at=0 line skipping=0
  for line in "${wanted[@]}"; do
    if [[ $line == "..." ]]; then
      skipping=1
      continue
    fi
    while ((skipping && at < ${#output[@]})) && [[ ${output[at]} != "$line"* ]]; do at=$((at + 1)); done
    ((at < ${#output[@]})) && [[ ${output[at]} == "$line"* ]] || return 1
    at=$((at + 1))
    skipping=0
  done
}

# The block of examples: its indented lines, from the line that introduces it to its end.
block=$(awk '/^One short example of each action/ { on = 1; next } on && /^    / { print substr($0, 5); seen = 1; next }
             on && seen && !/^    / { exit }' "$readme")
[[ -n $block ]] || fail "the README has no block of examples"
command='' shown=''
run_example() {
  [[ -n $command ]] || return 0
  local words out
  read -r -a words <<<"${command#\$ KorvelDisplayData}"
  out=$("$KORVEL_CONSOLE" "${words[@]}" </dev/null 2>/dev/null) || true
  shown_is_output "$shown" "$out" ||
    fail "$command: shown [$shown], printed [$out]"
}
while IFS= read -r line; do
  if [[ $line == '$ KorvelDisplayData'* ]]; then
    run_example
    command=${line%%  *#*}
    shown=''
  else
    shown+=${shown:+$'\n'}$line
  fi
done <<<"$block"
run_example

version=$(sed -n 's/^ *KorvelDisplayData --version *# *//p' "$readme")
[[ $version == "$("$KORVEL_CONSOLE" --version)" ]] ||
  fail "the README's version [$version], the console's [$("$KORVEL_CONSOLE" --version)]"

((failures == 0)) || exit 1
echo "the README's examples: each as the console prints it"
