#!/usr/bin/python3
# The monitoring of a fleet, for real, from the workstation to a person: five simulated
# workstations, each in a mount namespace of its own with its own product files (fleet.py), its
# own textfile folder at /var/lib/prometheus/node-exporter and its own node exporter on
# 127.0.0.1. In each the metrics collector runs under the restrictions korvel-metrics.service
# sets (emulated, as systemd is not PID 1 here: read from the shipped unit), then Debian's
# prometheus-node-exporter serves the folder. One Prometheus scrapes the five with the shipped
# alert rules and sends to a real Alertmanager with the shipped example configuration, whose
# receiver is a webhook served by this test. Each workstation has one problem:
#   ws1 serves no korvel.prom at all;
#   ws2 a korvel.prom the node exporter cannot parse;
#   ws3 names a FIFO and a pattern that matches nothing (its real file dates its keys);
#   ws4 has a key expiring in 18 days that is no longer in its store: no alert at all;
#   ws5 a stored key expiring in 10 days, in a file of the desktop user's that only they may read,
#   whose path holds blanks;
#   ws6 a stored key expiring in 12 days, until its node exporter is stopped (by its id) once the
#   others' alerts have settled: then its key's alert gives way to KorvelWorkstationSilent.
# ws4's collector settings are the package's (naming nothing: the console's own settings name the
# desktop's *.xml), ws5's the manual's example, each as it stands.
# The webhook must receive, for each, the alerts of its own problem and no other, each with its
# description; a silence made with amtool keeps ws5's from arriving again while the others do.
# Then the stale alert's rule is tried on the file label the real node exporter gives.
# The test's copies of the rules and of the Alertmanager configuration shorten every "for" and
# the Alertmanager's waits to seconds, so that the test takes seconds, not hours; the rest stands
# as shipped. Every process is started here and stopped by its id. No traffic leaves 127.0.0.1.
#   MonitoringTest.py <console with the product's paths> <collector> <alert rules>
#                     <collector's unit> <Alertmanager configuration> <promtool>
# Exits 77 (skipped) where it cannot run: not root, or a program missing.
import datetime
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fleet  # noqa: E402
from fleet import check, failures  # noqa: E402

SKIPPED = 77
NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"
PROMETHEUS = "/usr/bin/prometheus"
ALERTMANAGER = "/usr/bin/prometheus-alertmanager"
AMTOOL = "/usr/bin/amtool"
TEXTFILE = "/var/lib/prometheus/node-exporter"
COLLECTOR = fleet.PRODUCT + "/bin/korvel-metrics"
DESKTOP = "/home/valdro/Desktop"
DESKTOP_USER = 1000
DEADLINE_SECONDS = 60

# What reaches the webhook for each workstation: alert names, and for each the words its
# description must hold.
WANTED = {
    "ws1": {("KorvelMetricsAbsent", "answers, but has given no korvel_key_store_readable")},
    "ws2": {("KorvelMetricsUnparsable", "node_textfile_scrape_error has been 1 on ws2")},
    "ws3": {
        ("KorvelExportedKeysUnreadable", DESKTOP + "/planted.fifo: it cannot be read"),
        ("KorvelExportedKeysUnreadable", "The pattern /home/valdro/Old/*.xml matches no file"),
    },
    "ws4": set(),
    "ws5": {("KorvelKeyExpiresSoon", "WARNING - key 1 of /home/valdro/Key exports/keys 2026.xml (module 11 of "
                                     "application 71")},
    "ws6": {("KorvelKeyExpiresSoon", "WARNING - key 1 of /home/valdro/Desktop/export.xml (module 11 of application 71")},
}


def exported_file(keys):
    """An exported key file of module 11 of application 71: `keys` is a list of (key ID, last day)."""
    text = "<keys>\n"
    for number, (key_id, last_day) in enumerate(keys, 1):
        text += (
            "<key>\n<key_nb>%d</key_nb>\n<application_ID>71</application_ID>\n<module_ID>11</module_ID>\n"
            "<start_date>2026-01-01</start_date>\n<computer_name>WS</computer_name>\n"
            "<expiration_date>%s</expiration_date>\n<key_id>%s</key_id>\n</key>\n" % (number, last_day, key_id)
        )
    return text


