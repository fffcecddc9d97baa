#!/usr/bin/python3
"""One verdict everywhere: the console (its test variant, whose fixed files lie in the build
tree) judges one workstation laid out a row at a time, and every voice is read on the same
day: --check's status and perfdata, --json's state, findings and days left, korvel_info's result
(its own code, reading that document), and the fleet report's page, fleet.csv, keys.csv and
fleet.json made from it. A row for each kind of finding, and the days left just inside, on and
just outside each bound.
Then a result read on a later day (1, 2 and 40 days later: pulled, and remembered by the report
while the workstation is not reached) against the console itself run on that day under faketime:
the same verdict, findings and days left, for a key crossing the critical bound, one crossing its
expiry and an OK key running out.
The workstation's settings name its files and the bounds, so that three more voices name nothing:
korvel_info, the result leave_result leaves (read back as the report reads pulled files), and the
shipped alert rules on what --metrics prints (promtool): the same state, and for a key the same
days left.
    VerdictTest.py <test variant console> <test root> <promtool> <korvel.rules.yml>
"""
import csv
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)

import fleet  # noqa: E402

STATUS = {0: "OK", 1: "WARNING", 2: "CRITICAL", 3: "UNKNOWN"}
KORVEL = "/opt/tarn/tarn-korvel"


def collection_import_path():
    """A folder holding ansible_collections/tarn/korvel, the collection of this tree, so that
    korvel_info's own code imports as Ansible imports it."""
    folder = tempfile.mkdtemp(prefix="korvel-collection-")
    os.makedirs(os.path.join(folder, "ansible_collections", "tarn"))
    os.symlink(os.path.join(SOURCE, "ansible"), os.path.join(folder, "ansible_collections", "tarn", "korvel"))
    return folder


class Warnings:
    """What korvel_info's gathering asks of its AnsibleModule: warn."""

    def __init__(self):
        self.said = []

    def warn(self, text):
        self.said.append(text)


def day(days):
    return (datetime.datetime.now(datetime.timezone.utc).date() + datetime.timedelta(days=days)).isoformat()


class Workstation:
    """The variant's fixed files, laid out: a store of module 71/11 holding K1, complete details,
    a whole import, and an exported key file dating K1; a row changes one thing."""

    def __init__(self, root):
        self.root = root
        self.store = os.path.join(root, "etc", "korvel-keys", "keys.xml")
        self.details = os.path.join(root, "etc", "korvel-data", "userinfo.xml")
        self.report = os.path.join(root, "tmp", "reportImportKeys.json")
        self.exported = os.path.join(root, "verdict", "export.xml")
        self.settings = os.path.join(root, "etc", "korveldisplaydata", "korveldisplaydata.conf")

    def write(self, path, text):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)

    def lay_out(self, last_day, modules=None):
        self.write(self.store, fleet.key_store([(71, "Valdro Studio", modules or [(11, "Renderer", ["K1"])])]))
        with open(os.path.join(SOURCE, "examples", "userinfo.xml"), encoding="utf-8") as example:
            self.write(self.details, example.read())
        self.write(self.report, '{"keys": [{"ImportSucceed": true}]}\n')
        self.write(self.exported, fleet.exported_key_file([("K1", 71, 11, last_day)]))


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)


def metrics_series(printed):
    """The samples --metrics printed as promtool's input series of one workstation, ws1."""
    series = []
    for line in printed.decode("utf-8", "replace").splitlines():
        if not line or line.startswith("#"):
            continue
        name_and_labels, value = line.rsplit(" ", 1)
        if "{" in name_and_labels:
            name, labels = name_and_labels.split("{", 1)
            selector = '%s{instance="ws1",%s' % (name, labels)
        else:
            selector = '%s{instance="ws1"}' % name_and_labels
        series.append("      - series: %s\n        values: '%sx40'\n" % (json.dumps(selector), value))
    return "".join(series)


