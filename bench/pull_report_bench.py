#!/usr/bin/python3
# The fleet report of pulled results at inventory sizes: for each size, an inventory of that many
# workstations (none of them running: pull mode reaches none), each with a result left and signed
# as leave_result leaves it (one host key for all, known under each workstation's name), then
# tarn.korvel.fleet_report with korvel_pulled_dir, as the README's controller line plays it with
# the fleet settings of examples/fleet/ansible.cfg. Prints the run's wall time and controller CPU,
# the writing task's time (which checks each file's signature) and their ratio: pull mode costs
# its writing, not a task per host. A printed figure, not a timed test.
#   pull_report_bench.py [size ...]   (1000 10000 by default)
import concurrent.futures
import datetime
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..")
SETTINGS = os.path.join(SOURCE, "examples", "fleet", "ansible.cfg")
WRITING = "Write fleet.html, fleet.csv, keys.csv, changes.csv and fleet.json"


def result(name):
    """A korvel_info result of a workstation with one stored key 40 days from its end."""
    return {"changed": False, "state": "OK", "findings": [], "key_store_read": True, "undated_keys": 0,
            "applications": [{"id": 71, "name": "Valdro Studio", "modules": [{"id": 11, "name": "Renderer",
                                                                              "key_count": 1}]}],
            "customer": {"company_name": "Atelier Nord", "last_name": name, "first_name": "Maja",
                         "email": "maja@nord.example", "phone": "+46 8 555 01 00"},
            "import_counts": {"imported": 1, "total": 1}, "import_modified": "2026-12-01T09:30:12Z",
            "bounds": {"warning": 30, "critical": 7},
            "exported_key_dates": [{"file": "/home/valdro/Desktop/export.xml", "key_number": 1, "application": "71",
                                    "module": "11", "computer": "WS", "start_date": "2026-01-15",
                                    "expiration_date": "2027-01-24", "stored": True, "days_left": 40}]}


def lay_out(base, count):
    """The inventory, the signed results and the known hosts of `count` workstations."""
    shared = os.path.join(base, "pulled")
    os.makedirs(shared)
    key = os.path.join(base, "ssh_host_ed25519_key")
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key], check=True)
    names = ["ws%05d" % number for number in range(count)]
    written = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")

    def leave(name):
        path = os.path.join(shared, name + ".json")
        with open(path, "w", encoding="utf-8") as out:
            json.dump({"format": 1, "written": written, "result": result(name)}, out)
        subprocess.run(["ssh-keygen", "-q", "-Y", "sign", "-n", "korvel-result", "-f", key, path], check=True,
                       capture_output=True)

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        list(pool.map(leave, names))
    with open(key + ".pub", encoding="ascii") as public:
        known = " ".join(public.read().split()[:2])
    with open(os.path.join(base, "known_hosts"), "w", encoding="ascii") as out:
        out.write("".join("%s %s\n" % (name, known) for name in names))
    with open(os.path.join(base, "inventory"), "w", encoding="ascii") as out:
        out.write("[workstations]\n" + "".join(name + "\n" for name in names))
    with open(os.path.join(base, "fleet-report.yml"), "w", encoding="utf-8") as out:
        out.write("- import_playbook: tarn.korvel.fleet_report\n")
    return shared


def collection(base):
    """The collection of this tree, installed as ansible-galaxy installs it."""
    built = subprocess.run(["ansible-galaxy", "collection", "build", os.path.join(SOURCE, "ansible"), "--output-path",
                            base], capture_output=True, text=True, check=True)
    subprocess.run(["ansible-galaxy", "collection", "install", "--offline", built.stdout.strip().split()[-1], "-p",
                    os.path.join(base, "collections")], capture_output=True, check=True)
    return os.path.join(base, "collections")


def measure(count):
    base = tempfile.mkdtemp(prefix="korvel-pull-bench-", dir="/var/tmp")
    try:
        shared = lay_out(base, count)
        env = {name: value for name, value in os.environ.items() if not name.startswith("ANSIBLE_")}
        env.update(ANSIBLE_CONFIG=SETTINGS, ANSIBLE_COLLECTIONS_PATH=collection(base), PWD=base,
                   ANSIBLE_CALLBACK_PLUGINS=os.path.join(HERE, "callback_plugins"),
                   ANSIBLE_CALLBACKS_ENABLED="task_times", KORVEL_BENCH_TASK_TIMES=os.path.join(base, "times.json"),
                   ANSIBLE_HOME=os.path.join(base, "ansible-home"), ANSIBLE_LOCAL_TEMP=os.path.join(base, "tmp"))
        command = ["ansible-playbook", "fleet-report.yml", "-i", "inventory", "-e", "korvel_pulled_dir=" + shared,
                   "-e", "korvel_pulled_known_hosts=" + os.path.join(base, "known_hosts")]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        started = time.monotonic()
        played = subprocess.run(command, env=env, cwd=base, capture_output=True, text=True)
        wall = time.monotonic() - started
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if played.returncode != 0:
            raise RuntimeError("the report ended %d:\n%s" % (played.returncode, played.stdout[-3000:]))
        with open(os.path.join(base, "times.json"), encoding="utf-8") as times:
            tasks = json.load(times)
        writing = dict(tasks)[WRITING]
        cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
        print("%6d workstations: the run %6.1f s (controller CPU %6.1f s), writing %6.1f s, the run %.2fx the writing"
              % (count, wall, cpu, writing, wall / writing), flush=True)
        print("        each task: " + "; ".join("%s %.1f s" % (name, seconds) for name, seconds in tasks), flush=True)
    finally:
        shutil.rmtree(base, ignore_errors=True)


def main():
    for count in [int(size) for size in sys.argv[1:]] or [1000, 10000]:
        measure(count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
