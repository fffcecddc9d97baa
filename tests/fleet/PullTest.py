#!/usr/bin/python3
# The fleet report with no workstation reached, as the README's "A large fleet" shows it: a
# Git repository holds the README's korvel-pull.yml; on three simulated workstations the README's
# ansible-pull line, run as root inside each (its own files, its own root's home), leaves the
# workstation's result, signed with its SSH host key, in a folder the controller reads too; a
# fourth leaves none. Then every workstation's sshd is stopped, and the README's controller line,
# run as the report's user (nobody here, whose group the README's line names), writes the report
# from those results alone, checked against that user's known hosts (hashed, each workstation by
# its address and port): each workstation's state as the console judged it there, last reached
# when it wrote, the fourth unreachable saying why, and the play failed for the expired key and
# the workstation with no result, as the report's default fails; in check mode the same, with
# nothing written. Then the share is tampered with: ws1's file copied to ws2's name, ws3's edited
# after it was signed, and an unsigned file for ws4; each of those is not reached, saying why,
# and ws1 is taken.
#   PullTest.py <console with the product's paths>
# Exits 77 (skipped) where it cannot run: not root, or a program missing.
import datetime
import grp
import json
import os
import pwd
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
NOBODY, NOGROUP = pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid


def readme_lines():
    """The README's pull example: the repository's playbook, the workstation's line (its
    continued lines joined) and the controller's line, as written."""
    with open(README, encoding="utf-8") as readme:
        text = readme.read()
    playbook = re.search(r"^    # korvel-pull\.yml.*\n    (- import_playbook: .*)$", text, re.M).group(1)
    pull = re.search(r"^    (ansible-pull -U (?:.*\\\n)*.*)$", text, re.M).group(1)
    report = re.search(r"^    (ansible-playbook fleet-report\.yml .*korvel_pulled_dir.*)$", text, re.M).group(1)
    return playbook, re.sub(r"\s*\\\n\s*", " ", pull), report


