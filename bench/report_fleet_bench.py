#!/usr/bin/python3
# The collection's plays at fleet sizes, on simulated workstations (tests/fleet/fleet.py, laid
# out as scripts/fleet.sh lays them out), with the controller's settings the README recommends
# for a fleet (examples/fleet/ansible.cfg: forks, pipelining, kept SSH connections, the free
# strategy). For each size and strategy it plays tarn.korvel.fleet_report twice, the second run
# reading the first's state, then the korvel_keys check-mode play twice, and prints for each play the wall
# time, the controller's CPU per workstation (ansible-playbook, its workers and the SSH clients,
# kept connections included), the controller's peak memory (the same processes, their
# proportional set sizes summed, sampled each second) and, for the report, the time of its writing task; then
# the page's load and sort time in headless Chromium, and a table of the first runs: for each
# play and strategy, the controller's CPU per workstation against the first strategy's and how it
# grew from the smallest size to the largest (the target: at most 1.2x). After
# each size it checks, by the process ids the fleet started, that no process is left.
# A printed figure, not a timed test. Needs root.
#   report_fleet_bench.py <console built with the product's paths> [size ...]   (5 50 by default)
#     [--runs N] [--keys-only] [--strategies free,linear,mitogen_free,mitogen_linear] [--cold]
#   each play N times (2); the korvel_keys play alone; each play with each strategy instead of
#   the settings' own (Mitogen's from Debian's ansible-mitogen), then a table of the first runs
#   side by side; no SSH connection kept from one play to the next
import argparse
import datetime
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fleet"))

import fleet  # noqa: E402

FLAT = 1.2
SETTINGS = os.path.join(HERE, "..", "examples", "fleet", "ansible.cfg")
TICKS = os.sysconf("SC_CLK_TCK")
KEYS_CHECK = """- name: See which keys of module 11 would go, changing nothing
  hosts: workstations
  gather_facts: false
  become: true
  tasks:
    - name: Module 11 of application 71
      tarn.korvel.korvel_keys:
        application: 71
        module: 11
      check_mode: true
      ignore_errors: true  # the workstation whose key store cannot be read fails
"""


def proportional_bytes(pid):
    """The process's proportional set size: its resident memory, each page shared with others
    counted in part, so that a play's forked workers are not counted over and over."""
    try:
        with open("/proc/%d/smaps_rollup" % pid, encoding="utf-8") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def process_table():
    """pid -> (parent pid, CPU seconds, command line) of every process."""
    table = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid, encoding="utf-8", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                command = cmdline.read()
        except OSError:
            continue
        table[int(pid)] = (int(fields[1]), (int(fields[11]) + int(fields[12])) / TICKS, command)
    return table


class ControllerSampler(threading.Thread):
    """Each second: the memory of a play's process tree and of its kept SSH connections
    (which leave the tree as they go to the background), as proportional set sizes summed, at
    its peak; and the CPU time of
    those kept connections, which the play's own CPU time (its children's) does not hold."""

    def __init__(self, root_pid, control_dir):
        super().__init__(daemon=True)
        self.root = root_pid
        self.marker = control_dir.encode()
        self.peak = 0
        self.kept_cpu = {}
        self.done = threading.Event()

    def sample(self):
        table = process_table()
        children = {}
        for pid, (parent, _, _) in table.items():
            children.setdefault(parent, []).append(pid)
        tree, waiting = set(), [self.root]
        while waiting:
            pid = waiting.pop()
            if pid in table and pid not in tree:
                tree.add(pid)
                waiting.extend(children.get(pid, []))
        kept = {pid for pid, row in table.items() if self.marker in row[2] and pid not in tree}
        for pid in kept:
            self.kept_cpu[pid] = table[pid][1]
        self.peak = max(self.peak, sum(proportional_bytes(pid) for pid in tree | kept))

    def run(self):
        while not self.done.wait(1.0):
            self.sample()

    def finish(self):
        self.done.set()
        self.join()
        self.sample()
        return self.peak, sum(self.kept_cpu.values())


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def environment(hosts):
    """The README's fleet settings, as a simulated fleet takes them, and the timer callback."""
    return dict(hosts.environment_of(SETTINGS), ANSIBLE_CALLBACK_PLUGINS=os.path.join(HERE, "callback_plugins"),
                ANSIBLE_CALLBACKS_ENABLED="task_times",
                KORVEL_BENCH_TASK_TIMES=os.path.join(hosts.base, "task-times.json"))


