#!/usr/bin/env bash
# Simulated workstations to try the Ansible collection on, without real ones: each is an sshd on
# 127.0.0.1 in a mount namespace of its own, with its own product files, the console built here
# (with the product's paths) and a stand-in manager console that carries out each command.
#   bash scripts/fleet.sh start [count]   starts ws1..ws<count> (by default 8: every kind of
#                                         workstation once; 1,000 at most), each with its own
#                                         problem (README: "Try the collection without
#                                         workstations"), writes an
#                                         inventory and an ansible.cfg in /var/tmp/korvel-fleet,
#                                         and says how to play against them
#   bash scripts/fleet.sh stop            stops them by process id and ends Ansible's kept SSH
#                                         connections to them; nothing is left running
#   KORVEL_FLEET_STATE                    the fleet's folder instead of /var/tmp/korvel-fleet
#                                         (outside /home, /tmp and /opt/tarn), so that two
#                                         fleets may run side by side
# Needs root: it mounts each workstation's folders.
set -euo pipefail
cd "$(dirname "$0")/.."
# Outside /home, /tmp and /opt/tarn, which each workstation replaces with its own.
state=${KORVEL_FLEET_STATE:-/var/tmp/korvel-fleet}

if [[ $(id -u) -ne 0 ]]; then
  echo "fleet.sh: needs root, to mount each workstation's own folders (sudo bash $0 ${*:-start})" >&2
  exit 1
fi
case ${1:-} in
  start)
    count=${2-8}
    /usr/bin/python3 tests/fleet/fleet.py check-count "$count"
    if [[ -e $state ]]; then
      echo "fleet.sh: a fleet is running (or $state is left over): bash $0 stop first" >&2
      exit 1
    fi
    scripts/build-console.sh fleet
    echo "fleet: starting $count workstations" >&2
    /usr/bin/python3 tests/fleet/fleet.py start "$count" build/release/KorvelDisplayData "$state"
    ;;
  stop)
    if [[ ! -e $state/fleet.json ]]; then
      echo "fleet.sh: no fleet is running ($state/fleet.json is missing)" >&2
      exit 1
    fi
    /usr/bin/python3 tests/fleet/fleet.py stop "$state"
    ;;
  *)
    echo "usage: [KORVEL_FLEET_STATE=folder] bash $0 start [count] | stop" >&2
    exit 2
    ;;
esac
