#!/usr/bin/env bash
# The metrics collector as korvel-metrics.service runs it, against the test variant of the
# console and a textfile folder of the test's own: korvel.prom written whole (a new file renamed
# over the old one, no temporary file left), promtool takes it, the files of
# /etc/default/korvel-metrics found by path and by pattern, nothing written and the reason said
# when the folder is missing. Then the units, where systemd-analyze is there.
#   CollectorTest.sh <collector> <service> <timer> <console> <promtool> <test root>
set -euo pipefail
collector=$1
service=$2
timer=$3
console=$4
promtool=$5
root=$6

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  if [[ $2 != "$3" ]]; then
    echo "FAIL: $1: got [$2], expected [$3]"
    failures=$((failures + 1))
  fi
}
collect() {
  KORVEL_METRICS_CONSOLE=$console KORVEL_METRICS_FOLDER=$work/textfile "$collector"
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
check "korvel_module_keys" "$(grep '^korvel_module_keys' "$prom")" \
  'korvel_module_keys{application="71",module="11"} 1'
check "files reported" "$(grep -c '^korvel_exported_key_file_readable' "$prom")" 3
check "a path is reported though missing" \
  "$(grep -c "^korvel_exported_key_file_readable{file=\"$work/missing.xml\"} 0" "$prom")" 1
check "expiry of both files' keys" "$(grep -c '^korvel_exported_key_expiry_timestamp_seconds' "$prom")" 2
check "files left in the folder" "$(find "$work/textfile" -mindepth 1 -printf '%f %m\n')" "korvel.prom 644"
check "promtool check metrics" "$("$promtool" check metrics <"$prom" 2>&1 && echo clean)" clean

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
check "a failing console: the folder" "$(find "$work/textfile" -mindepth 1 -printf '%f\n')" korvel.prom
check "a failing console: the old file" "$(cat "$prom")" old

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
else
  echo "systemd-analyze is not here: the units were not verified"
fi

((failures == 0)) && echo "korvel-metrics: korvel.prom written whole, or nothing and why"
exit $((failures > 0))
