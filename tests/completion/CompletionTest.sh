#!/usr/bin/env bash
# The bash completion, run in a real bash: each row sets COMP_WORDS, COMP_CWORD, COMP_LINE and
# COMP_POINT as bash does for a command line whose cursor ends the last word, calls the
# completion function and compares COMPREPLY, sorted, with the expected words.
#   CompletionTest.sh <completion file> <installed path of the console>
set -u
completion=$1
installed=$2
# shellcheck source=/dev/null
source "$completion"

fixtures=$(mktemp -d)
trap 'rm -rf "$fixtures"' EXIT
mkdir -p "$fixtures/exports/old runs"
touch "$fixtures/exports/a b.xml" "$fixtures/exports/abc.xml" "$fixtures/exports/notes.txt"
cd "$fixtures" || exit 1

failures=0

# row <expected words, blank-separated, sorted> <word> ...: the words of the command line, the
# last one being completed.
row() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _korvel_display_data "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ')
    if [[ $got != "$expected" ]]; then
        echo "FAIL: [$COMP_LINE] gave [$got], expected [$expected]"
        failures=$((failures + 1))
    fi
}

options='-S -c -d -file -r -w'
row "$options" KorvelDisplayData ''
row "$options" KorvelDisplayData -
row "$options" KorvelDisplayData -c ''
row "$options" KorvelDisplayData -file/tmp/x.xml -
row '-file' KorvelDisplayData -f
row '-fileexports/' KorvelDisplayData -fileexp
row '-fileexports/a\ b.xml -fileexports/abc.xml -fileexports/notes.txt -fileexports/old\ runs/' \
    KorvelDisplayData -fileexports/
row '-fileexports/a\ b.xml' KorvelDisplayData '-fileexports/a\ '
row '-fileexports/a\ b.xml' KorvelDisplayData "-fileexports/'a b"
row '-fileexports/old\ runs/' KorvelDisplayData -c -fileexports/o
row '' KorvelDisplayData -fileexports/zzz
# An action ends the scan: nothing after it, and no file names after -d.
row '' KorvelDisplayData -r ''
row '' KorvelDisplayData -r -
row '' KorvelDisplayData -S ''
row '' KorvelDisplayData -w ''
row '' KorvelDisplayData -d ''
row '' KorvelDisplayData -d e
row '' KorvelDisplayData -d 71 ''
row '' KorvelDisplayData -d 71 10 -
row '' KorvelDisplayData -c -d 71 ''
# Nothing is expanded while completing.
# shellcheck disable=SC2016 # the text must reach the completion unexpanded
row '' KorvelDisplayData '-file$(touch expanded)'
[[ -e expanded ]] && { echo "FAIL: a completion ran a command"; failures=$((failures + 1)); }

for command in KorvelDisplayData "$installed"; do
    if [[ $(complete -p "$command" 2>/dev/null) != "complete -F _korvel_display_data $command" ]]; then
        echo "FAIL: no completion registered for $command"
        failures=$((failures + 1))
    fi
done

((failures == 0)) && echo "all completion rows passed"
exit $((failures > 0))
