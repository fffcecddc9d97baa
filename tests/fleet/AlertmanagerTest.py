#!/usr/bin/python3
# The shipped Alertmanager example, run by Debian's Alertmanager on 127.0.0.1, given alerts
# straight through its API as Prometheus would send them, two of a kind each time:
#   three workstations with alerts make three notifications, one for each, each holding only its
#   own (a silent workstation's alert among them);
#   an expired key holds back the "expires soon" of that key alone: another key of the same
#   workstation and file that expires soon is notified.
# Its waits are shortened to seconds, as in MonitoringTest.py; the rest stands as shipped.
#   AlertmanagerTest.py <Alertmanager configuration>
# Exits 77 (skipped) where Debian's prometheus-alertmanager is missing.
import datetime
import json
import os
import shutil
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fleet  # noqa: E402
from fleet import check  # noqa: E402
from MonitoringTest import ALERTMANAGER, Webhook, start_alertmanager, stop  # noqa: E402

SKIPPED = 77
FILE = "/home/valdro/Desktop/keys.xml"


def alert(name, instance, key_number=None):
    labels = dict(alertname=name, instance=instance, severity="warning")
    if key_number is not None:
        labels.update(file=FILE, key_number=str(key_number), application="71", module="11")
    return dict(labels=labels, annotations=dict(summary=name),
                startsAt=datetime.datetime.now(datetime.timezone.utc).isoformat())


def post(port, alerts):
    request = urllib.request.Request("http://127.0.0.1:%d/api/v2/alerts" % port, data=json.dumps(alerts).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.status


def ready(port):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/-/ready" % port, timeout=1) as answer:
            return answer.status == 200
    except OSError:
        return False


def main():
    if not os.access(ALERTMANAGER, os.X_OK):
        print("skipped: the Alertmanager test needs " + ALERTMANAGER)
        return SKIPPED
    shipped = os.path.abspath(sys.argv[1])
    base = tempfile.mkdtemp(prefix="korvel-alertmanager-")
    webhook = Webhook()
    process = None
    try:
        process, port = start_alertmanager(base, shipped, webhook.port)
        deadline = time.monotonic() + 30
        while not ready(port) and time.monotonic() < deadline:
            time.sleep(0.2)
        sent = [
            alert("KorvelKeyExpired", "ws6", 1),
            alert("KorvelKeyExpiresSoon", "ws6", 1),
            alert("KorvelKeyExpiresSoon", "ws6", 2),
            alert("KorvelMetricsAbsent", "ws7"),
            alert("KorvelKeyExpiresSoon", "ws7", 1),
            alert("KorvelWorkstationSilent", "ws8"),
        ]
        # Sent again as Prometheus resends them, until the first notifications are in.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            check("the Alertmanager takes the alerts", post(port, sent), 200)
            with webhook.lock:
                if {labels.get("instance") for labels, _ in webhook.notifications} >= {"ws6", "ws7", "ws8"}:
                    break
            time.sleep(0.5)
        time.sleep(3)  # a repeat or two, in which a wrong grouping or a late alert would show
        with webhook.lock:
            notifications = list(webhook.notifications)
        groups = {}
        for group, alerts in notifications:
            names = sorted((a["alertname"], a.get("key_number", "")) for a in alerts)
            groups.setdefault(json.dumps(group, sort_keys=True), set()).add(tuple(names))
            check("one workstation per notification", len({a["instance"] for a in alerts}), 1)
        check("the notifications' groups", sorted(groups),
              [json.dumps({"instance": "ws6"}), json.dumps({"instance": "ws7"}), json.dumps({"instance": "ws8"})])
        check("ws8's notification: its silence alone", groups.get(json.dumps({"instance": "ws8"})),
              {(("KorvelWorkstationSilent", ""),)})
        check("ws6's notification: the expired key, and the other key that expires soon",
              groups.get(json.dumps({"instance": "ws6"})),
              {(("KorvelKeyExpired", "1"), ("KorvelKeyExpiresSoon", "2"))})
        check("ws7's notification", groups.get(json.dumps({"instance": "ws7"})),
              {(("KorvelKeyExpiresSoon", "1"), ("KorvelMetricsAbsent", ""))})
    finally:
        if process is not None:
            stop(process)
        webhook.stop()
        shutil.rmtree(base, ignore_errors=True)
    return fleet.verdict("Alertmanager: one notification per workstation; an expired key holds back only its own warning")


if __name__ == "__main__":
    sys.exit(main())