def shipped_settings():
    """The collector's settings file as the package installs it (the README sets none): it names
    no file, so the console judges those its own settings name (the desktop's *.xml)."""
    with open(os.path.join(fleet.SOURCE, "monitoring", "korvel-metrics.default"), encoding="utf-8") as shipped:
        return shipped.read()


def manual_settings():
    """The manual's example of a settings file that names a path with blanks."""
    with open(os.path.join(fleet.SOURCE, "docs", "KorvelDisplayData.1"), encoding="utf-8") as manual:
        text = manual.read()
    example = re.search(r'\.nf\n(KORVEL_METRICS_FILES="\n.*?\n")\n\.fi', text, re.S).group(1)
    return example + "\n"


def own_file(workstation, fixed, content):
    """A file of the desktop user's, in a folder of theirs, that only they may read: only root's
    CAP_DAC_READ_SEARCH lets the collector read it, as on a workstation."""
    workstation.write(fixed, content)
    path = workstation.path(fixed)
    for mode, at in ((0o600, path), (0o700, os.path.dirname(path))):
        os.chown(at, DESKTOP_USER, DESKTOP_USER)
        os.chmod(at, mode)


def lay_out(workstation, console, collector, today):
    """The workstation's files and its settings; returns whether its collector runs."""
    store = fleet.key_store([(71, "Valdro Studio", [(11, "Renderer", ["K1", "K2"])])])
    workstation.lay_out(console, store)
    # The collector where the workstation sees it: the tree it was built in may lie below /tmp
    # or /home, which the workstation replaces with its own.
    shutil.copy(collector, workstation.path(COLLECTOR))

    def day(days):
        # A key whose last day is `days` - 1 days from today runs out at its end, in `days` days.
        return (today + datetime.timedelta(days=days - 1)).isoformat()

    keys = {
        "ws4": [("K-GONE", day(18)), ("K1", day(200)), ("K2", day(200))],
        "ws5": [("K2", day(200))],
        "ws6": [("K1", day(12)), ("K2", day(200))],
    }.get(workstation.name, [("K1", day(200)), ("K2", day(200))])
    own_file(workstation, DESKTOP + "/export.xml", exported_file(keys))
    if workstation.name == "ws5":
        own_file(workstation, "/home/valdro/Key exports/keys 2026.xml", exported_file([("K1", day(10))]))
    workstation.write("/tmp/reportImportKeys.json", '{"ImportSucceed": true}\n')
    textfile = os.path.join(workstation.dir, "textfile")
    os.makedirs(textfile, exist_ok=True)
    files = [DESKTOP + "/*.xml"]
    if workstation.name == "ws3":
        os.mkfifo(workstation.path(DESKTOP + "/planted.fifo"))
        files += [DESKTOP + "/planted.fifo", "/home/valdro/Old/*.xml"]
    if workstation.name == "ws2":
        with open(os.path.join(textfile, "korvel.prom"), "w", encoding="utf-8") as broken:
            broken.write("korvel_key_store_readable{ 1\n")
    settings = {"ws4": shipped_settings(), "ws5": manual_settings()}.get(
        workstation.name, 'KORVEL_METRICS_FILES="\n%s\n"\n' % "\n".join(files))
    with open(os.path.join(workstation.dir, "default"), "w", encoding="utf-8") as out:
        out.write(settings)
    return workstation.name not in ("ws1", "ws2")


def unit_settings(unit):
    """The [Service] settings of `unit`, as {name: [values]}."""
    settings = {}
    with open(unit, encoding="utf-8") as text:
        for line in text:
            line = line.strip()
            if "=" in line and not line.startswith("#"):
                name, value = line.split("=", 1)
                settings.setdefault(name, []).append(value)
    return settings