def signers_loop():
    """ansible/README.md's lines that make an allowed signers file, continued lines joined."""
    with open(os.path.join(fleet.SOURCE, "ansible", "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    return re.sub(r"\\\n\s*", "", re.search(r"^    (while read -r name address.*\\\n.*)$", text, re.M).group(1))


def as_report_user(home):
    """The command prefix that runs as the report's user: nobody, in its group alone."""
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "HOME=" + home]


def known_hosts(hosts, home):
    """The report user's known hosts, as reaching each workstation once leaves them: each
    workstation's key under [127.0.0.1]:port, hashed as Debian's ssh hashes them."""
    ssh = os.path.join(home, ".ssh")
    os.makedirs(ssh, mode=0o700)
    path = os.path.join(ssh, "known_hosts")
    with open(path, "w", encoding="ascii") as out:
        for workstation in hosts.workstations:
            with open(os.path.join(workstation.dir, "ssh", "ssh_host_ed25519_key.pub"), encoding="ascii") as key:
                out.write("[127.0.0.1]:%d %s\n" % (workstation.port, " ".join(key.read().split()[:2])))
    subprocess.run(["ssh-keygen", "-q", "-H", "-f", path], check=True, capture_output=True)
    os.unlink(path + ".old")
    for folder, _, files in os.walk(home):
        for name in [folder] + [os.path.join(folder, name) for name in files]:
            os.chown(name, NOBODY, NOGROUP)


def report_rows(home):
    with open(os.path.join(home, "korvel-report", "fleet.json"), encoding="utf-8") as document:
        return {row["name"]: row for row in json.load(document)["workstations"]}


def tamper(share):
    """What one who may write the share could do: ws1's signed file under ws2's name, ws3's
    edited after it was signed, and a file for ws4 signed by no one."""
    for suffix in (".json", ".json.sig"):
        shutil.copy(os.path.join(share, "ws1" + suffix), os.path.join(share, "ws2" + suffix))
    with open(os.path.join(share, "ws3.json"), encoding="utf-8") as left:
        text = left.read()
    with open(os.path.join(share, "ws3.json"), "w", encoding="utf-8") as left:
        left.write(text.replace('"state": "CRITICAL"', '"state": "OK"', 1))
    check("ws3's file is edited", '"state": "CRITICAL"' in text, True)
    shutil.copy(os.path.join(share, "ws1.json"), os.path.join(share, "ws4.json"))
    for name in os.listdir(share):
        os.chown(os.path.join(share, name), 0, NOGROUP)
        os.chmod(os.path.join(share, name), 0o640)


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
        # The share: the report's group may read it; the fleet's folder only passed through.
        os.chmod(hosts.base, 0o711)
        os.makedirs(share, mode=0o750)
        os.chown(share, 0, NOGROUP)
        with open(os.path.join(repository, "korvel-pull.yml"), "w", encoding="utf-8") as out:
            out.write(playbook + "\n")
        git = ["git", "-C", repository, "-c", "user.name=korvel", "-c", "user.email=korvel@example.invalid"]
        for step in (["init", "-q"], ["add", "korvel-pull.yml"], ["commit", "-q", "-m", "pull"]):
            subprocess.run(git + step, check=True, capture_output=True)
        pull_line = pull_line.replace("https://git.example/korvel-pull.git", "file://" + repository)
        pull_line = pull_line.replace("/srv/korvel-pulled", share)
        check("the README's pull line names the share", share in pull_line, True)
        check("the README's pull line names the report user's group", "korvel_pulled_group=korvel-report" in pull_line,
              True)
        pull_line = pull_line.replace("korvel_pulled_group=korvel-report", "korvel_pulled_group=nogroup")
        # Each workstation plays by itself, inside its own namespace, with the collection installed,
        # signing with its own host key.
        for workstation in hosts.workstations[:3]:
            line = "%s -e korvel_workstation=%s -e korvel_pulled_host_key=%s -e %s" % (
                pull_line, workstation.name, os.path.join(workstation.dir, "ssh", "ssh_host_ed25519_key"),
                shlex.quote(json.dumps({"korvel_exported_files": ["/home/valdro/Desktop/*.xml"]})))
            env = {"PATH": os.environ["PATH"], "HOME": "/root", "LANG": "C.UTF-8",
                   "ANSIBLE_COLLECTIONS_PATH": os.path.join(hosts.base, "collections"),
                   "ANSIBLE_LOCAL_TEMP": "/tmp/.ansible-local", "ANSIBLE_NOCOLOR": "1"}
            pulled = subprocess.run(["nsenter", "--mount=/proc/%d/ns/mnt" % workstation.pid, "--", "sh", "-c", line],
                                    env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
            check("%s: ansible-pull's status" % workstation.name, pulled.returncode, 0)
            if pulled.returncode != 0:
                print(pulled.stdout[-1500:], pulled.stderr[-1500:])
            for left in (os.path.join(share, workstation.name + ".json"),
                         os.path.join(share, workstation.name + ".json.sig")):
                mode = os.stat(left) if os.path.exists(left) else None
                check("%s: left, for owner and the report's group" % os.path.basename(left),
                      (stat.S_IMODE(mode.st_mode), mode.st_gid) if mode else None, (0o640, NOGROUP))
        check("no file left in the share but the results and their signatures", sorted(os.listdir(share)),
              sorted("ws%d.json%s" % (n, suffix) for n in (1, 2, 3) for suffix in ("", ".sig")))
        # Nothing is reached from here on: every sshd is stopped.
        check("nothing left running", fleet.stop_all(hosts.workstations), [])
        home = os.path.join(hosts.base, "report-user")
        os.makedirs(home)
        with open(os.path.join(home, "fleet-report.yml"), "w", encoding="utf-8") as out:
            out.write("- import_playbook: tarn.korvel.fleet_report\n")
        known_hosts(hosts, home)
        report_line = report_line.replace(" inventory ", " %s " % hosts.inventory()).replace("/srv/korvel-pulled", share)
        # With the controller's settings the README recommends for a fleet, each a setting Ansible knows.
        env = hosts.environment_of(SETTINGS)
        dump = subprocess.run(["ansible-config", "dump", "--only-changed", "-t", "all"], env=env, capture_output=True,
                              text=True).stdout.splitlines()
        for setting in ("DEFAULT_FORKS(%s) = 20", "DEFAULT_STRATEGY(%s) = free", "DEFAULT_TIMEOUT(%s) = 10",
                        "pipelining(%s) = True", "ssh_args(%s) = -o ControlMaster=auto -o ControlPersist=120s"):
            check("the fleet settings: " + setting % "", setting % SETTINGS in dump, True)
        env.update(PWD=home, ANSIBLE_HOME=os.path.join(home, ".ansible"),
                   ANSIBLE_LOCAL_TEMP=os.path.join(home, ".ansible", "tmp"))

        def report(*extra):
            return subprocess.run(as_report_user(home) + ["sh", "-c", " ".join((report_line,) + extra)], env=env,
                                  cwd=home, capture_output=True, text=True, stdin=subprocess.DEVNULL)

        # In check mode first: the same verdict, and nothing written.
        checked = report("--check")
        check("check mode: the play fails for ws3 and ws4, saying the report would be written",
              (checked.returncode, re.search(r"ws3: CRITICAL - .*ws4: unreachable.*would be", checked.stdout,
                                             re.S) is not None), (2, True))
        check("check mode: nothing written", os.path.exists(os.path.join(home, "korvel-report")), False)
        played = report()
        check("the report's play fails for ws3 and ws4", played.returncode, 2)
        check("the failure names ws3 and ws4, a line each, ws4 saying why",
              re.search(r"ws3: CRITICAL - .*ws4: unreachable.*ws4\.json is missing", played.stdout, re.S) is not None,
              True)
        if played.returncode != 2:
            print(played.stdout[-3000:], played.stderr[-1500:])
        rows = report_rows(home)
        check("states", {name: row["state"] for name, row in rows.items()},
              {"ws1": "OK", "ws2": "WARNING", "ws3": "CRITICAL", "ws4": "unreachable"})
        check("ws2's days left, as its console counted them", rows["ws2"]["days_left"], 10)
        with open(os.path.join(share, "ws1.json"), encoding="utf-8") as left:
            check("ws1 last reached when it wrote", rows["ws1"]["last_reached"], json.load(left)["written"])
        check("ws4 says why", "ws4.json is missing" in (rows["ws4"]["message"] or ""), True)
        check("the report is the report user's", os.stat(os.path.join(home, "korvel-report", "fleet.json")).st_uid,
              NOBODY)
        # The allowed signers made once, as ansible/README.md makes them, take the known hosts' place.
        with open(os.path.join(home, "workstations"), "w", encoding="ascii") as out:
            out.write("".join("%s [127.0.0.1]:%d\n" % (w.name, w.port) for w in hosts.workstations))
        made = subprocess.run(as_report_user(home) + ["sh", "-c", signers_loop()], cwd=home, capture_output=True,
                              text=True)
        check("the allowed signers made as ansible/README.md says", (made.returncode, made.stderr), (0, ""))
        with open(os.path.join(home, "allowed_signers"), encoding="ascii") as allowed:
            check("the allowed signers: a line a workstation",
                  sorted(line.split()[0] for line in allowed.read().splitlines()), ["ws1", "ws2", "ws3", "ws4"])
        played = report("-e korvel_pulled_signers=%s/allowed_signers" % home, "-e korvel_report_fail_on=never")
        check("with the allowed signers: states", (played.returncode, {n: r["state"] for n, r in report_rows(home).items()}),
              (0, {"ws1": "OK", "ws2": "WARNING", "ws3": "CRITICAL", "ws4": "unreachable"}))
        # Whoever may write the share speaks for no other workstation.
        tamper(share)
        played = report("-e korvel_report_fail_on=never")
        check("tampered: the report is written", played.returncode, 0)
        rows = report_rows(home)
        check("tampered: states", {name: row["state"] for name, row in rows.items()},
              {"ws1": "OK", "ws2": "unreachable", "ws3": "unreachable", "ws4": "unreachable"})
        for name, words in (("ws2", "ws2.json is not taken: it is not signed by ws2's host key"),
                            ("ws3", "ws3.json is not taken: it is not signed by ws3's host key"),
                            ("ws4", "ws4.json is not signed: %s/ws4.json.sig is missing" % share)):
            check("tampered: %s says why" % name, words in (rows[name]["message"] or ""), True)
            if words not in (rows[name]["message"] or ""):
                print(rows[name]["message"])
    return verdict("the report from the results the workstations left, reaching none of them")


if __name__ == "__main__":
    sys.exit(main())
