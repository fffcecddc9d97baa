#!/usr/bin/python3
# The fleet row: korvel_info against the bare command it wraps, on simulated workstations
# reached over SSH (tests/fleet/fleet.py). Plays korvel_info, then ansible.builtin.command
# running -k, then the console's own work side by side, as one task each: the one --json run
# korvel_info makes, and the four runs it made before (-k, -c, -r, --metrics); on the same hosts,
# in turn, and prints the medians of the wall times, their ratios and the cost per host: wall
# time, the controller's CPU time (ansible-playbook and the processes it waits for) and the whole
# machine's (both sides share this machine's cores). A printed figure, not a timed test.
#   fleet_bench.py <console built with the product's paths> [hosts] [forks] [runs]
import os
import resource
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fleet"))

import fleet  # noqa: E402

PLAYS = {
    "korvel_info": "    - tarn.korvel.korvel_info:\n",
    "command -k": "    - ansible.builtin.command: /opt/tarn/tarn-korvel/bin/KorvelDisplayData -k\n"
    "      changed_when: false\n",
    "one run: --json": "    - ansible.builtin.command: /opt/tarn/tarn-korvel/bin/KorvelDisplayData --json "
    "/home/valdro/Desktop/export.xml\n      changed_when: false\n",
    "four runs: -k, -c, -r, --metrics": "    - ansible.builtin.shell: for action in -k -c -r; do "
    "/opt/tarn/tarn-korvel/bin/KorvelDisplayData $action; done; "
    "/opt/tarn/tarn-korvel/bin/KorvelDisplayData --metrics /home/valdro/Desktop/export.xml\n"
    "      changed_when: false\n",
}


def busy_seconds():
    """CPU time the whole machine has spent busy, from /proc/stat."""
    with open("/proc/stat", encoding="ascii") as stat:
        fields = [int(v) for v in stat.readline().split()[1:]]
    idle = fields[3] + fields[4]
    return (sum(fields[:8]) - idle) / os.sysconf("SC_CLK_TCK")


def controller_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    console = sys.argv[1]
    hosts, forks, runs = (int(a) for a in (sys.argv[2:] + ["20", "10", "3"][len(sys.argv) - 2 :])[:3])
    if os.geteuid() != 0 or fleet.missing_tools():
        print("fleet row: skipped (needs root and %s)" % ", ".join(fleet.missing_tools() or ["root"]))
        return 0
    store = fleet.key_store(
        [(71, "Valdro Studio", [(10, "Designer", ["7F3A"]), (11, "Renderer", ["K%02d" % i for i in range(20)])])]
    )
    walls = dict((name, []) for name in PLAYS)
    controller = dict((name, []) for name in PLAYS)
    machine = dict((name, []) for name in PLAYS)
    with fleet.Fleet(hosts, console) as workstations:
        workstations.lay_out(lambda workstation: store)
        exported = fleet.exported_key_file([("K%02d" % i, 71, 11, "2027-06-30") for i in range(20)])
        for workstation in workstations.workstations:
            workstation.write("/home/valdro/Desktop/export.xml", exported)
        workstations.start()
        workstations.play(PLAYS["command -k"], forks=forks)  # warms the disk caches of both sides
        for _ in range(runs):
            for name, tasks in PLAYS.items():
                started = (time.monotonic(), controller_seconds(), busy_seconds())
                report, status = workstations.play(tasks, forks=forks)
                walls[name].append(time.monotonic() - started[0])
                controller[name].append(controller_seconds() - started[1])
                machine[name].append(busy_seconds() - started[2])
                failed = [h for h, c in report["stats"].items() if c["failures"] or c["unreachable"]]
                if status != 0 or failed:
                    raise RuntimeError("%s failed on %s" % (name, failed))
    print("fleet: %d hosts over SSH, forks %d, medians of %d plays, %d cores" % (hosts, forks, runs, os.cpu_count()))
    print("| play | wall | wall per host | controller CPU per host | machine CPU per host |")
    print("|---|---|---|---|---|")
    for name in PLAYS:
        wall = statistics.median(walls[name])
        print(
            "| %s | %.2f s | %.0f ms | %.0f ms | %.0f ms |"
            % (
                name,
                wall,
                wall / hosts * 1000,
                statistics.median(controller[name]) / hosts * 1000,
                statistics.median(machine[name]) / hosts * 1000,
            )
        )
    ratio = statistics.median(walls["korvel_info"]) / statistics.median(walls["command -k"])
    print("korvel_info / command -k: %.2fx (target at most 1.3x)" % ratio)
    machine_json = statistics.median(machine["one run: --json"])
    machine_four = statistics.median(machine["four runs: -k, -c, -r, --metrics"])
    print("one --json run / the four runs it replaces: wall %.2fx, machine CPU %.2fx"
          % (statistics.median(walls["one run: --json"]) / statistics.median(walls["four runs: -k, -c, -r, --metrics"]),
             machine_json / machine_four))
    return 0


if __name__ == "__main__":
    sys.exit(main())