def alerts_said(promtool, rules, printed):
    """The alerts the shipped rules raise 31 minutes into what --metrics printed (every "for" has
    passed): each (name, severity, the days left its words say, or None)."""
    with open(rules, encoding="utf-8") as text:
        names = re.findall(r"^\s*- alert: (\w+)$", text.read(), re.M)
    folder = tempfile.mkdtemp(prefix="korvel-verdict-rules-")
    try:
        test = os.path.join(folder, "verdict.test.yml")
        with open(test, "w", encoding="utf-8") as out:
            out.write("rule_files: [%s]\nevaluation_interval: 1m\ntests:\n  - interval: 1m\n    input_series:\n%s"
                      "    alert_rule_test:\n%s" % (json.dumps(rules), metrics_series(printed), "".join(
                          "      - {eval_time: 31m, alertname: %s, exp_alerts: []}\n" % name for name in names)))
        tested = run([promtool, "test", "rules", test])
        said = (tested.stdout + tested.stderr).decode("utf-8", "replace")
    finally:
        shutil.rmtree(folder)
    alerts = []
    for labels, annotations in re.findall(r"Labels:\{(.*?)\}\s*\n\s*Annotations:\{(.*?)\}\s*\n", said):
        days = re.search(r"has (-?\d+) days? left", annotations)
        gone = re.search(r"expired (today|(\d+) days? ago)", annotations)
        left = int(days.group(1)) if days else (-int(gone.group(2) or 0) if gone else None)
        alerts.append((re.search(r'alertname="(\w+)"', labels).group(1),
                       re.search(r'severity="(\w+)"', labels).group(1), left))
    return sorted(alerts)


def settings_voices(console, files, promtool, rules):
    """What the voices that name nothing say, the settings naming `files`: korvel_info's state and
    findings, the report's state of what leave_result leaves, and the alerts' severities and the
    days left a key's alert says."""
    from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report, korvel_report_pulled
    from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_signature

    result = gather(console, [])
    now = datetime.datetime.now(datetime.timezone.utc)
    folder = tempfile.mkdtemp(prefix="korvel-verdict-pulled-")
    try:
        os.makedirs(os.path.join(folder, "pulled"))
        left = os.path.join(folder, "pulled", "ws1.json")
        with open(left, "w", encoding="utf-8") as out:
            json.dump({"format": 1, "written": now.strftime("%Y-%m-%dT%H:%M:%SZ"), "result": result}, out)
        # Signed as leave_result signs it, with a host key of ws1's.
        key = os.path.join(folder, "ssh_host_ed25519_key")
        run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key])
        run(["ssh-keygen", "-q", "-Y", "sign", "-n", korvel_report_signature.NAMESPACE, "-f", key, left])
        with open(key + ".pub", encoding="ascii") as public:
            allowed = "ws1 " + public.read()
        with korvel_report_signature.Signers(allowed, "the test's allowed signers") as signers:
            pulled, gathered_at = korvel_report_pulled.read(os.path.join(folder, "pulled"), ["ws1"], now, signers)
        korvel_report.write(os.path.join(folder, "report"), pulled, now, gathered_at=gathered_at)
        with open(os.path.join(folder, "report", "fleet.json"), encoding="utf-8") as written:
            left_row = json.load(written)["workstations"][0]
    finally:
        shutil.rmtree(folder)
    alerts = alerts_said(promtool, rules, run([console, "--metrics"]).stdout)
    return dict(
        korvel_info_named_nothing=(result["state"], sorted(f["what"] for f in result["findings"])),
        leave_result=(left_row["state"], left_row["days_left"]),
        alert_severities=sorted({severity for _, severity, _ in alerts}),
        alert_days=sorted({left for _, _, left in alerts if left is not None}),
    )


