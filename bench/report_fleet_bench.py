#!/usr/bin/python3
# The fleet report's playbook at two fleet sizes: tarn.korvel.fleet_report played on 5, then on
# 50 simulated workstations (tests/fleet/fleet.py, laid out as scripts/fleet.sh lays them out),
# forks 10. Prints, for each, the wall time and the controller's CPU time (ansible-playbook and
# what it waits for) per workstation, then how the cost per workstation grew from the small
# fleet to the big one: flat is at most 1.3x. A printed figure, not a timed test.
#   report_fleet_bench.py <console built with the product's paths> [small] [big]
import datetime
import json
import os
import resource
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fleet"))

import fleet  # noqa: E402

FLAT = 1.3


def controller_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def play_report(count, console):
    """(wall seconds, controller CPU seconds) of one play of the report on `count` workstations."""
    today = datetime.datetime.now(datetime.timezone.utc).date()
    with fleet.Fleet(count, console) as hosts:
        for index, workstation in enumerate(hosts.workstations):
            fleet.lay_out_variety(workstation, console, index, today)
        hosts.start()
        # What it costs, not what it finds: the kinds with a problem would end the play failed.
        command = ["ansible-playbook", "tarn.korvel.fleet_report", "-i", hosts.inventory(), "--forks", "10",
                   "-e", json.dumps({"korvel_exported_files": ["/home/valdro/Desktop/*.xml"],
                                     "korvel_report_fail_on": "never"})]
        env = dict(hosts.environment(), PWD=hosts.base)
        started = (time.monotonic(), controller_seconds())
        played = subprocess.run(command, env=env, cwd=hosts.base, capture_output=True, text=True)
        cost = (time.monotonic() - started[0], controller_seconds() - started[1])
        if played.returncode != 0 or not os.path.exists(os.path.join(hosts.base, "korvel-report", "fleet.html")):
            raise RuntimeError("the report was not written:\n%s\n%s" % (played.stdout[-2000:], played.stderr[-2000:]))
    return cost


def main():
    console = sys.argv[1]
    small = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    big = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    if os.geteuid() != 0 or fleet.missing_tools():
        print("fleet report row: skipped (needs root and %s)" % ", ".join(fleet.missing_tools() or ["root"]))
        return 0
    per_host = {}
    print("fleet report playbook, forks 10, %d cores" % os.cpu_count())
    for count in (small, big):
        wall, cpu = play_report(count, console)
        per_host[count] = cpu / count
        print("  %3d workstations: %6.1f s wall, controller CPU %5.0f ms per workstation"
              % (count, wall, 1000 * cpu / count))
    growth = per_host[big] / per_host[small]
    print("  controller CPU per workstation, %d against %d: %.2fx (flat: at most %.1fx: %s)"
          % (big, small, growth, FLAT, "met" if growth <= FLAT else "MISSED"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
