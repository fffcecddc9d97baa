#!/usr/bin/env bash
# The bash completion, run in a real bash: each row sets COMP_WORDS, COMP_CWORD, COMP_LINE and
# COMP_POINT as bash does for a command line whose cursor ends the last word, calls the
# completion function and compares COMPREPLY, sorted, with the expected words.
#   CompletionTest.sh <completion file> <installed path of the console> <test variant of the
#                     console> <its key store>
# The test variant's fixed key store is planted for the rows of -d numbers, and removed after.
set -u
completion=$1
installed=$2
console=$3
key_store=$4
# shellcheck source=/dev/null
source "$completion"

fixtures=$(mktemp -d)
trap 'rm -rf "$fixtures" "$key_store"' EXIT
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
    # Offering nothing leaves COMPREPLY empty, so that the word typed stays as it is.
    if [[ -z $expected ]] && ((${#COMPREPLY[@]} != 0)); then
        echo "FAIL: [$COMP_LINE] left ${#COMPREPLY[@]} words in COMPREPLY, expected none"
        failures=$((failures + 1))
    fi
}

options='--check --help --json --metrics --version -S -c -d -file -k -r -w'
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
# The console does not expand "~": the home folder is written out in what is offered.
home_typed=$(printf '%q' "$fixtures")
# shellcheck disable=SC2088 # the tilde is what the user typed, for the completion to expand
{
    HOME=$fixtures row "-file$home_typed/exports/" KorvelDisplayData '-file~/exp'
    HOME=$fixtures/ row "-file$home_typed/exports/" KorvelDisplayData '-file~/exp'
    HOME=$fixtures row "-file$home_typed/exports/" KorvelDisplayData '-file~'
    row '' KorvelDisplayData '-file~nobody-such/'
    # ~user is another user's home, never a folder "user" in the operator's own.
    mkdir -p "$fixtures/home/user" && touch "$fixtures/home/user/secret.xml"
    HOME=$fixtures/home row '' KorvelDisplayData '-file~user/'
}
# An action ends the scan: nothing after it, and no file names after -d.
row '--check --help --json --metrics --version' KorvelDisplayData --
# After --metrics, file names, as many as wanted; no option.
row 'exports/' KorvelDisplayData --metrics exp
row 'exports/a\ b.xml exports/abc.xml' KorvelDisplayData --metrics exports/x.xml exports/a
row '' KorvelDisplayData --metrics -
row 'exports/a\ b.xml exports/abc.xml' KorvelDisplayData --json exports/a
row '-- --critical= --warning=' KorvelDisplayData --json -
row 'exports/abc.xml' KorvelDisplayData --json --warning=60 -- exports/ab
# After --check, its bounds and file names; after "--", file names only.
row '-- --critical= --warning=' KorvelDisplayData --check --warning=30 '--'
row '--warning=' KorvelDisplayData --check --w
row 'exports/abc.xml' KorvelDisplayData --check --critical=3 exports/ab
row '' KorvelDisplayData --check -- --
row 'exports/' KorvelDisplayData --check -- exp
row '' KorvelDisplayData -r ''
row '' KorvelDisplayData -r -
row '' KorvelDisplayData -S ''
row '' KorvelDisplayData -w ''
row '' KorvelDisplayData -k ''
row '' KorvelDisplayData --help -
row '' KorvelDisplayData --version ''

# The numbers after -d come from what the console being completed shows with -k: the test
# variant (its path holds a blank, typed quoted), on a planted store.
mkdir -p "$(dirname "$key_store")"
cat >"$key_store" <<'STORE'
<TARN_KORVEL_DATA_KEYS><keys>
<application><id>71</id><name>Studio</name>
  <module><id>10</id><softkey>A</softkey></module>
  <module><id>11</id><name>Renderer&#10;Application ID:99&#10;module ID:98</name></module>
  <module><id>12</id></module>
  <module><id>13</id><softkey>E</softkey><softkey>F</softkey></module>
</application>
<application><id>300</id><module><id>1</id><softkey>B</softkey></module></application>
<application><id>7</id><module><id>5</id><softkey>C</softkey></module></application>
<application><id>255</id><module><id>255</id><softkey>D</softkey></module></application>
</keys></TARN_KORVEL_DATA_KEYS>
STORE
typed=$(printf '%q' "$console")
row '255 7 71' "$typed" -d '' # a name holding line ends and other numbers offers none of them
row '' "$typed" -d 9
row '' "$typed" -d 1 # a prefix of the number, not a part of it
row '255' "$typed" -d 2
row '255' "$typed" -d 255 '' # the last number of each kind
row '' "$typed" -d 99 ''
row '7 71' "$typed" -c -d 7
row '71' "$typed" -d 71
# Only the modules -d can delete from: 11, which -k shows with keys:0, is not offered.
row '10 13' "$typed" -d 71 ''
row '' "$typed" -d 71 9
row '' "$typed" -d 71 11
row '13' "$typed" -d 71 13
row '10 13' "$typed" -d "'71'" ''
row '5' "$typed" -delete 7 ''
row '' "$typed" -d 44 '' # 300 is listed as 44 but never found under it
row '' "$typed" -d 72 ''
row '' "$typed" -d 71 10 ''
row '' "$typed" -d 71 10 -
row '' "$typed" -k -d ''
row '' "$typed" -d e
row '' "$typed" "-file$fixtures/x" -r -d ''
# A console that cannot read its store, or is not there, offers nothing.
printf 'broken' >"$key_store"
row '' "$typed" -d ''
rm -f "$key_store"
row '' "$typed" -d ''
row '' KorvelDisplayData -d ''
row '' "$fixtures/no such console" -d ''

# A console that fails offers nothing, whatever it printed; only numbers are ever offered.
cat >"$fixtures/failing" <<'SCRIPT'
#!/bin/sh
echo 'Application ID:71'
exit 1
SCRIPT
cat >"$fixtures/hostile" <<'SCRIPT'
#!/bin/sh
echo 'Application ID:$(touch expanded)'
echo 'Application ID:`touch expanded`'
echo 'Application ID:*'
echo 'Application ID:12'
SCRIPT
cat >"$fixtures/forged" <<'SCRIPT'
#!/bin/sh
echo 'Application ID:12;x'
echo 'Application ID: 13'
echo 'Application ID:+14'
SCRIPT
# A console that ignores SIGTERM, and whose child inherits that, is killed a second later.
cat >"$fixtures/stubborn" <<'SCRIPT'
#!/bin/sh
trap '' TERM
echo 'Application ID:71'
sleep 60
SCRIPT
# A console that hangs, itself or through a child holding its output open, is given 5 seconds.
cat >"$fixtures/hanging" <<'SCRIPT'
#!/bin/sh
echo 'Application ID:71'
sleep 60 &
sleep 60
SCRIPT
chmod +x "$fixtures/failing" "$fixtures/hostile" "$fixtures/hanging" "$fixtures/forged" \
    "$fixtures/stubborn"
row '' "$fixtures/failing" -d ''
row '12' "$fixtures/hostile" -d ''
row '' "$fixtures/forged" -d ''
for console_script in hanging stubborn; do
    started=$SECONDS
    row '' "$fixtures/$console_script" -d ''
    if ((SECONDS - started > 7)); then
        echo "FAIL: the $console_script console held the completion $((SECONDS - started)) s"
        failures=$((failures + 1))
    fi
done
# Nothing the user typed is expanded or run while completing.
# shellcheck disable=SC2016 # the texts must reach the completion unexpanded
{
    row '' KorvelDisplayData '-file$(touch expanded)'
    row '' '$(touch expanded)' -d ''
    row '' '`touch expanded`' -d ''
    row '' "$typed" -d '$(touch expanded)' ''
}
[[ -e expanded ]] && { echo "FAIL: a completion ran a command"; failures=$((failures + 1)); }

for command in KorvelDisplayData "$installed"; do
    if [[ $(complete -p "$command" 2>/dev/null) != "complete -F _korvel_display_data $command" ]]; then
        echo "FAIL: no completion registered for $command"
        failures=$((failures + 1))
    fi
done

((failures == 0)) && echo "all completion rows passed"
exit $((failures > 0))
