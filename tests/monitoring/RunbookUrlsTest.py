#!/usr/bin/python3
"""Every alert's runbook_url honours the external label korvel_runbooks: the rules' unit tests
are played again by promtool with that label set, each expected runbook_url moved to its
address; and every alert of the rules fires in at least one of those tests.
    RunbookUrlsTest.py <promtool> <korvel.rules.yml> <korvel.rules.test.yml>
"""
import os
import subprocess
import sys
import tempfile

import yaml

RUNBOOKS = "https://runbooks.example/korvel/runbooks.html"
SHIPPED = "file:///usr/share/korveldisplaydata/runbooks.html"


def main():
    promtool, rules, tests = sys.argv[1:4]
    with open(rules, encoding="utf-8") as source:
        alerts = {rule["alert"] for group in yaml.safe_load(source)["groups"] for rule in group["rules"]}
    with open(tests, encoding="utf-8") as source:
        suite = yaml.safe_load(source)
    fired = set()
    for group in suite["tests"]:
        group["external_labels"] = dict(group.get("external_labels") or {}, korvel_runbooks=RUNBOOKS)
        for case in group.get("alert_rule_test", []):
            for alert in case.get("exp_alerts") or []:
                fired.add(case["alertname"])
                url = alert["exp_annotations"]["runbook_url"]
                alert["exp_annotations"]["runbook_url"] = RUNBOOKS + url[url.index("#"):]
    suite["rule_files"] = [os.path.abspath(rules)]
    failures = sorted(alerts - fired)
    if failures:
        print("FAIL: alerts no test fires: %s" % ", ".join(failures))
    with tempfile.NamedTemporaryFile("w", suffix=".yml", encoding="utf-8", delete=False) as moved:
        yaml.safe_dump(suite, moved, sort_keys=False, allow_unicode=True)
    try:
        played = subprocess.run([promtool, "test", "rules", moved.name], capture_output=True, text=True)
    finally:
        os.unlink(moved.name)
    if played.returncode != 0:
        print("FAIL: with korvel_runbooks set:\n" + (played.stdout + played.stderr)[-4000:])
        failures.append("promtool")
    if failures:
        return 1
    print("every alert's runbook_url honours korvel_runbooks (%d alerts)" % len(alerts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
