#!/usr/bin/python3
# The fleet report with no workstation reached, as the README's "A large fleet" shows it: a
# Git repository holds the README's korvel-pull.yml; on three simulated workstations the README's
# ansible-pull line, run as root inside each (its own files, its own root's home), leaves the
# workstation's result in a folder the controller reads too; a fourth leaves none. Then every
# workstation's sshd is stopped, and the README's controller line writes the report from those
# results alone: each workstation's state as the console judged it there, last reached when it
# wrote, the fourth unreachable saying why, and the play failed for the expired key and the
# workstation with no result, as the report's default fails; in check mode the same, with
# nothing written.
#   PullTest.py <console with the product's paths>
# Exits 77 (skipped) where it cannot run: not root, or a program missing.
import datetime
import json
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fleet  # noqa: E402
from fleet import check, verdict  # noqa: E402

SKIPPED = 77
README = os.path.join(fleet.SOURCE, "README.md")
SETTINGS = os.path.join(fleet.SOURCE, "examples", "fleet", "ansible.cfg")


def readme_lines():
    """The README's pull example: the repository's playbook, the workstation's line and the
    controller's line, as written."""
    with open(README, encoding="utf-8") as readme:
        text = readme.read()
    playbook = re.search(r"^    # korvel-pull\.yml.*\n    (- import_playbook: .*)$", text, re.M).group(1)
    pull = re.search(r"^    (ansible-pull -U .*)$", text, re.M).group(1)
    report = re.search(r"^    (ansible-playbook fleet-report\.yml .*korvel_pulled_dir.*)$", text, re.M).group(1)
    return playbook, pull, report


def main():
    if os.geteuid() != 0 or fleet.missing_tools() or not shutil.which("git") or not shutil.which("nsenter"):
        print("skipped: needs root, git, nsenter and %s" % ", ".join(fleet.missing_tools() or ["nothing else"]))
        return SKIPPED
    console = os.path.abspath(sys.argv[1])
    playbook, pull_line, report_line = readme_lines()
    today = datetime.datetime.now(datetime.timezone.utc).date()
    with fleet.Fleet(4, console) as hosts:
        hosts.lay_out_varieties(today)
        hosts.start()
        repository, share = os.path.join(hosts.base, "korvel-pull"), os.path.join(hosts.base, "pulled")
        os.makedirs(repository)
        os.makedirs(share, mode=0o750)
        with open(os.path.join(repository, "korvel-pull.yml"), "w", encoding="utf-8") as out:
            out.write(playbook + "\n")
        git = ["git", "-C", repository, "-c", "user.name=korvel", "-c", "user.email=korvel@example.invalid"]
        for step in (["init", "-q"], ["add", "korvel-pull.yml"], ["commit", "-q", "-m", "pull"]):
            subprocess.run(git + step, check=True, capture_output=True)
        pull_line = pull_line.replace("https://git.example/korvel-pull.git", "file://" + repository)
        pull_line = pull_line.replace("/srv/korvel-pulled", share)
        check("the README's pull line names the share", share in pull_line, True)
        # Each workstation plays by itself, inside its own namespace, with the collection installed.
        for workstation in hosts.workstations[:3]:
            line = "%s -e korvel_workstation=%s -e %s" % (
                pull_line, workstation.name,
                shlex.quote(json.dumps({"korvel_exported_files": ["/home/valdro/Desktop/*.xml"]})))
            env = {"PATH": os.environ["PATH"], "HOME": "/root", "LANG": "C.UTF-8",
                   "ANSIBLE_COLLECTIONS_PATH": os.path.join(hosts.base, "collections"),
                   "ANSIBLE_LOCAL_TEMP": "/tmp/.ansible-local", "ANSIBLE_NOCOLOR": "1"}
            pulled = subprocess.run(["nsenter", "--mount=/proc/%d/ns/mnt" % workstation.pid, "--", "sh", "-c", line],
                                    env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
            check("%s: ansible-pull's status" % workstation.name, pulled.returncode, 0)
            if pulled.returncode != 0:
                print(pulled.stdout[-1500:], pulled.stderr[-1500:])
            left = os.path.join(share, workstation.name + ".json")
            check("%s: its result is left, for owner and group" % workstation.name,
                  stat.S_IMODE(os.stat(left).st_mode) if os.path.exists(left) else None, 0o640)
        # Nothing is reached from here on: every sshd is stopped.
        check("nothing left running", fleet.stop_all(hosts.workstations), [])
        with open(os.path.join(hosts.base, "fleet-report.yml"), "w", encoding="utf-8") as out:
            out.write("- import_playbook: tarn.korvel.fleet_report\n")
        report_line = report_line.replace(" inventory ", " %s " % hosts.inventory()).replace("/srv/korvel-pulled", share)
        # With the controller's settings the README recommends for a fleet, each a setting Ansible knows.
        env = hosts.environment_of(SETTINGS)
        dump = subprocess.run(["ansible-config", "dump", "--only-changed", "-t", "all"], env=env, capture_output=True,
                              text=True).stdout.splitlines()
        for setting in ("DEFAULT_FORKS(%s) = 20", "DEFAULT_STRATEGY(%s) = free", "DEFAULT_TIMEOUT(%s) = 10",
                        "pipelining(%s) = True", "ssh_args(%s) = -o ControlMaster=auto -o ControlPersist=120s"):
            check("the fleet settings: " + setting % "", setting % SETTINGS in dump, True)
        # In check mode first: the same verdict, and nothing written.
        checked = subprocess.run(["sh", "-c", report_line + " --check"], env=env, cwd=hosts.base, capture_output=True,
                                 text=True, stdin=subprocess.DEVNULL)
        check("check mode: the play fails for ws3 and ws4, saying the report would be written",
              (checked.returncode, re.search(r"ws3: CRITICAL - .*ws4: unreachable.*would be", checked.stdout,
                                             re.S) is not None), (2, True))
        check("check mode: nothing written", os.path.exists(os.path.join(hosts.base, "korvel-report")), False)
        played = subprocess.run(["sh", "-c", report_line], env=env, cwd=hosts.base, capture_output=True, text=True,
                                stdin=subprocess.DEVNULL)
        check("the report's play fails for ws3 and ws4", played.returncode, 2)
        check("the failure names ws3 and ws4, a line each",
              re.search(r"ws3: CRITICAL - .*ws4: unreachable", played.stdout, re.S) is not None, True)
        with open(os.path.join(hosts.base, "korvel-report", "fleet.json"), encoding="utf-8") as document:
            rows = {row["name"]: row for row in json.load(document)["workstations"]}
        check("states", {name: row["state"] for name, row in rows.items()},
              {"ws1": "OK", "ws2": "WARNING", "ws3": "CRITICAL", "ws4": "unreachable"})
        check("ws2's days left, as its console counted them", rows["ws2"]["days_left"], 10)
        with open(os.path.join(share, "ws1.json"), encoding="utf-8") as left:
            check("ws1 last reached when it wrote", rows["ws1"]["last_reached"], json.load(left)["written"])
        check("ws4 says why", "ws4.json is missing" in (rows["ws4"]["message"] or ""), True)
    return verdict("the report from the results the workstations left, reaching none of them")


if __name__ == "__main__":
    sys.exit(main())
