#!/usr/bin/env bash
# The metrics collector as korvel-metrics.service runs it, against the test variant of the
# console and a textfile folder of the test's own: korvel.prom written whole (a new file made in
# that folder, whatever TMPDIR says, and renamed over the old one or over a link, no temporary
# file left), promtool takes it, the files of /etc/default/korvel-metrics found by path and by
# pattern in both its forms, a pattern's matches counted, a console that hangs ended, nothing
# written and the reason said when the folder is missing. Then the units: the timer's interval
# as the stale alert's bound counts it, and, where systemd-analyze is there, the units verified
# and the service's exposure at most 4.0.
# The manual's cron line, for machines without systemd, runs what the service runs, as often.
#   CollectorTest.sh <collector> <service> <timer> <console> <promtool> <test root> <rules>
#                    <manual>
set -euo pipefail
collector=$1
service=$2
timer=$3
console=$4
promtool=$5
root=$6
rules=$7
manual=$8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  if [[ $2 != "$3" ]]; then
    echo "FAIL: $1: got [$2], expected [$3]"
    failures=$((failures + 1))
  fi
}
# The settings file is the test's own: never the machine's /etc/default/korvel-metrics.
collect() {
  KORVEL_METRICS_SETTINGS=$work/settings KORVEL_METRICS_CONSOLE=$console \
    KORVEL_METRICS_FOLDER=$work/textfile "$collector"
}

# The test variant's own files, the store among them.
mkdir -p "$root/etc/korvel-keys" "$root/etc/korvel-data" "$root/tmp"
printf '<TARN_KORVEL_DATA_KEYS><keys><application><id>71</id><module><id>11</id><softkey>K</softkey></module></application></keys></TARN_KORVEL_DATA_KEYS>\n' \
  >"$root/etc/korvel-keys/keys.xml"
mkdir -p "$work/exports" "$work/textfile"
for name in a b; do
  printf '<keys>\n<key>\n<key_id>%s</key_id>\n<expiration_date>2026-12-31</expiration_date>\n</key>\n' \
    "$name" >"$work/exports/$name.xml"
done

# A reader that holds the old file sees it whole: the new one is renamed over it.
echo "old" >"$work/textfile/korvel.prom"
ln "$work/textfile/korvel.prom" "$work/old-reader"
KORVEL_METRICS_FILES="$work/exports/*.xml $work/missing.xml $work/none-*.xml" collect
prom=$work/textfile/korvel.prom
check "the old file, as its reader holds it" "$(cat "$work/old-reader")" old
check "korvel_module_keys" "$(grep '^korvel_module_keys{' "$prom")" \
  'korvel_module_keys{application="71",module="11"} 1'
check "files reported" "$(grep -c '^korvel_exported_key_file_readable' "$prom")" 3
check "a path is reported though missing" \
  "$(grep -c "^korvel_exported_key_file_readable{file=\"$work/missing.xml\"} 0" "$prom")" 1
check "expiry of both files' keys" "$(grep -c '^korvel_exported_key_expiry_timestamp_seconds' "$prom")" 2
check "files left in the folder" "$(find "$work/textfile" -mindepth 1 -printf '%f %m\n')" "korvel.prom 644"
check "promtool check metrics" "$("$promtool" check metrics <"$prom" 2>&1 && echo clean)" clean
check "what each pattern matched" "$(grep '^korvel_exported_key_pattern_matches' "$prom")" \
  "korvel_exported_key_pattern_matches{pattern=\"$work/exports/*.xml\"} 2