def voices(console, files, today):
    """What each voice says of the workstation as it now lies: a dict of each one's state and
    days left, and the report's rows."""
    from ansible_collections.tarn.korvel.plugins.module_utils.korvel_console import Console
    from ansible_collections.tarn.korvel.plugins.modules.korvel_info import gathered
    from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report
    from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_row import rows_of

    check = run([console, "--check"] + files)
    first = check.stdout.decode("utf-8", "replace").split("\n")[0]
    perf = re.search(r" days_left=(-?\d+|U);", first)
    document = json.loads(run([console, "--json"] + files).stdout)
    document_keys = [key for named in document["exported_files"] for key in named["keys"] or []]
    warned = Warnings()
    result = dict(changed=False, **gathered(warned, Console(console, 30).document(files, ["--warning=30",
                                                                                           "--critical=7"])[0]))
    folder = tempfile.mkdtemp(prefix="korvel-verdict-report-")
    try:
        korvel_report.write(folder, {"ws1": result}, datetime.datetime.now(datetime.timezone.utc))
        with open(os.path.join(folder, "fleet.csv"), encoding="utf-8", newline="") as written:
            fleet_row = list(csv.DictReader(written))[0]
        with open(os.path.join(folder, "keys.csv"), encoding="utf-8", newline="") as written:
            key_rows = list(csv.DictReader(written))
        with open(os.path.join(folder, "fleet.json"), encoding="utf-8") as written:
            fleet_json = json.load(written)["workstations"][0]
        with open(os.path.join(folder, "fleet.html"), encoding="utf-8") as written:
            page = written.read()
    finally:
        shutil.rmtree(folder)
    row = rows_of({"ws1": result}, today)[0]
    return dict(
        check=(STATUS[check.returncode], perf.group(1) if perf else None, first),
        json=(document["state"], sorted(f["what"] for f in document["findings"]),
              [key["days_left"] for key in document_keys]),
        korvel_info=(result["state"], sorted(f["what"] for f in result["findings"]),
                     [key["days_left"] for key in result["exported_key_dates"]]),
        page_state=row.category,
        fleet_csv=(fleet_row["state"], fleet_row["verdict"], fleet_row["days_left"]),
        keys_csv=[key["days_left"] for key in key_rows],
        fleet_json=(fleet_json["state"], fleet_json["category"], fleet_json["verdict"],
                    sorted(f["what"] for f in fleet_json["findings"])),
        page=page,
    )


def gather(console, files):
    """korvel_info's result, gathered now by its own code."""
    from ansible_collections.tarn.korvel.plugins.module_utils.korvel_console import Console
    from ansible_collections.tarn.korvel.plugins.modules.korvel_info import gathered

    return dict(changed=False, **gathered(Warnings(), Console(console, 30).document(
        files, ["--warning=30", "--critical=7"])[0]))


def said_by(fleet_json_row):
    return (fleet_json_row["verdict"], sorted(f["what"] for f in fleet_json_row["findings"]),
            fleet_json_row["days_left"])


def read_later(console, files, later):
    """What the report says of a result gathered now and read `later` days on, pulled and
    remembered, and what the console itself says on that day: each (verdict, findings, days left)."""
    from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report

    now = datetime.datetime.now(datetime.timezone.utc)
    then = now + datetime.timedelta(days=later)
    result = gather(console, files)
    environment = dict(os.environ, ASAN_OPTIONS="verify_asan_link_order=0")
    document = json.loads(subprocess.run(["faketime", "-f", "+%dd" % later, console, "--json"] + files,
                                         stdout=subprocess.PIPE, check=True, env=environment).stdout)
    stored = [key["days_left"] for named in document["exported_files"] for key in named["keys"] or []
              if key.get("stored")]
    said = dict(console=(document["state"], sorted(f["what"] for f in document["findings"]), min(stored)))
    for how in ("pulled", "remembered"):
        folder = tempfile.mkdtemp(prefix="korvel-verdict-later-")
        try:
            if how == "pulled":
                korvel_report.write(folder, {"ws1": result}, then, gathered_at={"ws1": now})
            else:
                korvel_report.write(folder, {"ws1": result}, now)
                korvel_report.write(folder, {"ws1": dict(unreachable=True, msg="ssh: no route")}, then)
            with open(os.path.join(folder, "fleet.json"), encoding="utf-8") as written:
                said[how] = said_by(json.load(written)["workstations"][0])
        finally:
            shutil.rmtree(folder)
    return said


def later_rows(console, ws, files):
    """A result read on a later day: the report's verdict is the console's of that day."""
    rows = [("a key crossing the critical bound", 9, 2), ("a key crossing its expiry", 1, 1),
            ("an OK key running out", 35, 40), ("a key one day short of the critical bound", 9, 1)]
    failures = []
    for what, left, later in rows:
        ws.lay_out(day(left - 1))
        said = read_later(console, files, later)
        for how in ("pulled", "remembered"):
            if said[how] != said["console"]:
                failures.append("%s, %s %d days later: %r, the console then %r" % (
                    what, how, later, said[how], said["console"]))
    return len(rows), failures


