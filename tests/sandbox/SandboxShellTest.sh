#!/usr/bin/env bash
# The sandbox shell (scripts/sandbox.sh --shell) driven on standard input, as an operator would
# use it: look, delete, look, export, remove the import report, reset, look. Checks the keys -k
# counts for module 11 of application 71 each time, that sandbox-reset empties the sandbox's
# Desktop and puts the import report back, and that the shell left nothing in the home folder
# (no history file) outside build/demo.
#   tests/sandbox/SandboxShellTest.sh       (from anywhere; builds what it needs)
set -euo pipefail
cd "$(dirname "$0")/../.."

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
session=$(
  HOME=$home bash scripts/sandbox.sh --shell 2>/dev/null <<'SESSION'
KorvelDisplayData -k
KorvelDisplayData -d 71 11 2>&1
KorvelDisplayData -k
KorvelDisplayData -w
echo "desktop:$(ls "$KORVEL_EXPORT_FOLDER" | wc -l)"
echo "report:$(KorvelDisplayData -r)"
rm build/demo/sandbox/tmp/reportImportKeys.json
echo "report:$(KorvelDisplayData -r)"
sandbox-reset
echo "desktop:$(ls "$KORVEL_EXPORT_FOLDER" | wc -l)"
echo "report:$(KorvelDisplayData -r)"
KorvelDisplayData -k
exit
SESSION
) || true # the shell ends with its last command's status; the checks below say what matters
echo "$session"

failures=0
check() {
  if [[ $2 != "$3" ]]; then
    echo "FAIL: $1: got [$2], expected [$3]"
    failures=$((failures + 1))
  fi
}
# The keys line of each block of module 11, in the order the three -k printed them.
renderer_keys=$(awk '/^module ID:11$/ { getline; print }' <<<"$session" | paste -sd ' ')
check "keys of module 11 at each look" "$renderer_keys" "keys:2 keys:0 keys:2"
check "deletions carried out" "$(grep -c '^\[manager console\] deleted key' <<<"$session")" 2
check "Desktop before and after sandbox-reset" \
  "$(grep '^desktop:' <<<"$session" | paste -sd ' ')" "desktop:1 desktop:0"
check "import report before, without it, after sandbox-reset" \
  "$(grep '^report:' <<<"$session" | paste -sd '|')" \
  "report:2 out of 3 keys imported.|report:|report:2 out of 3 keys imported."
check "files left in the home folder" "$(find "$home" -mindepth 1 | wc -l)" 0

((failures == 0)) && echo "sandbox shell: look, delete, look, reset, look as expected"
exit $((failures > 0))
