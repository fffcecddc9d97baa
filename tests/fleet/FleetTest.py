#!/usr/bin/python3
# The collection tarn.korvel played over real SSH on simulated workstations (fleet.py):
# ws1 to ws3 ordinary, ws4 with a manager console that refuses deletions, ws5 whose sshd is
# down. Each step is a playbook run, read through the fleet_report callback.
#   FleetTest.py <console built with the product's paths>
# Exits 77 (skipped) where it cannot run: not root, or a tool missing.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fleet  # noqa: E402

SKIPPED = 77
KEYS = ["K%02d-%s" % (i, "A" * 8) for i in range(20)]
DETAILS = {
    "company_name": "Nord & Co 'AB' \"Atelier\"",
    "first_name": "Åsa Maria",
    "last_name": "Lindqvist-Öberg",
    "email": "asa@nord.example",
    "phone": "+46 8 555 01 00",
}

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append("%s: got %r, expected %r" % (what, got, expected))


def store_of(workstation):
    # ws1 names its application with a line end in it; the others plainly.
    name = "Valdro&#10;Studio" if workstation.name == "ws1" else "Valdro Studio"
    return fleet.key_store([(71, name, [(10, "Designer", ["7F3A"]), (11, "Renderer", KEYS)])])


def calls(workstation):
    return (workstation.read("/opt/tarn/calls.log") or "").splitlines()


def main():
    if os.geteuid() != 0:
        print("skipped: the fleet test needs root, for the mount namespaces of its workstations")
        return SKIPPED
    missing = fleet.missing_tools()
    if missing:
        print("skipped: the fleet test needs " + ", ".join(missing))
        return SKIPPED
    console = sys.argv[1]
    with fleet.Fleet(5, console) as hosts:
        ws = dict((w.name, w) for w in hosts.workstations)
        hosts.lay_out(store_of)
        ws["ws4"].write("/opt/tarn/refuse-deletions", "")
        hosts.start(["ws1", "ws2", "ws3", "ws4"])  # ws5's sshd stays down
        ordinary = ["ws1", "ws2", "ws3"]
        reachable = ordinary + ["ws4"]

        # The facts: the overview, a name with a line end, the details, the report.
        ws["ws2"].write("/home/valdro/export.xml", "<keys>\n<key>\n<key_id>7F3A</key_id>\n</key>\n")
        report, _ = hosts.play("    - tarn.korvel.korvel_info: {exported_file: /home/valdro/export.xml}\n")
        facts = fleet.task_results(report)
        check("ws5 unreachable", facts["ws5"].get("unreachable"), True)
        check("ws2 exported keys", facts["ws2"]["exported_keys"], [{"key_id": "7F3A"}])
        check("ws3 exported keys", facts["ws3"]["exported_keys"], [])
        check("ws1 application name", facts["ws1"]["applications"][0]["name"], "Valdro\nStudio")
        check("ws2 modules", facts["ws2"]["applications"][0]["modules"],
              [{"id": 10, "name": "Designer", "keys": 1}, {"id": 11, "name": "Renderer", "keys": 20}])
        check("ws2 import report", facts["ws2"]["import_report"], "2 out of 3 keys imported.")
        check("ws3 key store read", facts["ws3"]["key_store_read"], True)
        check("ws3 customer", facts["ws3"]["customer"]["company_name"], "Atelier Nord")

        # --check deletes nothing: no command reaches any manager console.
        delete = "    - tarn.korvel.korvel_keys: {application: 71, module: 11, state: absent}\n"
        # Values the console cannot take fail before anything runs, whatever the mode.
        refused = (
            "    - tarn.korvel.korvel_keys: {application: 71, module: 266}\n      ignore_errors: true\n"
            "    - tarn.korvel.korvel_customer: {first_name: ''}\n      ignore_errors: true\n"
        )
        report, _ = hosts.play(delete + refused, ["--check", "--diff"])
        results = fleet.task_results(report)
        for name in reachable:
            check(name + " --check changed", results[name].get("changed"), True)
            check(name + " --check deleted", results[name].get("deleted"), 20)
            check(name + " --check calls", calls(ws[name]), [])
        out_of_range = fleet.task_results(report, 1)["ws1"]
        check("module 266 refused", (out_of_range.get("failed"), "would reach module 10" in out_of_range["msg"]),
              (True, True))
        empty = fleet.task_results(report, 2)["ws1"]
        check("empty first name refused", (empty.get("failed"), empty["msg"]),
              (True, "first_name is empty: the console cannot take it, nothing was run"))

        # The module of 20 keys is emptied in 2 runs; ws4's refusal fails its task alone.
        report, status = hosts.play(delete)
        results = fleet.task_results(report)
        check("ansible-playbook status with a failed and an unreachable host", status != 0, True)
        for name in ordinary:
            got = dict((k, results[name].get(k)) for k in ("changed", "deleted", "left", "runs"))
            check(name + " deletion", got, {"changed": True, "deleted": 20, "left": 0, "runs": 2})
            check(name + " delete commands", len([c for c in calls(ws[name]) if c.startswith("--delete")]), 20)
        refused = results["ws4"]
        check("ws4 failed", refused.get("failed"), True)
        check("ws4 exit status", refused.get("rc"), 3)
        check("ws4 deleted", refused.get("deleted"), 0)
        check("ws4 names the console's line",
              "Error, can not delete key 1 of 16, the manager console ended with exit code 1."
              in refused.get("stdout_lines", []), True)
        check("ws5 unreachable again", results["ws5"].get("unreachable"), True)

        # A second play changes nothing.
        report, _ = hosts.play(delete)
        for name in ordinary:
            check(name + " second play changed", report["stats"][name]["changed"], 0)

        # Details with blanks, quotes, & and letters beyond ASCII arrive as they are, and the
        # request file is exported; a second play stores nothing.
        customer = "".join("        %s: %s\n" % (k, fleet_yaml(v)) for k, v in DETAILS.items())
        report, _ = hosts.play("    - tarn.korvel.korvel_customer:\n%s        export_request: true\n" % customer)
        results = fleet.task_results(report)
        for name in reachable:
            check(name + " details stored", (results[name].get("changed"), results[name].get("stored")), (True, True))
            check(name + " request file", ws[name].read("/home/valdro/Desktop/KorvelRequest.txt") is not None, True)
        report, _ = hosts.play("    - tarn.korvel.korvel_customer:\n%s" % customer)
        results = fleet.task_results(report)
        report, _ = hosts.play("    - tarn.korvel.korvel_info:\n")
        facts = fleet.task_results(report)
        for name in reachable:
            check(name + " details again", results[name].get("changed"), False)
            check(name + " details read back", facts[name]["customer"], DETAILS)

        for workstation in hosts.workstations:
            if workstation.process is not None and workstation.process.poll() is not None:
                failures.append("sshd of %s ended early:\n%s" % (workstation.name, workstation.log()))
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("fleet: every play did what it says, on 4 workstations and one unreachable")
    return 1 if failures else 0


def fleet_yaml(value):
    """`value` as a YAML double-quoted scalar."""
    return '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"')


if __name__ == "__main__":
    sys.exit(main())
