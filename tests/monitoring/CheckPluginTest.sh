#!/usr/bin/env bash
# The plugin check_korvel with a stand-in for sudo: the console's line and status passed on as
# they are, and each way the check cannot run (sudo's refusals, no console, no answer within -t,
# a signal, a timeout that is no number) UNKNOWN (3) with one line, never sudo's status.
#   CheckPluginTest.sh <check_korvel>
set -euo pipefail
plugin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The stand-in does what STANDIN_DOES says, and records its arguments.
cat >"$work/sudo" <<'STANDIN'
#!/bin/bash
printf '%s\n' "$*" >"$STANDIN_ARGS"
eval "$STANDIN_DOES"
STANDIN
chmod +x "$work/sudo"
export KORVEL_CHECK_SUDO=$work/sudo KORVEL_CHECK_CONSOLE=/opt/x/KorvelDisplayData STANDIN_ARGS=$work/args

failures=0
row() {
  local does=$1 expected_status=$2 expected=$3
  shift 3
  local out status
  out=$(STANDIN_DOES=$does "$plugin" "$@") && status=0 || status=$?
  if [[ "$status: $out" != "$expected_status: $expected" ]]; then
    printf 'FAIL: %s (%s):\n  got      [%s]\n  expected [%s]\n' "$does" "$*" "$status: $out" \
      "$expected_status: $expected"
    failures=$((failures + 1))
  fi
}

for status in 0 1 2 3; do
  row "printf 'KORVEL STATE - words | days_left=3;31:;8:;;\nfurther\n'; exit $status" "$status" \
    "KORVEL STATE - words | days_left=3;31:;8:;;
further"
done
row "echo 'sudo: a password is required' >&2; exit 1" 3 \
  "KORVEL UNKNOWN - sudo may not run /opt/x/KorvelDisplayData --check for $(id -un): install the sudoers file of /usr/share/korveldisplaydata/monitoring-plugins as /etc/sudoers.d/korvel-check (sudo said: sudo: a password is required)"
row "echo 'sudo: /opt/x/KorvelDisplayData: command not found' >&2; exit 1" 3 \
  "KORVEL UNKNOWN - /opt/x/KorvelDisplayData is not there: install the package korveldisplaydata (said: sudo: /opt/x/KorvelDisplayData: command not found)"
# With no -t, a console that hangs and ignores SIGTERM is ended, and said, within check_nrpe's
# own default of 10 seconds.
# Measured in microseconds: $SECONDS counts whole seconds from a start that may be a moment
# before the next one, and so says 10 for 9.1.
started=${EPOCHREALTIME/./}
row "trap '' TERM; exec sleep 30" 3 "KORVEL UNKNOWN - no answer within 7 s (-t); the check was ended"
took=$(((${EPOCHREALTIME/./} - started) / 1000))
if ((took >= 10000)); then
  echo "FAIL: a hung console with the default timeout took $took ms, check_nrpe's 10 s or more"
  failures=$((failures + 1))
fi
# A line of the console that holds "status=" passes through with the console's own status.
row "echo 'KORVEL CRITICAL - key 1 of /d/status=3.xml expired | days_left=0;;'; exit 2" 2 \
  "KORVEL CRITICAL - key 1 of /d/status=3.xml expired | days_left=0;;"
row "exec sleep 30" 3 "KORVEL UNKNOWN - no answer within 1 s (-t); the check was ended" -t 1
row "exec sleep 30" 3 "KORVEL UNKNOWN - no answer within 1 s (-t); the check was ended" --timeout=1
row "kill -SEGV \$\$" 3 "KORVEL UNKNOWN - the check was ended by signal 11: Segmentation fault"
# A console killed at once, well within -t, is said to be ended by its signal, not to have
# given no answer in time.
row "kill -KILL \$\$" 3 "KORVEL UNKNOWN - the check was ended by signal 9: Killed" -t 5
row "exit 1" 3 "KORVEL UNKNOWN - the check could not run: no output (exit status 1)"
row "exit 0" 3 "KORVEL UNKNOWN - the timeout 'x' is not a whole number of seconds from 1" -t x
row "exit 0" 3 "KORVEL UNKNOWN - the timeout '0' is not a whole number of seconds from 1" --timeout=0

