#!/usr/bin/python3
# The collection tarn.korvel played over real SSH on simulated workstations (fleet.py):
# ws1 to ws3 ordinary, ws4 with a manager console that refuses deletions, ws5 whose sshd is
# down. Each step is a playbook run, read through the fleet_report callback. Every example of
# the modules' EXAMPLES and the README's playbook is played as written.
#   FleetTest.py <console built with the product's paths>
# Exits 77 (skipped) where it cannot run: not root, or a tool missing.
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fleet  # noqa: E402
from fleet import check, failures  # noqa: E402

SKIPPED = 77
ORDINARY = ["ws1", "ws2", "ws3"]
REACHABLE = ORDINARY + ["ws4"]
DELETE = "    - tarn.korvel.korvel_keys: {application: 71, module: 11, state: absent}\n"
KEYS = ["K%02d-%s" % (i, "A" * 8) for i in range(20)]
DETAILS = {
    "company_name": "Nord & Co 'AB' \"Atelier\"",
    "first_name": "Åsa Maria",
    "last_name": "Lindqvist-Öberg",
    "email": "asa@nord.example",
    "phone": "+46 8 555 01 00",
}


def result_of(results, host):
    """The result of one host, {} (and a failure that names the host) when there is none."""
    if host not in results:
        failures.append("%s: no result" % host)
        return {}
    return results[host]


def field(results, host, name):
    """One field of a host's result; None, and a failure that names the host, when it lacks it
    (a task that failed there, say)."""
    result = result_of(results, host)
    if name not in result:
        failures.append("%s: the result has no %s (%s)" % (host, name, result.get("msg", "no message")))
        return None
    return result[name]


def documented_examples(hosts):
    """The tasks of every module's and filter's EXAMPLES, as ansible-doc shows them, one YAML text."""
    tasks = ""
    for kind, name in (("module", "korvel_info"), ("module", "korvel_keys"), ("module", "korvel_customer"),
                       ("module", "korvel_report"), ("module", "korvel_request"), ("module", "korvel_renewal_manifest"),
                       ("filter", "keys_running_out")):
        shown = subprocess.run(
            ["ansible-doc", "--json", "-t", kind, "tarn.korvel." + name],
            env=hosts.environment(),
            capture_output=True,
            text=True,
            check=True,
        )
        examples = json.loads(shown.stdout)["tarn.korvel." + name]["examples"]
        tasks += "".join("    " + line + "\n" if line.strip() else "\n" for line in examples.splitlines())
    return tasks