def restricted(unit, command):
    """A shell command that runs `command` under the file system and capability restrictions
    `unit` sets, as systemd would set them up, in a mount namespace of its own: its state folder
    writable, as its user, in its working folder, with its settings file read. Settings that hide
    or protect paths are emulated; one this does not know fails the test rather than be left
    out."""
    settings = unit_settings(unit)
    known_elsewhere = {
        "Type", "ExecStart", "TimeoutStartSec", "Description", "Documentation", "PrivateNetwork",
        "IPAddressDeny", "RestrictAddressFamilies", "ProtectKernelTunables", "ProtectKernelModules",
        "ProtectKernelLogs", "ProtectControlGroups", "ProtectClock", "ProtectHostname", "ProtectProc",
        "ProcSubset", "RestrictNamespaces", "RestrictRealtime", "RestrictSUIDSGID", "LockPersonality",
        "MemoryDenyWriteExecute", "RemoveIPC", "SystemCallArchitectures", "SystemCallFilter", "UMask",
        "PrivateDevices", "PrivateMounts", "Wants", "After", "StateDirectoryMode",
    }
    emulated = {"ProtectSystem", "ProtectHome", "ReadWritePaths", "ReadOnlyPaths", "InaccessiblePaths",
                "PrivateTmp", "TemporaryFileSystem", "CapabilityBoundingSet", "NoNewPrivileges", "StateDirectory",
                "WorkingDirectory", "User", "Group", "EnvironmentFile"}
    unknown = set(settings) - known_elsewhere - emulated
    if unknown:
        failures.append("the unit sets what the emulation does not know: " + ", ".join(sorted(unknown)))
    steps = []
    protect_system = settings.get("ProtectSystem", ["no"])[-1]
    read_only = {"yes": ["/usr", "/boot", "/efi"], "full": ["/usr", "/boot", "/efi", "/etc"], "strict": ["/"]}
    for path in read_only.get(protect_system, []):
        # Every mount at or below the path, the API file systems aside, read-only.
        steps.append(
            "awk '{print $5}' /proc/self/mountinfo | while read -r at; do case $at in %s|%s/*) case $at in "
            "/proc*|/sys*|/dev*) ;; *) mount -o remount,bind,ro \"$at\" || exit 1;; esac;; esac; done"
            % (path, path.rstrip("/"))
        )
    protect_home = settings.get("ProtectHome", ["no"])[-1]
    for home in ("/home", "/root", "/run/user"):
        if protect_home in ("yes", "tmpfs"):
            steps.append("if [ -d %s ]; then mount -t tmpfs -o ro tmpfs %s; fi" % (home, home))
        elif protect_home == "read-only":
            steps.append("if [ -d %s ]; then mount --bind %s %s && mount -o remount,bind,ro %s; fi" % ((home,) * 4))
    if settings.get("PrivateTmp", ["no"])[-1] in ("yes", "true"):
        steps.append("mount -t tmpfs tmpfs /tmp && mount -t tmpfs tmpfs /var/tmp")
    for value in settings.get("TemporaryFileSystem", []):
        for path in value.split():
            steps.append("mount -t tmpfs tmpfs %s" % path.split(":")[0])
    for value in settings.get("InaccessiblePaths", []):
        for path in value.split():
            steps.append("mount -t tmpfs -o ro,mode=000 tmpfs %s" % path.lstrip("-"))
    for value in settings.get("ReadOnlyPaths", []):
        for path in value.split():
            steps.append("mount --bind {0} {0} && mount -o remount,bind,ro {0}".format(path.lstrip("-")))
    for value in settings.get("ReadWritePaths", []):
        for path in value.split():
            steps.append("if [ -d {0} ]; then mount --bind {0} {0} && mount -o remount,bind,rw {0}; fi".format(path.lstrip("-")))
    # systemd makes the state folder and keeps it writable under ProtectSystem.
    for value in settings.get("StateDirectory", []):
        for name in value.split():
            steps.append("mkdir -p /var/lib/{0} && mount --bind /var/lib/{0} /var/lib/{0} && "
                         "mount -o remount,bind,rw /var/lib/{0}".format(name))
    for value in settings.get("EnvironmentFile", []):
        steps.append("set -a && . %s && set +a" % value.lstrip("-"))
    for value in settings.get("WorkingDirectory", []):
        steps.append("cd %s" % value)
    setpriv = ["setpriv"]
    if settings.get("User"):
        user = settings["User"][-1]
        setpriv += ["--reuid=" + user, "--regid=" + settings.get("Group", [user])[-1], "--init-groups"]
        steps.append("export HOME=$(getent passwd %s | cut -d: -f6) USER=%s LOGNAME=%s" % (user, user, user))
    bounding = " ".join(settings.get("CapabilityBoundingSet", []))
    if bounding:
        caps = ["+" + cap.lower()[len("cap_"):] for cap in bounding.split()]
        setpriv += ["--bounding-set", ",".join(["-all"] + caps), "--inh-caps", "-all"]
    if settings.get("NoNewPrivileges", ["no"])[-1] == "yes":
        setpriv.append("--no-new-privs")
    # The emulation must hold: / read-only where the unit asks for it.
    if protect_system == "strict":
        steps.append("if touch /.korvel-emulation-check 2>/dev/null; then echo 'emulation: / is writable' >&2; exit 1; fi")
    inner = " && ".join(steps + ["exec " + " ".join(setpriv + [command])])
    return "unshare --mount --propagation private sh -c %s" % shell_quote(inner)


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def start_workstation(workstation, port, collects, unit):
    """The collector under its unit's restrictions, then the node exporter, in the workstation's
    own mount namespace; returns the node exporter's process."""
    binds = [(workstation.path(inside), inside) for inside, _ in fleet.OWN_FOLDERS]
    binds.append((os.path.join(workstation.dir, "textfile"), TEXTFILE))
    binds.append((os.path.join(workstation.dir, "default"), "/etc/default/korvel-metrics"))
    script = " && ".join("mount --bind '%s' '%s'" % bind for bind in binds)
    if collects:
        script += " && " + restricted(unit, COLLECTOR)
    script += (
        " && exec %s --web.listen-address=127.0.0.1:%d --collector.disable-defaults"
        " --collector.textfile --collector.textfile.directory=%s" % (NODE_EXPORTER, port, TEXTFILE)
    )
    log = open(os.path.join(workstation.dir, "node-exporter.log"), "w", encoding="utf-8")
    process = subprocess.Popen(
        ["unshare", "--mount", "--propagation", "private", "sh", "-c", script],
        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
    )
    log.close()
    return process