korvel_exported_key_pattern_matches{pattern=\"$work/none-*.xml\"} 0"

# The settings file's two forms: blank-separated as the README writes it, and one path or
# pattern per line, blanks inside kept, a bracket pattern a pattern; a pattern named twice is
# counted once (a series twice would make the file unparsable).
mkdir -p "$work/My Keys"
for name in "keys1.xml" "keys2.xml" "keys 2026.xml" 'odd"\.xml'; do
  cp "$work/exports/a.xml" "$work/My Keys/$name"
done
cat >"$work/settings" <<SETTINGS
# one per line
KORVEL_METRICS_FILES="
  $work/My Keys/keys[12].xml
$work/My Keys/keys 2026.xml

$work/My Keys/keys[12].xml
$work/My Keys/odd*
"
SETTINGS
(unset KORVEL_METRICS_FILES && collect)
check "one per line: files read" "$(grep -c '^korvel_exported_key_file_readable{.*} 1$' "$prom")" 4
check "one per line: patterns" "$(grep '^korvel_exported_key_pattern_matches' "$prom")" \
  "korvel_exported_key_pattern_matches{pattern=\"$work/My Keys/keys[12].xml\"} 2
korvel_exported_key_pattern_matches{pattern=\"$work/My Keys/odd*\"} 1"
check "one per line: promtool" "$("$promtool" check metrics <"$prom" 2>&1 && echo clean)" clean
echo "KORVEL_METRICS_FILES=\"$work/exports/*.xml\"" >"$work/settings"
(unset KORVEL_METRICS_FILES && collect)
check "blank-separated: files read" "$(grep -c '^korvel_exported_key_file_readable{.*} 1$' "$prom")" 2
rm "$work/settings"

# Patterns that differ only in a control byte (a tab, \x01), in a backslash (the text "\x01"), or
# in a byte that is no UTF-8 are labelled as the console labels names: each its own label, as
# promtool reads it; UTF-8 stays as it is.
tab=$'\t' one=$'\x01' latin=$'\xe9' e_acute=$'\u00e9'
KORVEL_METRICS_FILES="
$work/a${tab}*.xml
$work/a${one}*.xml
$work/a\\x01*.xml
$work/a${latin}*.xml
$work/a${e_acute}*.xml
" collect
check "patterns told apart" "$(grep '^korvel_exported_key_pattern_matches' "$prom")" \
  "korvel_exported_key_pattern_matches{pattern=\"$work/a\\\\x09*.xml\"} 0
korvel_exported_key_pattern_matches{pattern=\"$work/a\\\\x01*.xml\"} 0
korvel_exported_key_pattern_matches{pattern=\"$work/a\\\\\\\\x01*.xml\"} 0
korvel_exported_key_pattern_matches{pattern=\"$work/a\\\\xe9*.xml\"} 0
korvel_exported_key_pattern_matches{pattern=\"$work/a${e_acute}*.xml\"} 0"
check "patterns told apart: promtool" "$("$promtool" check metrics <"$prom" 2>&1 && echo clean)" clean

# A link planted at korvel.prom is replaced, never written through: neither the file it names
# nor a folder it names gets anything.
echo "victim" >"$work/victim"
mkdir "$work/victim-folder"
for target in "$work/victim" "$work/victim-folder"; do
  ln -sfn "$target" "$prom"
  KORVEL_METRICS_FILES="" collect
  check "a link to $target: replaced by a file" "$(stat -c %F "$prom")" "regular file"
done
check "the linked file" "$(cat "$work/victim")" victim
check "the linked folder" "$(find "$work/victim-folder" -mindepth 1 | wc -l)" 0

# The new file is made in the textfile folder even with TMPDIR elsewhere, so that the rename
# replaces the old file at once: the console writes into the folder.
cat >"$work/where-console" <<'CONSOLE'
#!/bin/bash
dirname "$(readlink /proc/$$/fd/1)" >"${0%/*}/written-in"
echo "korvel_key_store_readable 1"
CONSOLE
chmod +x "$work/where-console"
mkdir -p "$work/elsewhere"
TMPDIR=$work/elsewhere KORVEL_METRICS_FILES="" KORVEL_METRICS_CONSOLE=$work/where-console \
  KORVEL_METRICS_FOLDER=$work/textfile KORVEL_METRICS_SETTINGS=$work/settings "$collector"
check "TMPDIR elsewhere: written in" "$(cat "$work/written-in")" "$work/textfile"

# A console that hangs is ended, SIGTERM first: the old file stays whole and nothing is left.
cat >"$work/hanging-console" <<'CONSOLE'
#!/bin/bash
trap 'echo TERM >"${0%/*}/hanging-got"; exit 143' TERM
echo "korvel_key_store_readable 1"
sleep 30 &
wait
CONSOLE
chmod +x "$work/hanging-console"
echo "old" >"$prom"
status=0
started=$SECONDS
said=$(KORVEL_METRICS_TIME_LIMIT=1 KORVEL_METRICS_FILES="" KORVEL_METRICS_CONSOLE=$work/hanging-console \
  KORVEL_METRICS_FOLDER=$work/textfile KORVEL_METRICS_SETTINGS=$work/settings "$collector" 2>&1) || status=$?
check "a hanging console: status" "$status" 1
check "a hanging console: said" "$said" \
  "korvel-metrics: $work/hanging-console --metrics did not end within 1 s; korvel.prom left as it was"
check "a hanging console: ended within 5 s" "$(((SECONDS - started) <= 5))" 1
check "a hanging console: SIGTERM first" "$(cat "$work/hanging-got" 2>&1)" TERM
check "a hanging console: the folder" "$(find "$work/textfile" -mindepth 1 -printf '%f\n')" korvel.prom
check "a hanging console: the old file" "$(cat "$prom")" old

# No textfile folder: nothing written, and the reason said.
rm -rf "$work/textfile"
status=0
said=$(collect 2>&1) || status=$?
check "without the folder: status" "$status" 0
check "without the folder: said" "$said" \
  "korvel-metrics: $work/textfile does not exist (is prometheus-node-exporter installed?); nothing written"
check "without the folder: written" "$(find "$work" -name '*.prom*' | wc -l)" 0

# The console fails (output lost): the old file stays and no temporary file is left.
mkdir -p "$work/textfile"
echo "old" >"$prom"
status=0
KORVEL_METRICS_CONSOLE=/bin/false KORVEL_METRICS_FOLDER=$work/textfile "$collector" || status=$?
check "a failing console: status" "$status" 1
check "a failing console: said" "$(KORVEL_METRICS_CONSOLE=/bin/false KORVEL_METRICS_FOLDER=$work/textfile \
  "$collector" 2>&1)" "korvel-metrics: /bin/false --metrics ended with exit code 1; korvel.prom left as it was"
check "a failing console: the folder" "$(find "$work/textfile" -mindepth 1 -printf '%f\n')" korvel.prom
check "a failing console: the old file" "$(cat "$prom")" old

# The stale alert fires after 3 runs of the timer missed, as the timer is shipped; the service's
# time limit leaves the collector's own bound (its console's 60 s and 10 s more to end it) room.
interval=$(sed -n 's/^OnUnitActiveSec=\([0-9]*\)min$/\1/p' "$timer")
bound=$(sed -n 's/.*node_textfile_mtime_seconds.* > \([0-9]*\) \* \([0-9]*\)$/\1 \2/p' "$rules")
check "the stale bound: 3 runs of the timer" "$bound" "3 $((interval * 60))"
service_limit=$(sed -n 's/^TimeoutStartSec=\([0-9]*\)$/\1/p' "$service")
collector_limit=$(sed -n 's/^time_limit=.*KORVEL_METRICS_TIME_LIMIT:-\([0-9]*\)}$/\1/p' "$collector")
check "the service's time limit beyond the collector's" \
  "$((service_limit > collector_limit + 10))" 1
cron=$(grep -E '^\*/[0-9]+ \* \* \* \* ' "$manual")
check "the manual's cron line: every run of the timer, as root, what the service runs" \
  "$(awk '{print $1, $6, $7, NF}' <<<"$cron")" "*/$interval root $(sed -n 's/^ExecStart=//p' "$service") 7"

if command -v systemd-analyze >/dev/null; then
  # A root of the units' own, with systemd's units (the targets they name) beside them. The
  # man page they name is not installed here: --man=no.
  units=$work/units
  mkdir -p "$units/usr/lib/korveldisplaydata" "$units/etc/systemd/system" "$units/lib/systemd"
  cp -r /lib/systemd/system "$units/lib/systemd/"
  cp "$collector" "$units/usr/lib/korveldisplaydata/korvel-metrics"
  cp "$service" "$timer" "$units/etc/systemd/system/"
  check "systemd-analyze verify" \
    "$(systemd-analyze verify --man=no --root="$units" "$units/etc/systemd/system/korvel-metrics.service" \
      "$units/etc/systemd/system/korvel-metrics.timer" 2>&1 && echo clean)" clean
  exposure=$(systemd-analyze security --offline=true --root="$units" \
    "$units/etc/systemd/system/korvel-metrics.service" 2>&1 |
    sed -n 's/^.*Overall exposure level for korvel-metrics.service: \([0-9.]*\) .*$/\1/p')
  check "the service's exposure, at most 4.0" "$(awk -v e="${exposure:-99}" 'BEGIN { print (e <= 4.0) }')" 1
else
  echo "systemd-analyze is not here: the units were not verified"
fi

((failures == 0)) && echo "korvel-metrics: korvel.prom written whole, or nothing and why"
exit $((failures > 0))
