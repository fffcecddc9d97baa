#!/usr/bin/python3
# The renewal round, played on four simulated workstations: ws1 with nothing running out, ws2
# with a key 10 days from its end, ws3 with one expired, ws4 with one 5 days from its end and its
# customer details missing. Each workstation's stand-in manager console writes a request file of
# its own (its name and the moment, then the details). In check mode nothing is written on the
# controller or the workstations and the play names ws4 with the console's words; the round then
# brings ws2's and ws3's files to the controller byte for byte, none of ws1 and ws4, writes the
# manifest and fails naming ws4; a second round the same day makes new files beside the first's;
# a workstation picked by hand gets its file whatever its days left. The README's lines and
# ansible/README.md's are played as written (the picked workstation's name made one of here).
#   RenewalTest.py <console with the product's paths>
# Exits 77 (skipped) where it cannot run: not root, or a program missing.
import csv
import datetime
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fleet  # noqa: E402
from fleet import check, verdict  # noqa: E402

SKIPPED = 77
MISSING_EMAIL = "email is not filled in, please run option 1 before generating the request file."


def readme_lines():
    """The README's renewal example: the line that makes renewal.yml and the one that plays it."""
    with open(os.path.join(fleet.SOURCE, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    own = re.search(r"^    (echo '- import_playbook: tarn\.korvel\.renewal' >renewal\.yml)$", text, re.M).group(1)
    play = re.search(r"^    (ansible-playbook renewal\.yml [^#\n]*?)\s*(#.*)?$", text, re.M).group(1)
    return own, shlex.split(play)


def collection_readme_play():
    """ansible/README.md's renewal line, with its own bound and a workstation picked by hand."""
    with open(os.path.join(fleet.SOURCE, "ansible", "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    return shlex.split(re.search(r"^    (ansible-playbook renewal\.yml .*korvel_renewal_hosts=.*)$", text, re.M).group(1))


def desktop(workstation):
    """The request files on the workstation's desktop: {name: bytes}."""
    folder = workstation.path("/home/valdro/Desktop")
    found = {}
    for name in sorted(os.listdir(folder)):
        if name.startswith("KorvelRequest"):
            with open(os.path.join(folder, name), "rb") as request:
                found[name] = request.read()
    return found


def rounds(base):
    folder = os.path.join(base, "korvel-renewal")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def gathered(base, round_name):
    """{workstation: {file: bytes}} of one round's folder."""
    folder = os.path.join(base, "korvel-renewal", round_name)
    found = {}
    for name in sorted(os.listdir(folder)):
        if os.path.isdir(os.path.join(folder, name)):
            found[name] = {}
            for file_name in os.listdir(os.path.join(folder, name)):
                with open(os.path.join(folder, name, file_name), "rb") as request:
                    found[name][file_name] = request.read()
    return found


def manifest_rows(base, round_name):
    with open(os.path.join(base, "korvel-renewal", round_name, "manifest.csv"), encoding="utf-8", newline="") as out:
        return list(csv.DictReader(out))


def main():
    if os.geteuid() != 0 or fleet.missing_tools():
        print("skipped: needs root and %s" % ", ".join(fleet.missing_tools() or ["nothing else"]))
        return SKIPPED
    console = os.path.abspath(sys.argv[1])
    today = datetime.datetime.now(datetime.timezone.utc).date()
    with fleet.Fleet(4, console) as hosts:
        hosts.lay_out_varieties(today)
        ws1, ws2, ws3, ws4 = hosts.workstations
        # ws4's details miss an e-mail address; its renderer key now runs out in 5 days.
        ws4.write("/home/valdro/Desktop/export.xml", fleet.exported_key_file(
            [(key_id, 71, module, (today + datetime.timedelta(days=4 if key_id.startswith("0C19") else 200)).isoformat())
             for key_id, module in fleet.EXAMPLE_KEYS]))
        hosts.start()
        # The README's lines, as written: its playbook, then its play in check mode, then without.
        own, command = readme_lines()
        subprocess.run(["sh", "-c", own], cwd=hosts.base, check=True)
        check("the README's play names the inventory, then --check", command[3:], ["inventory", "--check"])
        command[command.index("inventory")] = hosts.inventory()
        env = hosts.environment()
        env.pop("ANSIBLE_STDOUT_CALLBACK")
        env["PWD"] = hosts.base

        def play(*extra):
            return subprocess.run([word for word in command if word != "--check"] + list(extra), env=env,
                                  cwd=hosts.base, capture_output=True, text=True)

        # Check mode: -c and the key data read, nothing written anywhere; ws4 named.
        before = {w.name: desktop(w) for w in hosts.workstations}
        checked = subprocess.run(command, env=env, cwd=hosts.base, capture_output=True, text=True)
        check("check mode: the play fails for ws4, with the console's words",
              (checked.returncode, "ws4: details missing: " + MISSING_EMAIL in checked.stdout), (2, True))
        check("check mode: nothing on the controller", rounds(hosts.base), [])
        check("check mode: nothing on the workstations", {w.name: desktop(w) for w in hosts.workstations}, before)
        check("check mode: no export ran", [w.name for w in hosts.workstations
                                             if "--export" in (w.read("/opt/tarn/calls.log") or "")], [])
        # The round.
        played = play()
        check("the round fails for ws4, naming it and why",
              (played.returncode, "ws4: KorvelDisplayData -w: " + MISSING_EMAIL in played.stdout,
               "1 workstation needs renewal and got no request file" in played.stdout), (2, True, True))
        if played.returncode != 2:
            print(played.stdout[-3000:], played.stderr[-1500:])
        first = rounds(hosts.base)
        check("one round's folder", len(first), 1)
        if not first:
            return verdict("")
        files = gathered(hosts.base, first[0])
        check("the request files of ws2 and ws3, byte for byte the ones their manager consoles wrote",
              files, {"ws2": desktop(ws2), "ws3": desktop(ws3)})
        check("each names its workstation", [name for name, found in files.items()
                                             if not all(content.startswith(b"Key request of %s, exported " % name.encode())
                                                        for content in found.values())], [])
        check("no export on ws1", desktop(ws1), {})
        rows = manifest_rows(hosts.base, first[0])
        check("the manifest: a row a key that runs out, with its file and checksum, or why none", [
            (row["workstation"], row["module"], row["days_left"], row["request_file"], row["request_sha256"],
             row["why_none"]) for row in rows], [
            ("ws2", "11", "10", "KorvelRequest-ws2.txt",
             hashlib.sha256(desktop(ws2)["KorvelRequest-ws2.txt"]).hexdigest(), ""),
            ("ws3", "11", "-4", "KorvelRequest-ws3.txt",
             hashlib.sha256(desktop(ws3)["KorvelRequest-ws3.txt"]).hexdigest(), ""),
            ("ws4", "11", "5", "", "", "KorvelDisplayData -w: " + MISSING_EMAIL)])
        with open(os.path.join(hosts.base, "korvel-renewal", first[0], "manifest.json"), encoding="utf-8") as out:
            document = json.load(out)
        check("manifest.json: the same workstations", [w["workstation"] for w in document["workstations"]],
              ["ws2", "ws3", "ws4"])
        # A second round the same day: new files, the first round's kept as they were.
        time.sleep(1.1)
        picking = collection_readme_play()
        check("ansible/README.md's line picks ws7 by hand, 45 days", picking[3:], [
            "inventory", "-e", "korvel_renewal_days=45", "-e", "korvel_renewal_hosts=ws7"])
        picking = [hosts.inventory() if word == "inventory" else word.replace("=ws7", "=ws1") for word in picking]
        again = subprocess.run(picking, env=env, cwd=hosts.base, capture_output=True, text=True)
        check("the second round, ws1 picked by hand: fails for ws4 alone", (
            again.returncode, re.findall(r"^\s*\"(ws\d): ", again.stdout, re.M)), (2, ["ws4"]))
        both = rounds(hosts.base)
        check("two rounds' folders", len(both), 2)
        check("the first round's files, as they were", gathered(hosts.base, first[0]), files)
        second = gathered(hosts.base, both[-1]) if len(both) == 2 else {}
        check("the second round: ws1 picked, ws2 and ws3 again, each file new",
              (sorted(second), [name for name in ("ws2", "ws3") if second.get(name) == files.get(name)]),
              (["ws1", "ws2", "ws3"], []))
    return verdict("the renewal round: check mode writes nothing; the request files of the workstations whose keys "
                   "run out, byte for byte, the manifest, the failure naming the one whose details are missing; "
                   "a second round beside the first; a workstation picked by hand")


if __name__ == "__main__":
    sys.exit(main())