def shortened_rules(rules, base):
    """The shipped rules with every "for" at 2 seconds."""
    with open(rules, encoding="utf-8") as text:
        shortened = re.sub(r"(?m)^(\s+for: )\S+$", r"\g<1>2s", text.read())
    path = os.path.join(base, "korvel.rules.yml")
    with open(path, "w", encoding="utf-8") as out:
        out.write(shortened)
    return path


def start_alertmanager(base, shipped, webhook_port):
    """The Alertmanager with the shipped configuration, its receiver the test's webhook and its
    waits in seconds; returns its process and port."""
    with open(shipped, encoding="utf-8") as text:
        config = text.read()
    config = re.sub(r"url: \S+", "url: http://127.0.0.1:%d/korvel-alerts" % webhook_port, config)
    config = re.sub(r"group_wait: \S+", "group_wait: 1s", config)
    config = re.sub(r"group_interval: \S+", "group_interval: 1s", config)
    config = re.sub(r"repeat_interval: \S+", "repeat_interval: 2s", config)
    path = os.path.join(base, "alertmanager.yml")
    with open(path, "w", encoding="utf-8") as out:
        out.write(config)
    port = fleet.free_port()
    log = open(os.path.join(base, "alertmanager.log"), "w", encoding="utf-8")
    process = subprocess.Popen(
        [ALERTMANAGER, "--config.file=" + path, "--storage.path=" + os.path.join(base, "alertmanager"),
         "--web.listen-address=127.0.0.1:%d" % port, "--cluster.listen-address="],
        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
    )
    log.close()
    return process, port