# The last commit of collection 3.0.0, whose state kept no verdict, findings or days left.
COLLECTION_300 = "8359d99"
# Its own code: korvel_info's result of the console's document, and its report's state of it.
LEFT_BY_300 = """
import datetime, json, sys
from ansible_collections.tarn.korvel.plugins.modules.korvel_info import gathered
from ansible_collections.tarn.korvel.plugins.module_utils import korvel_report

class Warnings:
    def warn(self, text):
        pass

with open(sys.argv[1], encoding="utf-8") as document:
    result = dict(changed=False, **gathered(Warnings(), json.load(document)))
korvel_report.write(sys.argv[2], {"ws1": result}, datetime.datetime.now(datetime.timezone.utc))
"""


def state_of_300(console, files, folder):
    """The state collection 3.0.0 (its own code, from git) leaves in `folder` of the workstation
    as it now lies."""
    old = os.path.join(folder, "300")
    os.makedirs(os.path.join(old, "ansible_collections", "tarn"))
    archive = subprocess.run(["git", "-C", SOURCE, "archive", COLLECTION_300, "ansible"], stdout=subprocess.PIPE,
                             check=True).stdout
    subprocess.run(["tar", "-x", "-C", old], input=archive, check=True)
    os.rename(os.path.join(old, "ansible"), os.path.join(old, "ansible_collections", "tarn", "korvel"))
    document = os.path.join(folder, "document.json")
    with open(document, "wb") as out:
        out.write(run([console, "--json"] + files).stdout)
    subprocess.run([sys.executable, "-c", LEFT_BY_300, document, os.path.join(folder, "report")], check=True,
                   env=dict(os.environ, PYTHONPATH=old), stdout=subprocess.DEVNULL)


def rows_of_300(console, ws, files):
    """A state left by collection 3.0.0, read by this report on a later day while the workstation
    is not reached: judged for that day, as the console itself judges it then."""
    from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report

    failures = []
    if run(["git", "-C", SOURCE, "cat-file", "-e", COLLECTION_300 + "^{commit}"]).returncode != 0:
        print("SKIP the rows of collection 3.0.0's state: its commit %s is not in this clone" % COLLECTION_300)
        return 0, failures
    rows = [("a key crossing the critical bound", 9, 2), ("a key 6 days from its end", 7, 1),
            ("an OK key running out", 35, 40)]
    environment = dict(os.environ, ASAN_OPTIONS="verify_asan_link_order=0")
    for what, left, later in rows:
        ws.lay_out(day(left - 1))
        folder = tempfile.mkdtemp(prefix="korvel-verdict-300-")
        try:
            state_of_300(console, files, folder)
            then = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=later)
            korvel_report.write(os.path.join(folder, "report"), {"ws1": dict(unreachable=True, msg="gone")}, then)
            with open(os.path.join(folder, "report", "fleet.json"), encoding="utf-8") as written:
                row = json.load(written)["workstations"][0]
        finally:
            shutil.rmtree(folder)
        document = json.loads(subprocess.run(["faketime", "-f", "+%dd" % later, console, "--json"] + files,
                                             stdout=subprocess.PIPE, check=True, env=environment).stdout)
        seen, console_then = (row["verdict"], row["days_left"]), (document["state"], document["days_left"])
        if seen != console_then:
            failures.append("%s, left by collection 3.0.0, %d days later: %r, the console then %r"
                            % (what, later, seen, console_then))
    return len(rows), failures


def clock_rows(console, ws, files):
    """A workstation whose clock is 2 days behind or ahead of the controller's: the report's days
    left and verdict are those the console gives on the controller's day, and the row says the
    clock."""
    from ansible_collections.tarn.korvel.plugins.modules.korvel_info import gathered
    from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report

    failures = []
    ws.lay_out(day(8))  # 9 days left: WARNING today
    environment = dict(os.environ, ASAN_OPTIONS="verify_asan_link_order=0")
    today = json.loads(run([console, "--json"] + files).stdout)
    for offset, words in (("-2d", "its clock is 2 days behind the controller's"),
                          ("+2d", "its clock is 2 days ahead of the controller's")):
        skewed = json.loads(subprocess.run(["faketime", "-f", offset, console, "--json"] + files, env=environment,
                                           stdout=subprocess.PIPE, check=True).stdout)
        result = dict(changed=False, **gathered(Warnings(), skewed))
        folder = tempfile.mkdtemp(prefix="korvel-verdict-clock-")
        try:
            korvel_report.write(folder, {"ws1": result}, datetime.datetime.now(datetime.timezone.utc))
            with open(os.path.join(folder, "fleet.json"), encoding="utf-8") as written:
                row = json.load(written)["workstations"][0]
            with open(os.path.join(folder, "fleet.csv"), encoding="utf-8", newline="") as written:
                message = list(csv.DictReader(written))[0]["message"]
        finally:
            shutil.rmtree(folder)
        seen = (row["verdict"], row["days_left"], words in message, row["clock_offset"] is not None)
        expected = (today["state"], today["days_left"], True, True)
        if seen != expected:
            failures.append("a clock %s: %r, expected %r (%s)" % (offset, seen, expected, message))
    return 2, failures


