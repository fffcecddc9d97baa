#!/usr/bin/env bash
# The runbooks page that each alert's runbook_url links: every alert of the rules has its entry
# there, under its name (the link's anchor); the page loads nothing from elsewhere; and every
# KorvelDisplayData command a runbook gives is one the console takes (its option in --help).
#   RunbooksTest.sh <runbooks.html> <korvel.rules.yml> <console>
set -euo pipefail
page=$1
rules=$2
console=$3
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

mapfile -t alerts < <(sed -n 's/^ *- alert: \(.*\)$/\1/p' "$rules")
((${#alerts[@]} > 0)) || fail "no alert found in $rules"
for alert in "${alerts[@]}"; do
  grep -q "id=\"$alert\"" "$page" || fail "$alert has no entry in the runbooks page"
  grep -q "runbooks.html{{ end }}#$alert\"" "$rules" || fail "$alert's runbook_url does not link its entry"
done
outside=$(grep -o -E '(href|src)="[^#"][^"]*"' "$page" || true)
[[ -z $outside ]] || fail "the page loads from elsewhere: $outside"

# The commands as the page shows them (its tags stripped), and the options --help lists.
text=$(sed -e 's/<[^>]*>//g' -e 's/&#x2010;/-/g' -e 's/&#x2011;/-/g' "$page")
options=$("$console" --help | grep -E '^  -' | awk '{print $1}' | sed 's/<.*//')
mapfile -t given < <(grep -o -E 'KorvelDisplayData -[a-zA-Z-]+' <<<"$text" | awk '{print $2}' |
  sed 's/^-file.*/-file/' | sort -u)
((${#given[@]} >= 5)) || fail "only ${#given[@]} commands found in the page: ${given[*]}"
for option in "${given[@]}"; do
  grep -qx -- "$option" <<<"$options" || fail "a runbook gives KorvelDisplayData $option, which --help does not list"
done

((failures == 0)) && echo "runbooks: every alert has its entry, every command exists (${given[*]})"
exit $((failures > 0))