def start_prometheus(base, rules, ports, alertmanager_port):
    port = fleet.free_port()
    config = os.path.join(base, "prometheus.yml")
    with open(config, "w", encoding="utf-8") as out:
        out.write(
            "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
            "rule_files:\n  - %s\n"
            "alerting:\n  alertmanagers:\n    - static_configs: [{targets: ['127.0.0.1:%d']}]\n"
            "scrape_configs:\n  - job_name: workstations\n    static_configs:\n" % (rules, alertmanager_port)
        )
        for name, node_port in ports.items():
            out.write("      - targets: ['127.0.0.1:%d']\n        labels: {instance: %s}\n" % (node_port, name))
    log = open(os.path.join(base, "prometheus.log"), "w", encoding="utf-8")
    process = subprocess.Popen(
        ["unshare", "--mount", "--propagation", "private", PROMETHEUS, "--config.file=" + config,
         "--storage.tsdb.path=" + os.path.join(base, "tsdb"), "--web.listen-address=127.0.0.1:%d" % port],
        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
    )
    log.close()
    return process, port


class Webhook:
    """A small HTTP server on 127.0.0.1 that keeps every alert the Alertmanager posts."""

    def __init__(self):
        self.received = []  # (time, status, labels, annotations)
        self.notifications = []  # (group labels, [each alert's labels]), one per post
        self.lock = threading.Lock()
        webhook = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):  # noqa: N802 (the name http.server asks for)
                body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
                with webhook.lock:
                    webhook.notifications.append((body.get("groupLabels", {}), [a["labels"] for a in body["alerts"]]))
                    for alert in body["alerts"]:
                        webhook.received.append((time.monotonic(), alert["status"], alert["labels"], alert["annotations"]))
                self.send_response(200)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def firing_since(self, moment):
        """{instance: {(alert name, description)}} of the firing alerts received after `moment`."""
        found = {}
        with self.lock:
            for at, status, labels, annotations in self.received:
                if at >= moment and status == "firing":
                    found.setdefault(labels.get("instance", ""), set()).add(
                        (labels["alertname"], annotations.get("description", "")))
        return found

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def matches(found, wanted):
    """Whether each workstation got exactly its wanted alerts, each description holding its words."""
    for name, alerts in wanted.items():
        got = found.get(name, set())
        if len(got) != len(alerts):
            return False
        for alertname, words in alerts:
            if not any(a == alertname and words in d for a, d in got):
                return False
    return set(found) <= set(wanted)


def api(port, path, **query):
    address = "http://127.0.0.1:%d/api/v1/%s?%s" % (port, path, urllib.parse.urlencode(query))
    with urllib.request.urlopen(address, timeout=5) as answer:
        return json.load(answer)["data"]


def instances(port, query):
    """The instances of the series a PromQL query gives, sorted."""
    return sorted(series["metric"].get("instance", "") for series in api(port, "query", query=query)["result"])


def readme_query():
    """The README's query for the keys each console judges WARNING or CRITICAL, by workstation."""
    with open(os.path.join(fleet.SOURCE, "README.md"), encoding="utf-8") as readme:
        lines = readme.read().splitlines()
    at = lines.index("The keys each workstation's console judges WARNING or CRITICAL, counted by workstation:")
    return lines[at + 2].strip()