def readme_playbook():
    """The README's playbook and the options its comment plays it with."""
    with open(os.path.join(fleet.SOURCE, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    block = re.search(r"\n    # empty-module\.yml, played as: ansible-playbook -i inventory empty-module\.yml"
                      r"(?P<options>[^\n]*)\n(?P<play>(?:    [^\n]*\n)+)", text)
    play = "".join(line[4:] + "\n" for line in block.group("play").splitlines())
    return play, block.group("options").split()


def store_of(workstation):
    # ws1 names its application with a line end in it; the others plainly.
    name = "Valdro&#10;Studio" if workstation.name == "ws1" else "Valdro Studio"
    return fleet.key_store([(71, name, [(10, "Designer", ["7F3A"]), (11, "Renderer", KEYS)])])


def calls(workstation):
    return (workstation.read("/opt/tarn/calls.log") or "").splitlines()


def the_facts(hosts, ws):
    # The facts: the overview, a name with a line end, the details, the report.
    ws["ws2"].write("/home/valdro/export.xml", "<keys>\n<key>\n<key_id>7F3A</key_id>\n</key>\n")
    report, _ = hosts.play("    - tarn.korvel.korvel_info: {exported_file: /home/valdro/export.xml}\n")
    facts = fleet.task_results(report)
    check("ws5 unreachable", facts["ws5"].get("unreachable"), True)
    check("ws2 exported keys", facts["ws2"]["exported_keys"], [{"key_id": "7F3A"}])
    check("ws3 exported keys, no file there", field(facts, "ws3", "exported_keys"), None)
    check("ws3 warned", any("No exported key file could be read" in w for w in result_of(facts, "ws3").get("warnings", [])), True)
    check("ws1 application name", facts["ws1"]["applications"][0]["name"], "Valdro\nStudio")
    check("ws2 modules", field(facts, "ws2", "applications")[0]["modules"],
          [{"id": 10, "name": "Designer", "key_count": 1}, {"id": 11, "name": "Renderer", "key_count": 20}])
    check("ws2 import report", field(facts, "ws2", "import_report"), "2 out of 3 keys imported.")
    check("ws2 import counts", field(facts, "ws2", "import_counts"), {"imported": 2, "total": 3})
    check("ws3 key store read", field(facts, "ws3", "key_store_read"), True)
    check("ws3 customer", (field(facts, "ws3", "customer") or {}).get("company_name"), "Atelier Nord")


def check_mode_changes_nothing(hosts, ws):
    # --check deletes nothing: no command reaches any manager console.
    # Values the console cannot take fail before anything runs, whatever the mode.
    refused = (
        "    - tarn.korvel.korvel_keys: {application: 71, module: 266}\n      ignore_errors: true\n"
        "    - tarn.korvel.korvel_customer: {first_name: ''}\n      ignore_errors: true\n"
    )
    # New details and an export asked for, in check mode: a change, and still no call.
    would_store = "    - tarn.korvel.korvel_customer: {company_name: Other AB, export_request: true}\n"
    report, _ = hosts.play(DELETE + refused + would_store, ["--check", "--diff"])
    results = fleet.task_results(report)
    for name in REACHABLE:
        check(name + " --check changed", result_of(results, name).get("changed"), True)
        check(name + " --check deleted and left", (result_of(results, name).get("deleted"),
                                                   result_of(results, name).get("left")), (20, 0))
        stored = result_of(fleet.task_results(report, 3), name)
        check(name + " --check details", (stored.get("changed"), stored.get("stored"), stored.get("exported")),
              (True, True, True))
        check(name + " --check calls", calls(ws[name]), [])
    out_of_range = fleet.task_results(report, 1)["ws1"]
    check("module 266 refused", (out_of_range.get("failed"), "would reach module 10" in out_of_range["msg"]),
          (True, True))
    empty = fleet.task_results(report, 2)["ws1"]
    check("empty first name refused", (empty.get("failed"), empty["msg"]),
          (True, "first_name is empty: the console cannot take it; nothing was run."))


def a_module_emptied(hosts, ws):
    # The module of 20 keys is emptied in 2 runs; ws4's refusal fails its task alone.
    report, status = hosts.play(DELETE)
    results = fleet.task_results(report)
    check("ansible-playbook status with a failed and an unreachable host", status != 0, True)
    for name in ORDINARY:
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


def a_second_play_changes_nothing(hosts, ws):
    # A second play changes nothing.
    report, _ = hosts.play(DELETE)
    for name in ORDINARY:
        check(name + " second play changed", report["stats"][name]["changed"], 0)


def details_stored_and_request_exported(hosts, ws):
    # Details with blanks, quotes, & and letters beyond ASCII arrive as they are, and the
    # request file is exported; a second play stores nothing.
    customer = "".join("        %s: %s\n" % (k, fleet_yaml(v)) for k, v in DETAILS.items())
    report, _ = hosts.play("    - tarn.korvel.korvel_customer:\n%s        export_request: true\n" % customer)
    results = fleet.task_results(report)
    for name in REACHABLE:
        check(name + " details stored", (results[name].get("changed"), results[name].get("stored")), (True, True))
        request = ws[name].read("/home/valdro/Desktop/KorvelRequest-%s.txt" % name) or ""
        check(name + " request file", request.startswith("Key request of %s, exported " % name), True)
    report, _ = hosts.play("    - tarn.korvel.korvel_customer:\n%s" % customer)
    results = fleet.task_results(report)
    report, _ = hosts.play("    - tarn.korvel.korvel_info:\n")
    facts = fleet.task_results(report)
    for name in REACHABLE:
        check(name + " details again", result_of(results, name).get("changed"), False)
        check(name + " details read back", field(facts, name, "customer"), DETAILS)


def four_things_at_once(hosts, ws):
    # Four things at once, each on workstations of its own: every documented example as
    # written (ws1), two plays on one workstation (ws2), a store and details that cannot be
    # read (ws3), a manager console that hangs (ws4).
    ws["ws1"].write(fleet.PRODUCT + "/etc/korvel-keys/keys.xml", store_of(ws["ws1"]))
    ws["ws1"].write("/home/valdro/Desktop/export.xml", "<keys>\n<key>\n<key_id>7F3A</key_id>\n</key>\n")
    examples = hosts.start_play(documented_examples(hosts), ["--limit", "ws1"])
    many = ["K%02d-%s" % (i, "B" * 8) for i in range(40)]
    ws["ws2"].write(fleet.PRODUCT + "/etc/korvel-keys/keys.xml",
                    fleet.key_store([(71, "Valdro Studio", [(11, "Renderer", many)])]))
    ws["ws2"].write("/opt/tarn/calls.log", "")
    at_once = [hosts.start_play(DELETE, ["--limit", "ws2"]) for _ in range(2)]
    # An operator's own -d on ws2 meanwhile, as typed at its shell (not a korvel task).
    by_hand = hosts.start_play("    - command: /opt/tarn/tarn-korvel/bin/KorvelDisplayData -d 71 11\n", ["--limit", "ws2"])
    os.remove(ws["ws3"].path(fleet.PRODUCT + "/etc/korvel-keys/keys.xml"))
    os.remove(ws["ws3"].path(fleet.PRODUCT + "/etc/korvel-data/userinfo.xml"))
    ws["ws3"].write("/opt/tarn/calls.log", "")
    os.remove(ws["ws4"].path("/opt/tarn/refuse-deletions"))
    ws["ws4"].write("/opt/tarn/hang-deletions", "")
    troubles = hosts.start_play(
        "    - tarn.korvel.korvel_keys: {application: 71, module: 11, timeout: 3}\n"
        "      ignore_errors: true\n    - tarn.korvel.korvel_info:\n",
        ["--limit", "ws3,ws4"],
    )

    report, _ = hosts.finish(examples)
    for index, task in enumerate(report["plays"][0]["tasks"]):
        outcome = result_of(task["hosts"], "ws1")
        if outcome.get("failed") or not outcome:
            failures.append("example %d (%s) on ws1: %s" % (index + 1, task["name"], outcome.get("msg")))
    check("examples played", len(report["plays"][0]["tasks"]), 14)
    ws["ws1"].write(fleet.PRODUCT + "/etc/korvel-keys/keys.xml", store_of(ws["ws1"]))
    play, options = readme_playbook()
    path = os.path.join(hosts.base, "empty-module.yml")
    with open(path, "w", encoding="utf-8") as out:
        out.write(play)
    report, status = hosts.finish(hosts.start_playbook(path, options + ["--limit", "ws1"]))
    check("README's playbook exit status", status, 0)
    readme_result = result_of(report["plays"][0]["tasks"][-1]["hosts"], "ws1")
    check("README's playbook on ws1", (readme_result.get("changed"), readme_result.get("deleted")), (True, 20))

    # The two plays and the hand-run -d on one workstation took turns: what the plays report
    # and what the hand-run's manager console said add up to the 40 keys, each deleted once.
    both = [fleet.task_results(hosts.finish(play)[0]) for play in at_once]
    deleted = [result_of(results, "ws2").get("deleted") for results in both]
    hand = result_of(fleet.task_results(hosts.finish(by_hand)[0]), "ws2")
    hand_deleted = len([line for line in hand.get("stderr_lines", []) if "] deleted key " in line])
    # It may come after the plays have emptied the module: exit status 1, nothing deleted.
    check("two plays and a hand-run at once: hand-run status", hand.get("rc") in (0, 1), True)
    print("fleet: the hand-run -d deleted %d keys, the plays %r" % (hand_deleted, deleted))
    check("two plays and a hand-run at once: deleted", sum(d or 0 for d in deleted) + hand_deleted, 40)
    check("two plays and a hand-run at once: failed",
          [result_of(r, "ws2").get("failed", False) for r in both], [False, False])
    delete_calls = [c for c in calls(ws["ws2"]) if c.startswith("--delete")]
    check("two plays and a hand-run at once: each key deleted once",
          (len(delete_calls), len(set(delete_calls))), (40, 40))

    # ws3: korvel_keys fails running nothing, korvel_info says what it could not read. ws4:
    # the run is ended after the option timeout, with every process it started.
    report, _ = hosts.finish(troubles)
    keys = result_of(fleet.task_results(report), "ws3")
    check("unreadable store: korvel_keys", (keys.get("failed"), keys.get("runs"), keys.get("left")),
          (True, 0, None))
    check("unreadable store: the console's line",
          keys.get("msg", "").startswith("No key store could be read at "), True)
    check("unreadable store: calls", calls(ws["ws3"]), [])
    info = result_of(fleet.task_results(report, 1), "ws3")
    check("unreadable store: korvel_info", (info.get("failed", False), info.get("key_store_read"),
                                            info.get("customer", "absent")), (False, False, None))
    hung = result_of(fleet.task_results(report), "ws4")
    check("hanging manager console fails", (hung.get("failed"), hung.get("runs")), (True, 1))
    check("hanging manager console: the timeout said", "did not end within 3 seconds" in hung.get("msg", ""),
          True)
    left_running = [line for line in ws["ws4"].command_lines()
                    if re.search(r"KorvelDisplayData|KorvelManagerConsole|korvel-standin|sleep|sudo", line)]
    check("nothing of the run left on ws4", left_running, [])


def details_take_turns_with_deletions(hosts, ws):
    # ws4: korvel_customer takes turns with korvel_keys (no deletion while the details are
    # stored, which takes the manager console 2 seconds), and honours its timeout.
    customer = ("    - tarn.korvel.korvel_customer: {company_name: Atelier Nord, first_name: Maja, "
                "last_name: Lindqvist, email: maja@nord.example, phone: '+46 8 555 01 00'%s}\n")
    os.remove(ws["ws4"].path("/opt/tarn/hang-deletions"))
    ws["ws4"].write("/opt/tarn/slow-set", "")
    ws["ws4"].write(fleet.PRODUCT + "/etc/korvel-keys/keys.xml", store_of(ws["ws4"]))
    ws["ws4"].write("/opt/tarn/calls.log", "")
    side_by_side = [hosts.start_play(customer % "", ["--limit", "ws4"]),
                    hosts.start_play("    - tarn.korvel.korvel_keys: {application: 71, module: 11}\n",
                                     ["--limit", "ws4"])]
    outcomes = [result_of(fleet.task_results(hosts.finish(play)[0]), "ws4") for play in side_by_side]
    check("korvel_customer beside korvel_keys: failed", [o.get("failed", False) for o in outcomes],
          [False, False])
    log = calls(ws["ws4"])
    storing = [i for i, line in enumerate(log) if line.startswith("--setUserInfo")]
    check("korvel_customer beside korvel_keys: the details stored, start and end", len(storing), 2)
    during = [line for line in log[storing[0]:storing[-1]] if line.startswith("--delete")] if storing else []
    check("korvel_customer beside korvel_keys: deletions while storing", during, [])
    check("korvel_customer beside korvel_keys: deletions",
          len([line for line in log if line.startswith("--delete")]), len(KEYS))
    os.remove(ws["ws4"].path("/opt/tarn/slow-set"))
    ws["ws4"].write("/opt/tarn/hang-set", "")
    # The example's details again, so that the task has something to store.
    with open(os.path.join(fleet.SOURCE, "examples", "userinfo.xml"), encoding="utf-8") as example:
        ws["ws4"].write(fleet.PRODUCT + "/etc/korvel-data/userinfo.xml", example.read())
    started = time.monotonic()
    report, _ = hosts.play(customer % ", timeout: 3" + "      ignore_errors: true\n", ["--limit", "ws4"])
    took = time.monotonic() - started
    hung = result_of(fleet.task_results(report), "ws4")
    check("korvel_customer past its timeout: failed", hung.get("failed"), True)
    check("korvel_customer past its timeout: said", "did not end within 3 seconds" in hung.get("msg", ""), True)
    check("korvel_customer past its timeout: within 30 s of play", took < 30, True)
    check("korvel_customer past its timeout: customer is what -c shows, not what was asked",
          (hung.get("customer") or {}).get("email"), "maja.lindqvist@atelier-nord.example")
    os.remove(ws["ws4"].path("/opt/tarn/hang-set"))


def an_escaping_and_a_refusing_manager_console(hosts, ws):
    # ws4: a manager console that stores each of XML's five predefined entities stores the
    # details asked for (each entity read back as its character), and a
    # second run changes nothing; one that refuses fails the task, whose customer is what -c
    # shows then, not what was asked for.
    ws["ws4"].write("/opt/tarn/escaping-set", "")
    ampersand = "    - tarn.korvel.korvel_customer: {company_name: 'Nord & \"Co\" <''AB''>'}\n"
    first, second = (result_of(fleet.task_results(hosts.play(ampersand, ["--limit", "ws4"])[0]), "ws4")
                     for _ in range(2))
    check("an escaping manager console: first run", (first.get("failed", False), first.get("changed")),
          (False, True))
    check("an escaping manager console: second run", (second.get("failed", False), second.get("changed")),
          (False, False))
    check("an escaping manager console: stored with all five entities",
          "Nord &amp; &quot;Co&quot; &lt;&apos;AB&apos;&gt;" in ws["ws4"].read(
              fleet.PRODUCT + "/etc/korvel-data/userinfo.xml"), True)
    os.remove(ws["ws4"].path("/opt/tarn/escaping-set"))
    ws["ws4"].write("/opt/tarn/refuse-set", "")
    report, _ = hosts.play("    - tarn.korvel.korvel_customer: {company_name: Other AB}\n"
                           "      ignore_errors: true\n", ["--limit", "ws4"])
    refused = result_of(fleet.task_results(report), "ws4")
    check("a refused store: failed, and its one sentence", (refused.get("failed"), refused.get("msg")),
          (True, "KorvelDisplayData -S ended with exit status 1; customer is what -c shows after it."))
    check("a refused store: customer as -c shows it", (refused.get("customer") or {}).get("company_name"),
          "Nord &amp; &quot;Co&quot; &lt;&apos;AB&apos;&gt;")
    check("a refused store: the prompts", any("ompany" in line for line in refused.get("stdout_lines", [])),
          True)
    os.remove(ws["ws4"].path("/opt/tarn/refuse-set"))


def a_signal_to_the_consoles_group(hosts, ws):
    # A signal to the console's process group while the manager console runs, through the
    # workstation's real sudo (Debian's use_pty): one that ignores SIGTERM and finishes is
    # reported done, the deletion stops after it; one that dies of it (sudo passes it on) is
    # reported so. The console ends with 143 either way, and nothing of the command outlives it.
    group_sigterm = (
        "    - shell: |\n"
        "        setsid /opt/tarn/tarn-korvel/bin/KorvelDisplayData -d 71 11 > /tmp/console.out 2>&1 &\n"
        "        console=$!\n"
        "        until [ -s /opt/tarn/calls.log ]; do sleep 0.05; done\n"
        "        sleep 0.3\n"
        "        kill -TERM -$console\n"
        "        status=0; wait $console || status=$?\n"
        "        echo \"exit $status\"; cat /tmp/console.out\n"
        # The processes of this workstation, but this shell, that belong to a command (the
        # patterns are split so that this script's own command line matches none of them).
        "        me=$(readlink /proc/$$/ns/mnt); left=0\n"
        "        for p in /proc/[0-9]*; do\n"
        "          [ \"${p#/proc/}\" != $$ ] && [ \"$(readlink $p/ns/mnt 2>/dev/null)\" = \"$me\" ] || continue\n"
        "          case $(tr '\\0' ' ' < $p/cmdline 2>/dev/null) in\n"
        "            *Korvel\"Manager\"Console*|*korvel-\"standin\"*|\"sleep \"[16]*) left=$((left + 1)) ;;\n"
        "          esac\n"
        "        done\n"
        "        echo \"left: $left\"\n"
    )
    rows = (
        ("steady-deletions", "[manager console] deleted key K00-AAAAAAAA of module 11 of application 71",
         "Interrupted after key 1 of 16; -k shows the keys that are left."),
        ("hang-deletions", "Error, can not delete key 1 of 16, the manager console was ended by signal 15.",
         "Interrupted at key 1 of 16; -k shows the keys that are left."),
    )
    for flag, reported, stopped in rows:
        for other in ("steady-deletions", "hang-deletions", "refuse-deletions"):
            if os.path.exists(ws["ws1"].path("/opt/tarn/" + other)):
                os.remove(ws["ws1"].path("/opt/tarn/" + other))
        ws["ws1"].write("/opt/tarn/" + flag, "")
        ws["ws1"].write(fleet.PRODUCT + "/etc/korvel-keys/keys.xml", store_of(ws["ws1"]))
        ws["ws1"].write("/opt/tarn/calls.log", "")
        report, _ = hosts.play(group_sigterm, ["--limit", "ws1"])
        shown = result_of(fleet.task_results(report), "ws1").get("stdout_lines", [])
        check("group SIGTERM, %s: the console's report" % flag,
              (shown[:1], reported in shown, shown[-2:]), (["exit 143"], True, [stopped, "left: 0"]))
        check("group SIGTERM, %s: calls" % flag,
              len([line for line in calls(ws["ws1"]) if line.startswith("--delete")]), 1)
    os.remove(ws["ws1"].path("/opt/tarn/hang-deletions"))


def every_sshd_still_runs(hosts, ws):
    for workstation in hosts.workstations:
        if workstation.process is not None and workstation.process.poll() is not None:
            failures.append("sshd of %s ended early:\n%s" % (workstation.name, workstation.log()))


# The scenario, step by step: each builds on what the steps before it left on the workstations.
STEPS = (
    the_facts,
    check_mode_changes_nothing,
    a_module_emptied,
    a_second_play_changes_nothing,
    details_stored_and_request_exported,
    four_things_at_once,
    details_take_turns_with_deletions,
    an_escaping_and_a_refusing_manager_console,
    a_signal_to_the_consoles_group,
    every_sshd_still_runs,
)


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
        fleet.run_steps(STEPS, hosts, ws)
    return fleet.verdict("fleet: every play did what it says, on 4 workstations and one unreachable")


def fleet_yaml(value):
    """`value` as a YAML double-quoted scalar."""
    return '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"')


if __name__ == "__main__":
    sys.exit(main())
