#!/usr/bin/env bash
# scripts/fleet.sh as the README shows it: start three workstations, play against them with the
# ansible.cfg it wrote (the README's ad-hoc korvel_info and its playbook), stop them; then
# nothing it started is left running. Root only (run by CI).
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

bash scripts/fleet.sh start 3 >/dev/null
trap 'bash scripts/fleet.sh stop >/dev/null 2>&1 || true' EXIT
config=/var/tmp/korvel-fleet/ansible.cfg
started=$(pgrep -c -f 'korvel-fleet/ws[0-9]/ssh/sshd_config' || true)
check "sshd started" "$started" 3

# The README's ad-hoc command, as written.
adhoc=$(sed -n 's/^    \(ANSIBLE_CONFIG=[^ ]* ansible workstations .*\)$/\1/p' README.md)
check "the README shows the ad-hoc command" "$(wc -l <<<"$adhoc")" 1
status=0
out=$(cd /tmp && eval "$adhoc" 2>&1) || status=$?
check "korvel_info on three workstations" "$(grep -c '| SUCCESS' <<<"$out")" 3
check "korvel_info status" "$status" 0

# The README's playbook, with that configuration.
sed -n '/^    # empty-module.yml/,/^$/p' README.md | sed 's/^    //' >/var/tmp/korvel-fleet/empty-module.yml
status=0
out=$(cd /var/tmp/korvel-fleet && ANSIBLE_CONFIG=$config ansible-playbook empty-module.yml 2>&1) || status=$?
check "the README's playbook" "$status" 0
check "three workstations changed" "$(grep -cE '^ws[0-9] +: ok=1 +changed=1 ' <<<"$out")" 3

bash scripts/fleet.sh stop >/dev/null
trap - EXIT
check "sshd left" "$(pgrep -c -f 'korvel-fleet/ws[0-9]/ssh/sshd_config' || true)" 0
check "kept SSH connections left" "$(pgrep -c -f 'korvel-fleet/cp/' || true)" 0
check "state folder left" "$([[ -e /var/tmp/korvel-fleet ]] && echo there || echo gone)" gone

((failures == 0)) && echo "fleet.sh: started, played as the README shows, stopped, nothing left"
exit $((failures > 0))