def main():
    console, root, promtool, rules = sys.argv[1:5]
    sys.path.insert(0, collection_import_path())
    ws = Workstation(root)
    files = [ws.exported]

    def store_without_softkeys():
        ws.write(ws.store, fleet.key_store([(71, "Valdro Studio", [(11, "Renderer", ["K1"]), (12, "Viewer", [])])]))

    def undated():
        ws.write(ws.store, fleet.key_store([(71, "Valdro Studio", [(11, "Renderer", ["K1", "K2"])])]))

    def details(text):
        return lambda: ws.write(ws.details, text)

    def second_file():
        second = os.path.join(root, "verdict", "second.xml")
        ws.write(second, fleet.exported_key_file([("K1", 71, 11, day(4))]))
        files.append(second)

    def expiring_on(written):
        return lambda: ws.write(ws.exported, fleet.exported_key_file([("K1", 71, 11, written)]))

    # Each row: what it is, the key's days left (its last day is one day sooner), a change, and
    # what the console, the page and fleet.csv then say (findings as --json names them).
    rows = [
        ("nothing wrong", 100, None, "OK", [], "ok"),
        ("31 days left: outside the warning", 31, None, "OK", [], "ok"),
        ("30 days left: on the warning", 30, None, "WARNING", ["key_expiring"], "expiring"),
        ("29 days left: inside the warning", 29, None, "WARNING", ["key_expiring"], "expiring"),
        ("8 days left: outside the critical", 8, None, "WARNING", ["key_expiring"], "expiring"),
        ("7 days left: on the critical", 7, None, "CRITICAL", ["key_expiring"], "expiring"),
        ("6 days left: inside the critical", 6, None, "CRITICAL", ["key_expiring"], "expiring"),
        ("1 day left: the expiration date itself", 1, None, "CRITICAL", ["key_expiring"], "expiring"),
        ("0 days left: expired yesterday", 0, None, "CRITICAL", ["key_expired"], "expired"),
        ("-1 days left", -1, None, "CRITICAL", ["key_expired"], "expired"),
        ("an empty module", 100, store_without_softkeys, "WARNING", ["module_empty"], "attention"),
        ("a stored key no file dates", 100, undated, "WARNING", ["keys_undated"], "attention"),
        ("details missing", 100, details(open(os.path.join(SOURCE, "examples", "userinfo.xml"), encoding="utf-8")
                                         .read().replace("Maja", "")), "WARNING", ["details_missing"], "attention"),
        ("details unreadable", 100, lambda: os.remove(ws.details), "WARNING", ["details_unreadable"], "attention"),
        ("an import incomplete", 100, lambda: ws.write(ws.report, '{"keys": [{"ImportSucceed": false}]}\n'),
         "WARNING", ["import_incomplete"], "attention"),
        ("a store unreadable", 100, lambda: os.remove(ws.store), "UNKNOWN", ["store_unreadable"], "store unreadable"),
        ("a file unreadable", 100, lambda: files.append(os.path.join(root, "verdict", "missing.xml")), "UNKNOWN",
         ["file_unreadable"], "attention"),
        ("a pattern matching nothing", 100, lambda: files.append(os.path.join(root, "verdict", "*.nomatch")),
         "UNKNOWN", ["file_unreadable"], "attention"),
        # Two files: the second dates the same stored key 5 days from its end; the nearer counts.
        ("two files, the second's key nearer", 100, second_file, "CRITICAL", ["key_expiring"], "expiring"),
        # A date that does not read dates no stored key: the key has no known expiry, in every
        # voice, and no days left.
        ("an expiration date that is no day (2027-02-30)", 100, expiring_on("2027-02-30"), "WARNING",
         ["keys_undated"], "attention"),
        ("an empty expiration date", 100, expiring_on(""), "WARNING", ["keys_undated"], "attention"),
        # No store to tell whether the key is stored: what cannot be read, never a key finding.
        ("no store, a key within the critical bound", 5, lambda: os.remove(ws.store), "UNKNOWN",
         ["store_unreadable"], "store unreadable"),
    ]
    # The days left each voice says where they are not the key's: none known.
    undated = dict(check="U", json=[None], korvel_info=[None], fleet_csv="", keys_csv=[""])
    # The days left of the nearest stored key, where it is not the first file's.
    nearer = {"two files, the second's key nearer": 5}
    days_said = {"an expiration date that is no day (2027-02-30)": undated, "an empty expiration date": undated,
                 "two files, the second's key nearer": dict(check="5", json=[100, 5], korvel_info=[100, 5],
                                                             fleet_csv="5", keys_csv=["100", "5"])}
    failures = []
    for what, left, change, state, findings, page_state in rows:
        del files[1:]
        ws.lay_out(day(left - 1))
        if change:
            change()
        ws.write(ws.settings, "".join("exported_file = %s\n" % name for name in files) + "warning = 30\ncritical = 7\n")
        for _ in range(3):  # again when midnight (UTC) passed during the row
            today = datetime.datetime.now(datetime.timezone.utc).date()
            said = voices(console, files, today)
            named_nothing = settings_voices(console, files, promtool, rules)
            if datetime.datetime.now(datetime.timezone.utc).date() == today:
                break
        stored = None if what in ("a store unreadable", "no store, a key within the critical bound") else left
        expected = dict(
            check=state, json=(state, findings), korvel_info=(state, findings), page_state=page_state,
            fleet_csv=(page_state, state), fleet_json=(state, page_state, state, findings))
        seen = dict(
            check=said["check"][0], json=said["json"][:2], korvel_info=said["korvel_info"][:2],
            page_state=said["page_state"], fleet_csv=said["fleet_csv"][:2], fleet_json=said["fleet_json"])
        if seen != expected:
            failures.append("%s: %r, expected %r (%s)" % (what, seen, expected, said["check"][2]))
        # The voices that name nothing: the same state; a key's alert its days left.
        key_row = findings and findings[0].startswith("key_")
        nearest = nearer.get(what)
        expected_nothing = dict(
            korvel_info_named_nothing=(state, findings),
            leave_result=(state, nearest if what in nearer else None if what in days_said else stored),
            alert_severities=[] if state == "OK" else [state.lower()],
            alert_days=[nearer.get(what, left)] if key_row else [])
        if named_nothing != expected_nothing:
            failures.append("%s, named by the settings: %r, expected %r" % (what, named_nothing, expected_nothing))
        # One day count: every voice that counts this key's days says `left`.
        counts = dict(check=said["check"][1], json=said["json"][2], korvel_info=said["korvel_info"][2],
                      fleet_csv=said["fleet_csv"][2], keys_csv=said["keys_csv"])
        expected_counts = days_said.get(what) or dict(
            check=str(stored) if stored is not None else "U", json=[left], korvel_info=[left],
            fleet_csv=str(stored) if stored is not None else "", keys_csv=[str(left)])
        if counts != expected_counts:
            failures.append("%s: days left %r, expected %r" % (what, counts, expected_counts))
        if what == "two files, the second's key nearer":
            if "(5 days)" not in said["page"]:
                failures.append("%s: the page does not say 5 days" % what)
        elif what in days_said:
            if ">none known<" not in said["page"]:
                failures.append("%s: the page does not say the next expiry is none known" % what)
        elif stored is not None and stored > 0 and "(%d day%s)" % (left, "" if left == 1 else "s") not in said["page"]:
            failures.append("%s: the page does not say %d days" % (what, left))
    del files[1:]
    ws.write(ws.settings, "# No exported key file; the default bounds.\n")
    later, later_failures = later_rows(console, ws, files)
    failures += later_failures
    clocks, clock_failures = clock_rows(console, ws, files)
    later += clocks
    failures += clock_failures
    old_states, old_failures = rows_of_300(console, ws, files)
    later += old_states
    failures += old_failures
    for failure in failures:
        print("FAIL", failure)
    print("%d rows, %d failures" % (len(rows) + later, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