def stale_rule_on_real_label(port, rules, promtool, base):
    """The stale alert's rule, tried with promtool on the file label of korvel.prom as the real
    node exporter gives it: a file last written at 0 is stale at 16 minutes, not at 15."""
    series = api(port, "query", query='node_textfile_mtime_seconds{instance="ws5"}')["result"]
    labels = [s["metric"]["file"] for s in series]
    check("the node exporter's korvel.prom label", labels, [TEXTFILE + "/korvel.prom"])
    if not labels:
        return
    test = os.path.join(base, "stale.test.yml")
    with open(test, "w", encoding="utf-8") as out:
        out.write(
            "rule_files: [%s]\nevaluation_interval: 1m\ntests:\n  - interval: 1m\n    input_series:\n"
            "      - series: %s\n        values: '0x20'\n    alert_rule_test:\n"
            "      - {eval_time: 15m, alertname: KorvelMetricsStale, exp_alerts: []}\n"
            "      - eval_time: 16m\n        alertname: KorvelMetricsStale\n        exp_alerts:\n"
            "          - exp_labels: {severity: warning, instance: ws5, file: %s}\n"
            "            exp_annotations:\n"
            "              summary: korvel.prom on ws5 is stale.\n"
            "              description: 'korvel.prom on ws5 was last written 16m 0s ago, where korvel-metrics.timer"
            " writes it every 5 minutes: its key data is old.'\n"
            "              runbook: 'KorvelDisplayData(1), ALERTS: KorvelMetricsStale'\n"
            "              runbook_url: 'file:///usr/share/korveldisplaydata/runbooks.html#KorvelMetricsStale'\n"
            % (json.dumps(rules), json.dumps('node_textfile_mtime_seconds{instance="ws5",file="%s"}' % labels[0]),
               json.dumps(labels[0]))
        )
    run = subprocess.run([promtool, "test", "rules", test], capture_output=True, text=True)
    check("the stale rule on the real label", (run.returncode, run.stdout[-400:]), (0, run.stdout[-400:]))


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    if os.geteuid() != 0:
        print("skipped: the monitoring test needs root, for the mount namespaces of its workstations")
        return SKIPPED
    needed = (NODE_EXPORTER, PROMETHEUS, ALERTMANAGER, AMTOOL, shutil.which("unshare"), shutil.which("setpriv"))
    missing = [p for p in needed if not p or not os.access(p, os.X_OK)]
    if missing:
        print("skipped: the monitoring test needs " + ", ".join(str(p) for p in missing))
        return SKIPPED
    console, collector, shipped_rules, unit, shipped_alertmanager, promtool = (
        os.path.abspath(argument) for argument in sys.argv[1:7])
    os.makedirs(TEXTFILE, exist_ok=True)  # the mount point of each workstation's own
    os.makedirs("/run/korvel-display-data", mode=0o755, exist_ok=True)
    os.makedirs("/etc/korveldisplaydata", mode=0o755, exist_ok=True)
    if not os.path.exists("/etc/default/korvel-metrics"):  # the mount point of each one's settings
        open("/etc/default/korvel-metrics", "w").close()
        planted_settings = True
    else:
        planted_settings = False
    hosts = fleet.Fleet(6, console)
    processes = []
    webhook = Webhook()
    try:
        today = datetime.datetime.now(datetime.timezone.utc).date()
        ports = {}
        for workstation in hosts.workstations:
            collects = lay_out(workstation, console, collector, today)
            ports[workstation.name] = fleet.free_port()
            processes.append(start_workstation(workstation, ports[workstation.name], collects, unit))
        alertmanager, alertmanager_port = start_alertmanager(hosts.base, shipped_alertmanager, webhook.port)
        processes.append(alertmanager)
        rules = shortened_rules(shipped_rules, hosts.base)
        prometheus, port = start_prometheus(hosts.base, rules, ports, alertmanager_port)
        processes.append(prometheus)

        # Every workstation's alerts arrive, and go on arriving as they repeat (every 2 s): the
        # alerts of the last 4 s are what is firing now.
        deadline = time.monotonic() + DEADLINE_SECONDS
        while time.monotonic() < deadline and not matches(webhook.firing_since(time.monotonic() - 4), WANTED):
            time.sleep(0.5)
        settled = time.monotonic()
        time.sleep(5)  # a few repeats, in which an inhibited or late alert would show
        found = webhook.firing_since(settled)
        for name, alerts in WANTED.items():
            check("alerts received for " + name, sorted(a for a, _ in found.get(name, set())),
                  sorted(a for a, _ in alerts))
        check("descriptions", matches(found, WANTED), True)
        # One date and one day count for one key: the alert gives the expiration date as ws5's
        # exported key file writes it (its last day), and the days left the console counts (10 for
        # a last day 9 days from today), as the page and keys.csv do.
        written = (today + datetime.timedelta(days=9)).isoformat()
        check("ws5's alert: its days left and the date its file writes",
              [d for _, d in found.get("ws5", set())
               if "has 10 days left, to the end of its expiration date %s, as the workstation's console" % written
               in d] != [], True)

        # A silence made with amtool: ws5's alert stops arriving, the others go on.
        am_url = "--alertmanager.url=http://127.0.0.1:%d" % alertmanager_port
        silence = subprocess.run(
            [AMTOOL, am_url, "silence", "add", "alertname=KorvelKeyExpiresSoon", "instance=ws5",
             "--comment=renewal ordered", "--author=test", "--duration=1h"],
            capture_output=True, text=True)
        check("amtool silence add", (silence.returncode, silence.stderr), (0, ""))
        time.sleep(1)
        silenced = time.monotonic()
        time.sleep(6)
        after = webhook.firing_since(silenced)
        check("ws5 after its silence", after.get("ws5"), None)
        check("ws1 after ws5's silence", sorted(a for a, _ in after.get("ws1", set())), ["KorvelMetricsAbsent"])

        check("the README's query: the keys judged WARNING or CRITICAL, by workstation",
              instances(port, readme_query()), ["ws5", "ws6"])
        check("keys stored", instances(port, "korvel_exported_key_stored == 0"), ["ws4"])
        # The collector, under its unit's restrictions, read every file it must.
        collected = ["ws3", "ws4", "ws5", "ws6"]
        for what in ("korvel_key_store_readable", "korvel_import_report_readable",
                     "korvel_customer_details_readable",
                     'korvel_exported_key_file_readable{file="%s/export.xml"}' % DESKTOP):
            check("read under the unit's restrictions: " + what, instances(port, what + " == 1"), collected)
        check("workstations scraped", instances(port, "up == 1"), ["ws1", "ws2", "ws3", "ws4", "ws5", "ws6"])
        stale_rule_on_real_label(port, shipped_rules, promtool, hosts.base)

        # ws6 goes silent: its node exporter stopped by its id. Its key's alert keeps firing on
        # what was last known, saying so, and KorvelWorkstationSilent names it beside.
        stop(processes[5])
        deadline = time.monotonic() + DEADLINE_SECONDS
        silent = {}
        while time.monotonic() < deadline:
            silent = webhook.firing_since(time.monotonic() - 4)
            if {a for a, _ in silent.get("ws6", set())} == {"KorvelKeyExpiresSoon", "KorvelWorkstationSilent"} \
                    and any("as last known" in d for _, d in silent.get("ws6", set())):
                break
            time.sleep(0.5)
        # (Its key's alert is one alert, whose description changed as it went silent.)
        check("ws6 silent: what fires for it", sorted({a for a, _ in silent.get("ws6", set())}),
              ["KorvelKeyExpiresSoon", "KorvelWorkstationSilent"])
        check("ws6 silent: its key's alert says it is what was last known",
              [d for a, d in silent.get("ws6", set()) if a == "KorvelKeyExpiresSoon" and "as last known" in d] != [],
              True)
        check("ws6 silent: the description says since when and what to check",
              [d for _, d in silent.get("ws6", set()) if "has had no answer from ws6 (job workstations) since "
               in d and "prometheus-node-exporter runs on it" in d] != [], True)
        check("ws1 still: its own alert", sorted(a for a, _ in silent.get("ws1", set())), ["KorvelMetricsAbsent"])
    finally:
        for process in processes:
            stop(process)
        webhook.stop()
        shutil.rmtree(hosts.base, ignore_errors=True)
        if planted_settings:
            os.remove("/etc/default/korvel-metrics")
    for process in processes:
        if process.returncode is None:
            failures.append("a process was left running: %d" % process.pid)
    return fleet.verdict("monitoring: each workstation's alerts, and no other, reach the webhook; a silence holds one back")


if __name__ == "__main__":
    sys.exit(main())
