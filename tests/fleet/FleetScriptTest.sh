#!/usr/bin/env bash
# scripts/fleet.sh as the README shows it: start three workstations, play against them with the
# ansible.cfg it wrote (the README's ad-hoc korvel_info and its playbook), stop them; then
# nothing it started is left running. A second start over the running fleet is refused and
# leaves it alone. The fleet lies in a folder of the test's own (KORVEL_FLEET_STATE), and every
# process it looks for is found by that folder: a fleet someone else runs on the machine is
# never touched. Root only (run by CI).
#   tests/fleet/FleetScriptTest.sh       (from anywhere)
set -euo pipefail
cd "$(dirname "$0")/../.."

failures=0
check() {
  if [[ $2 != "$3" ]]; then
    echo "FAIL: $1: got [$2], expected [$3]"
    failures=$((failures + 1))
  fi
}

# Without root it says so and starts nothing.
status=0
message=$(setpriv --reuid=nobody --regid=nogroup --clear-groups bash scripts/fleet.sh start 2>&1) || status=$?
check "without root: status" "$status" 1
check "without root: says so" "$(grep -c 'needs root' <<<"$message")" 1

status=0
message=$(bash scripts/fleet.sh 2>&1) || status=$?
check "the usage" "$status: $message" \
  "2: usage: [KORVEL_FLEET_STATE=folder] bash scripts/fleet.sh start [count] | stop"

# A count it cannot start is refused before anything is built or started, saying the largest.
for count in 0 1001 x -1 ""; do
  status=0
  message=$(bash scripts/fleet.sh start "$count" 2>&1) || status=$?
  check "count [$count]: status" "$status" 1
  check "count [$count]: says why" "$message" \
    "fleet: the count of workstations is a whole number from 1 to 1000, not '$count'"
done

# The counts on the range's edges pass the check that fleet.sh makes first (the check alone: 1,000
# workstations are not started here).
for count in 1 2 999 1000; do
  status=0
  message=$(/usr/bin/python3 tests/fleet/fleet.py check-count "$count" 2>&1) || status=$?
  check "count [$count] accepted" "$status: $message" "0: "
done

state=$(mktemp -d /var/tmp/korvel-fleet-test.XXXXXX)
rmdir "$state"
export KORVEL_FLEET_STATE=$state
started=$(bash scripts/fleet.sh start 3)
trap 'bash scripts/fleet.sh stop >/dev/null 2>&1 || true; rm -rf "$state"' EXIT
stop_line=$(sed -n 's/^Stop them: //p' <<<"$started")
check "the stop line names the fleet's folder" "$stop_line" \
  "KORVEL_FLEET_STATE=$state bash scripts/fleet.sh stop"
config=$state/ansible.cfg
sshd_pids() { pgrep -f "$state/ws[0-9]/ssh/sshd_config" | sort | tr '\n' ' '; }
running=$(sshd_pids)
check "sshd started" "$(wc -w <<<"$running")" 3

# A second start over the running fleet: refused, and the fleet is as it was.
status=0
message=$(bash scripts/fleet.sh start 2 2>&1) || status=$?
check "a start over a running fleet: status" "$status" 1
check "a start over a running fleet: says so" "$(grep -c 'a fleet is running' <<<"$message")" 1
check "a start over a running fleet: the same sshd" "$(sshd_pids)" "$running"

# The README's ad-hoc command, as written, with the test's own folder for the fleet's.
adhoc=$(sed -n 's/^    \(ANSIBLE_CONFIG=[^ ]* ansible workstations .*\)$/\1/p' README.md)
adhoc=${adhoc//\/var\/tmp\/korvel-fleet/$state}
check "the README shows the ad-hoc command" "$(wc -l <<<"$adhoc")" 1
status=0
out=$(cd /tmp && eval "$adhoc" 2>&1) || status=$?
check "korvel_info on three workstations" "$(grep -c '| SUCCESS' <<<"$out")" 3
check "korvel_info status" "$status" 0

# The README's playbook, with that configuration.
sed -n '/^    # empty-module.yml/,/^$/p' README.md | sed 's/^    //' >"$state/empty-module.yml"
status=0
out=$(cd "$state" && ANSIBLE_CONFIG=$config ansible-playbook empty-module.yml 2>&1) || status=$?
check "the README's playbook" "$status" 0
check "three workstations changed" "$(grep -cE '^ws[0-9] +: ok=1 +changed=1 ' <<<"$out")" 3

# The stop line as the start printed it, without the variable set here.
stopped=$(unset KORVEL_FLEET_STATE && eval "$stop_line")
trap - EXIT
check "the stop says nothing is left" "$(tail -n 1 <<<"$stopped")" \
  "fleet: no process left: 3 sshd and their namespaces checked by process id"
# By the process ids the start had: none of them is an sshd any more.
for pid in $running; do
  check "sshd $pid left" "$(tr '\0' ' ' 2>/dev/null </proc/"$pid"/cmdline | grep -c "$state" || true)" 0
done
check "sshd left" "$(pgrep -c -f "$state/ws[0-9]/ssh/sshd_config" || true)" 0
check "kept SSH connections left" "$(pgrep -c -f "$state/cp/" || true)" 0
check "state folder left" "$([[ -e $state ]] && echo there || echo gone)" gone

((failures == 0)) && echo "fleet.sh: started, played as the README shows, stopped, nothing left"
exit $((failures > 0))