# A console that writes far past what the plugin keeps (64 KiB): its first line and
# performance data and its status pass intact, the rest is cut after a whole line and said,
# and the plugin's shell never holds more than it keeps.
first_line="KORVEL CRITICAL - key 1 of /d/k.xml (V, M) expired 1 day ago (expiration date 2026-12-13) | days_left=0;31:;8:;; keys=2;;;0;"
long="printf '%s\n' '$first_line'; yes 'key 2 of /d/k.xml has no known expiry' | head -c 100000000; exit 2"
out=$(STANDIN_DOES=$long /usr/bin/time -f '%M' -o "$work/peak" "$plugin") && status=0 || status=$?
last=$(printf '%s\n' "$out" | tail -n 1)
if [[ $status != 2 || $(printf '%s\n' "$out" | head -n 1) != "$first_line" ||
  $last != "(the check's output was cut after 65536 bytes)" || ${#out} -gt 66000 ]]; then
  printf 'FAIL: 100 MB of output: status %s, %d bytes, first [%s], last [%s]\n' "$status" "${#out}" \
    "$(printf '%s\n' "$out" | head -n 1)" "$last"
  failures=$((failures + 1))
fi
if (($(tail -n 1 "$work/peak") > 20000)); then
  echo "FAIL: 100 MB of output: the plugin's peak memory was $(tail -n 1 "$work/peak") KiB"
  failures=$((failures + 1))
fi

# -h, --help, -V and --version: the plugin's own words, UNKNOWN's status as the standard plugins
# give them, and no sudo run.
for option in -h --help -V --version; do
  rm -f "$work/args"
  out=$(STANDIN_DOES="echo KORVEL OK - ran" "$plugin" "$option") && status=0 || status=$?
  case $option in
    -h | --help) expected="Usage: check_korvel [-t SECONDS] [-w DAYS] [-c DAYS]" ;;
    *) expected="check_korvel (KorvelDisplayData " ;;
  esac
  if [[ $status != 3 || $out != *"$expected"* || -e $work/args ]]; then
    printf 'FAIL: %s: status %s, sudo run: %s, said [%s]\n' "$option" "$status" \
      "$([[ -e $work/args ]] && echo yes || echo no)" "$out"
    failures=$((failures + 1))
  fi
done
# -w and -c as the standard plugins take them reach the console as --warning and --critical.
for form in "-w 20 -c 5" "--warning=20 --critical=5" "-c 5 -w 20"; do
  # shellcheck disable=SC2086 # the options' words
  STANDIN_DOES="echo KORVEL OK - fine" "$plugin" $form /d/k.xml >/dev/null
  case $form in
    "-c 5 -w 20") expected="-n /opt/x/KorvelDisplayData --check --critical=5 --warning=20 /d/k.xml" ;;
    *) expected="-n /opt/x/KorvelDisplayData --check --warning=20 --critical=5 /d/k.xml" ;;
  esac
  if [[ $(cat "$work/args") != "$expected" ]]; then
    echo "FAIL: $form: sudo was given $(cat "$work/args")"
    failures=$((failures + 1))
  fi
done
row "echo KORVEL OK - fine" 3 \
  "KORVEL UNKNOWN - -w 2x is not a number of days from 0 to 999999999; Usage: check_korvel [-t SECONDS] [-w DAYS] [-c DAYS] [--] [exported key file or pattern ...]" \
  -w 2x
# The plugin's manual is lint-clean.
if ! lint=$(mandoc -T lint "$(dirname "$0")/../../monitoring/plugins/check_korvel.1" 2>&1) || [[ -n $lint ]]; then
  echo "FAIL: check_korvel.1: $lint"
  failures=$((failures + 1))
fi

# What the console is given: sudo -n, the console, --check and the arguments as they came.
row "echo KORVEL OK - fine" 0 "KORVEL OK - fine" -t 5 --warning= --critical=3 -- '/a b/*.xml' c.xml
if [[ $(cat "$work/args") != "-n /opt/x/KorvelDisplayData --check --warning= --critical=3 -- /a b/*.xml c.xml" ]]; then
  echo "FAIL: the arguments sudo was given: $(cat "$work/args")"
  failures=$((failures + 1))
fi

# The shipped Nagios command as Nagios expands it (its macros put in, then run by /bin/sh): a
# service's $ARG1$ 30 and $ARG2$ 7 reach the console as --warning=30 --critical=7, each bound
# its own, and the files after "--".
definitions=$(dirname "$0")/../../monitoring/plugins
command_line=$(awk '/command_name[[:space:]]+check_korvel$/ { found = 1 } found && /command_line/ { sub(/^[[:space:]]*command_line[[:space:]]+/, ""); print; exit }' \
  "$definitions/korvel.cfg")
command_line=${command_line//\$ARG1\$/30}
command_line=${command_line//\$ARG2\$/7}
command_line=${command_line//\$ARG3\$/\/d\/k.xml}
command_line=${command_line//\/usr\/lib\/nagios\/plugins\/check_korvel/$plugin}
STANDIN_DOES="echo KORVEL OK - fine" sh -c "$command_line" >/dev/null || true
if [[ $(cat "$work/args") != "-n /opt/x/KorvelDisplayData --check --warning=30 --critical=7 -- /d/k.xml" ]]; then
  echo "FAIL: the Nagios command, \$ARG1\$=30 \$ARG2\$=7: sudo was given $(cat "$work/args")"
  failures=$((failures + 1))
fi
# The Icinga 2 CheckCommand: each option takes the variable of its own name, and it sets no
# bound of its own: unset, the console's settings hold them.
for option in warning critical; do
  value=$(awk -v option="\"--$option\"" '$1 == option { found = 1 } found && /value =/ { print $3; exit }' "$definitions/korvel.conf")
  if [[ $value != "\"\$korvel_$option\$\"" ]]; then
    echo "FAIL: the Icinga 2 CheckCommand's --$option takes $value"
    failures=$((failures + 1))
  fi
done
if grep -q 'vars.korvel_warning\|vars.korvel_critical\|vars.korvel_files' "$definitions/korvel.conf"; then
  echo "FAIL: the Icinga 2 CheckCommand sets bounds or files of its own, not the console's settings"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "check_korvel: every row passed"
