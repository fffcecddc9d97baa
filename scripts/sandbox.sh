#!/usr/bin/env bash
# Try every action without a workstation: builds a variant of the console whose fixed paths
# lie in build/demo/sandbox, fills that folder with the example files, a stand-in manager
# console that carries out each command on those files and a stand-in sudo, then runs each
# action once and shows what it printed. Needs no root; writes nothing outside build/demo.
#   scripts/sandbox.sh            the tour: every action once
#   scripts/sandbox.sh --shell    an interactive bash in the sandbox, to try it by hand:
#                                 KorvelDisplayData is the sandbox's console, with its Tab
#                                 completion; sandbox-reset puts the example files back; exit
#                                 leaves. Reads its commands from standard input when that is
#                                 not a terminal, as bash -i does.
#   scripts/sandbox.sh --reset    only puts the example files back (what sandbox-reset runs)
# What it is doing goes to standard error while it builds.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-tour}
case $mode in
  tour | --shell | --reset) ;;
  *)
    echo "usage: $0 [--shell | --reset]" >&2
    exit 2
    ;;
esac

# What it does, on standard error: the first build takes about a minute.
say() { echo "sandbox: $*" >&2; }

if [[ $mode != --reset ]]; then
  say "checking the Debian packages it needs"
  scripts/install-deps.sh
  say "building the sandbox's console in build/demo (about a minute the first time)"
  cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
  cmake --build build/demo --target korvel_sandbox_console >/dev/null
  say "laying out the example files"
fi

# The sandbox's fixed files, as CMake made them: KORVEL_ROOT, KORVEL_CUSTOMER_FILE, ...
# shellcheck source=/dev/null
source build/demo/korvel_sandbox_console.paths.sh
sandbox=$KORVEL_ROOT
if [[ -L $sandbox || ! -d $sandbox ]]; then
  echo "$sandbox is not a folder; remove it and run $0 again" >&2
  exit 1
fi
# The folders right below the sandbox that hold its files are removed whole and laid out
# afresh: a symbolic link planted in there is removed, never followed.
tops=()
for file in "$KORVEL_CUSTOMER_FILE" "$KORVEL_KEY_STORE" "$KORVEL_IMPORT_REPORT" \
  "$KORVEL_MANAGER_CONSOLE" "$KORVEL_EXPORT_FOLDER/" "$sandbox/shim/"; do
  below=${file#"$sandbox"/}
  tops+=("$sandbox/${below%%/*}")
done
rm -rf "${tops[@]}"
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
[[ $mode == --reset ]] && exit 0

# The files the sandbox writes for itself are made new, never written through what stands at
# their names: a link planted there would send them outside the sandbox.
new_file() { mktemp "$sandbox/$1.XXXXXX"; }

if [[ $mode == --shell ]]; then
  rc=$(new_file sandbox.bashrc)
  history=$sandbox/bash_history
  # The shell writes its history when it ends; only to a plain file of the sandbox.
  if [[ -L $history || (-e $history && ! -f $history) ]]; then rm -rf "$history"; fi
  {
    echo "# The sandbox shell's start-up file, written by scripts/sandbox.sh --shell."
    # shellcheck disable=SC2016 # $PATH is the sandbox shell's to expand
    printf 'export PATH=%q:%q:"$PATH"\n' "$(dirname "$KORVEL_CONSOLE")" "$sandbox/shim"
    printf 'export KORVEL_SANDBOX=%q KORVEL_CUSTOMER_FILE=%q KORVEL_KEY_STORE=%q\n' \
      "$sandbox" "$KORVEL_CUSTOMER_FILE" "$KORVEL_KEY_STORE"
    printf 'export KORVEL_EXPORT_FOLDER=%q\n' "$KORVEL_EXPORT_FOLDER"
    printf 'HISTFILE=%q\n' "$history"
    printf 'source %q\n' "$PWD/build/demo/completion/KorvelDisplayData"
    printf 'sandbox-reset() { bash %q --reset && echo "The example files are back."; }\n' \
      "$PWD/scripts/sandbox.sh"
    echo "PS1='(korvel sandbox) \$ '"
    printf 'cd %q\n' "$PWD"
    cat <<'BANNER'
echo "Korvel sandbox: KorvelDisplayData is the sandbox's console, Tab completes it."
echo "Try: KorvelDisplayData -k; KorvelDisplayData -d 71 11; KorvelDisplayData -k"
echo "sandbox-reset puts the example files back; man -l docs/KorvelDisplayData.1 is the manual;"
echo "exit leaves."
BANNER
  } >"$rc"
  say "opening the sandbox shell"
  status=0
  bash --rcfile "$rc" -i || status=$?
  rm -f "$rc"
  exit "$status"
fi

export PATH=$sandbox/shim:$PATH
# The stand-in manager console works on the files the console reads.
export KORVEL_SANDBOX=$sandbox KORVEL_CUSTOMER_FILE KORVEL_KEY_STORE KORVEL_EXPORT_FOLDER

console=$KORVEL_CONSOLE
output=$(new_file last-output)
trap 'rm -f "$output"' EXIT
run() {
  echo
  echo "\$ KorvelDisplayData $*"
  local status=0
  "$console" "$@" >"$output" 2>&1 || status=$?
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