def play(hosts, arguments, name, strategy=None, cold=False):
    """One ansible-playbook run, with `strategy` instead of the settings' own when given, and
    with no SSH connection kept from an earlier play when `cold`: (wall seconds, controller CPU
    seconds, peak bytes, task times)."""
    if cold:
        end_kept_connections(hosts)
    env = environment(hosts)
    if strategy:
        env["ANSIBLE_STRATEGY"] = strategy
    command = ["ansible-playbook", "-i", hosts.inventory()] + arguments
    log_path = os.path.join(hosts.base, name + ".log")
    cpu_before, wall_before = children_cpu(), time.monotonic()
    with open(log_path, "w", encoding="utf-8") as log:
        started = subprocess.Popen(command, env=env, cwd=hosts.base, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT)
        sampler = ControllerSampler(started.pid, env["ANSIBLE_SSH_CONTROL_PATH_DIR"])
        sampler.start()
        status = started.wait()
    wall = time.monotonic() - wall_before
    peak, kept_cpu = sampler.finish()
    cpu = children_cpu() - cpu_before + kept_cpu
    if status != 0:
        with open(log_path, encoding="utf-8", errors="replace") as log:
            raise RuntimeError("%s ended %d:\n%s" % (name, status, log.read()[-3000:]))
    with open(env["KORVEL_BENCH_TASK_TIMES"], encoding="utf-8") as times:
        return wall, cpu, peak, dict(json.load(times))


def end_kept_connections(hosts):
    control = os.path.join(hosts.base, "cp")
    for name in os.listdir(control) if os.path.isdir(control) else []:
        subprocess.run(["ssh", "-o", "ControlPath=" + os.path.join(control, name), "-O", "exit", "_"],
                       stdin=subprocess.DEVNULL, capture_output=True)


def measure(count, console, report=True, strategies=(None,), runs=2, cold=False, chromium_runs=3):
    """Lays out and starts `count` workstations, plays on them with each of `strategies` (None:
    the settings' own), stops them; returns the first run of each play with each strategy,
    {(play, strategy): (controller CPU seconds a workstation, wall seconds, peak bytes)}."""
    today = datetime.datetime.now(datetime.timezone.utc).date()
    first = {}
    kept_page = None
    hosts = fleet.Fleet(count, console)
    with hosts:
        started = time.monotonic()
        hosts.lay_out_varieties(today)
        hosts.start()
        print("%d workstations: laid out and started in %.0f s" % (count, time.monotonic() - started), flush=True)
        with open(os.path.join(hosts.base, "fleet-report.yml"), "w", encoding="utf-8") as out:
            out.write("- import_playbook: tarn.korvel.fleet_report\n")
        with open(os.path.join(hosts.base, "keys-check.yml"), "w", encoding="utf-8") as out:
            out.write(KEYS_CHECK)
        for strategy in strategies:
            label = strategy or "the settings' own"
            # Each strategy's first run writes a report of its own: it finds no state.
            report_arguments = ["fleet-report.yml", "-e", json.dumps({
                "korvel_exported_files": ["/home/valdro/Desktop/*.xml"], "korvel_report_fail_on": "never",
                "korvel_report_dir": "korvel-report-%s" % (strategy or "settings")})]
            for run in range(1, runs + 1) if report else ():
                wall, cpu, peak, tasks = play(hosts, report_arguments, "report-%s-%d" % (label, run), strategy, cold)
                first.setdefault(("fleet report", strategy), (cpu / count, wall, peak))
                print("  fleet report, %s, run %d: %7.1f s wall, controller CPU %4.0f ms a workstation, peak %5.0f MiB,"
                      " writing the report %5.1f s" % (label, run, wall, 1000 * cpu / count, peak / 2**20,
                                                       tasks["Write fleet.html, fleet.csv, keys.csv, changes.csv and "
                                                             "fleet.json"]), flush=True)
            if report and kept_page is None:
                kept_page = "/var/tmp/korvel-bench-fleet-%d.html" % count
                shutil.copy(os.path.join(hosts.base, "korvel-report-%s" % (strategy or "settings"), "fleet.html"),
                            kept_page)
            for run in range(1, runs + 1):
                wall, cpu, peak, _ = play(hosts, ["keys-check.yml"], "keys-%s-%d" % (label, run), strategy, cold)
                first.setdefault(("korvel_keys check mode", strategy), (cpu / count, wall, peak))
                print("  korvel_keys check mode, %s, run %d: %7.1f s wall, controller CPU %4.0f ms a workstation, "
                      "peak %5.0f MiB" % (label, run, wall, 1000 * cpu / count, peak / 2**20), flush=True)
        end_kept_connections(hosts)
    left = fleet.leftovers(hosts.workstations)
    print("  stopped: %s" % ("no process left (%d sshd and their namespaces, by process id)" % count if not left
                             else "LEFT RUNNING: " + " ".join(map(str, left))), flush=True)
    if kept_page:
        page_in_chromium(kept_page, chromium_runs)
    return first


