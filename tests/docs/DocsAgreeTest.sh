#!/usr/bin/env bash
# The console's --help, the README's Usage and the man page's SYNOPSIS and OPTIONS name the
# same options, and --version, the man page and the newest changelog entry the same version. The
# Ansible collection, versioned on its own, has the version of the newest entry of its changelog.
# Every message the README's Usage examples show, the man page as rendered shows too. No
# sentence of the README or of the man page as rendered ends in two full stops (a message that
# ends in one, followed by the sentence's own).
#   DocsAgreeTest.sh <console> <README.md> <man page> <changelog> <galaxy.yml> <CHANGELOG.md>
set -u
console=$1
readme=$2
man_page=$3
changelog=$4
galaxy=$5
collection_changelog=$6
failures=0

# The options named in the text on standard input, sorted, one line: every word that starts
# with one or two hyphens, cut before anything that is not a letter or a hyphen.
options() {
    grep -o -- '-[-a-zA-Z]*' | grep -v -x -E -- '-+' | LC_ALL=C sort -u | paste -sd ' '
}

help_text=$("$console" --help) || { echo "FAIL: --help did not exit with 0"; exit 1; }
help_options=$(grep -E '^  -' <<<"$help_text" | awk '{print $1}' | options)
[[ -n $help_options ]] || { echo "FAIL: no options found in --help"; failures=$((failures + 1)); }
# The man page's words, its escaped hyphens as hyphens.
man_text=$(sed 's/\\-/-/g' "$man_page")
declare -A named=(
    [--help usage]=$(grep -E '^(Usage:|      ) KorvelDisplayData' <<<"$help_text" | options)
    [README usage]=$(sed -n '/^## Usage/,/^##* [^U]/p' "$readme" |
        grep -E '^    KorvelDisplayData' | options)
    [man SYNOPSIS]=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' <<<"$man_text" | grep -E '^\.[BIR]+ ' |
        options)
    [man OPTIONS]=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' <<<"$man_text" | grep -A1 -x '\.TP' |
        grep -E '^\.BI? ' | awk '{print $2}' | options)
)
for place in "${!named[@]}"; do
    if [[ ${named[$place]} != "$help_options" ]]; then
        echo "FAIL: $place names [${named[$place]}], --help's option lines [$help_options]"
        failures=$((failures + 1))
    fi
done

version=$("$console" --version)
declare -A versions=(
    [man page]=$(grep -m1 '^\.TH' "$man_page" | grep -o '"KorvelDisplayData [^"]*"' | tr -d '"')
    [changelog]="KorvelDisplayData $(head -n1 "$changelog" | sed -n 's/^[^ ]* (\([^)]*\)).*/\1/p')"
)
for place in "${!versions[@]}"; do
    if [[ ${versions[$place]} != "$version" ]]; then
        echo "FAIL: the $place says [${versions[$place]}], --version prints [$version]"
        failures=$((failures + 1))
    fi
done

collection_version=$(sed -n 's/^version: *//p' "$galaxy")
newest_entry=$(sed -n 's/^## \([0-9][0-9.]*\)$/\1/p' "$collection_changelog" | head -n 1)
if [[ -z $collection_version || $collection_version != "$newest_entry" ]]; then
    echo "FAIL: galaxy.yml says [$collection_version], the collection's changelog [$newest_entry]"
    failures=$((failures + 1))
fi

rendered=$(groff -t -man -Tutf8 -P -c -P -b -P -u "$man_page" 2>/dev/null)
[[ -n $rendered ]] || { echo "FAIL: the man page did not render"; failures=$((failures + 1)); }
# The README's examples are the man page's, in short: each line of output that is a sentence
# must stand in the rendered man page as it is.
while IFS= read -r message; do
    if ! grep -qF -- "$message" <<<"$rendered"; then
        echo "FAIL: the README shows [$message], the man page does not"
        failures=$((failures + 1))
    fi
done < <(sed -n '/^## Usage/,/^## [^U]/p' "$readme" | grep -E '^    [A-Z].*\.$' | sed 's/^    //')

doubled='(^|[^.])\.\.([^.]|$)'
for place in README "man page"; do
    if [[ $place == README ]]; then text=$(<"$readme"); else text=$rendered; fi
    if grep -nE -- "$doubled" <<<"$text"; then
        echo "FAIL: the $place has a sentence that ends in two full stops (above)"
        failures=$((failures + 1))
    fi
done

((failures == 0)) && echo "options: $help_options; version: $version"
exit $((failures > 0))