def table(per_size, strategies):
    """The first runs side by side: for each play and strategy, at each size, the controller's CPU
    a workstation, the wall time and the peak memory; the ratio of its CPU to the first
    strategy's at the largest size, and its growth from the smallest size to the largest."""
    sizes = sorted(per_size)
    small, big = sizes[0], sizes[-1]
    base = strategies[0]
    print("\n| play | strategy | " + " | ".join("%d: ms CPU/ws, wall s, peak MiB" % size for size in sizes)
          + " | against %s at %d | growth %d to %d |" % (base or "the settings' own", big, small, big))
    print("|" + "---|" * (4 + len(sizes)))
    for name in ("fleet report", "korvel_keys check mode"):
        for strategy in strategies:
            if (name, strategy) not in per_size[big]:
                continue
            cells = ["%.0f, %.1f, %.0f" % (1000 * cpu, wall, peak / 2**20)
                     for cpu, wall, peak in (per_size[size][(name, strategy)] for size in sizes)]
            ratio = per_size[big][(name, strategy)][0] / per_size[big][(name, base)][0]
            growth = per_size[big][(name, strategy)][0] / per_size[small][(name, strategy)][0]
            print("| %s | %s | %s | %.2fx | %.2fx%s |" % (name, strategy or "the settings' own", " | ".join(cells), ratio,
                                                        growth, "" if growth <= FLAT else " (target %.1fx MISSED)" % FLAT))


def page_in_chromium(page, runs):
    try:
        import report_bench  # noqa: E402  (beside this file; needs python3-selenium)

        load, sort = report_bench.chromium_times(page, runs)
        print("  the page (%.1f MB) in Chromium: %.2f s to DOMContentLoaded, %.2f s for one sort (medians of %d)"
              % (os.path.getsize(page) / 1e6, load, sort, runs), flush=True)
    except ImportError as missing:
        print("  the page in Chromium: skipped (%s)" % missing)
    os.remove(page)


def main():
    arguments = argparse.ArgumentParser(description="The collection's plays at fleet sizes.")
    arguments.add_argument("console", help="the console, built with the product's paths")
    arguments.add_argument("sizes", nargs="*", type=int, default=[5, 50])
    arguments.add_argument("--keys-only", action="store_true", help="play the korvel_keys play alone")
    arguments.add_argument("--runs", type=int, default=2, help="how many times each play is played (2)")
    arguments.add_argument("--strategies", default="",
                           help="each play with each of these strategies (comma-separated: free,linear,"
                           "mitogen_free,mitogen_linear) instead of the settings' own; the first is the one the "
                           "table compares against")
    arguments.add_argument("--cold", action="store_true",
                           help="end the SSH connections kept from one play before the next, as a daily run finds them")
    options = arguments.parse_args()
    # Stopped with SIGTERM, it still stops the workstations it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    if os.geteuid() != 0 or fleet.missing_tools():
        print("fleet plays: skipped (needs root and %s)" % ", ".join(fleet.missing_tools() or ["root"]))
        return 0
    print("the collection's plays, settings %s, %d cores" % (os.path.relpath(SETTINGS), os.cpu_count()), flush=True)
    strategies = [strategy for strategy in options.strategies.split(",") if strategy] or [None]
    per_size = {count: measure(count, options.console, not options.keys_only, strategies, options.runs, options.cold)
                for count in options.sizes}
    table(per_size, strategies)
    return 0


if __name__ == "__main__":
    sys.exit(main())
