#!/usr/bin/python3
# The monitoring of a fleet, for real: three simulated workstations, each in a mount namespace of
# its own with its own product files (fleet.py), its own textfile folder at
# /var/lib/prometheus/node-exporter and its own node exporter on 127.0.0.1; in each the metrics
# collector runs as korvel-metrics.service runs it, then Debian's prometheus-node-exporter serves
# the folder. One Prometheus scrapes the three with the shipped alert rules. Through its HTTP API:
#   ws1, whose key store cannot be read, is the only one Prometheus finds so, and alerted for it;
#   ws2, whose exported key expires in 18 days, likewise;
#   ws3, whose last import left a key out, likewise.
# Every process is started here and stopped by its id. No traffic leaves 127.0.0.1.
#   MonitoringTest.py <console with the product's paths> <collector> <alert rules>
# Exits 77 (skipped) where it cannot run: not root, or a program missing.
import datetime
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fleet  # noqa: E402

SKIPPED = 77
NODE_EXPORTER = "/usr/bin/prometheus-node-exporter"
PROMETHEUS = "/usr/bin/prometheus"
TEXTFILE = "/var/lib/prometheus/node-exporter"
COLLECTOR = fleet.PRODUCT + "/bin/korvel-metrics"
DEADLINE_SECONDS = 40

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append("%s: got %r, expected %r" % (what, got, expected))


def exported_file(expires):
    """An exported key file of one key of module 11 of application 71 that expires on `expires`."""
    return (
        "<keys>\n<key>\n<key_nb>1</key_nb>\n<application_ID>71</application_ID>\n<module_ID>11</module_ID>\n"
        "<start_date>2026-01-01</start_date>\n<computer_name>WS</computer_name>\n"
        "<expiration_date>%s</expiration_date>\n<key_id>K-%s</key_id>\n</key>\n" % (expires, expires)
    )


def lay_out(workstation, console, collector, today):
    store = fleet.key_store([(71, "Valdro Studio", [(11, "Renderer", ["K1", "K2"])])])
    workstation.lay_out(console, store)
    # The collector where the workstation sees it: the tree it was built in may lie below /tmp
    # or /home, which the workstation replaces with its own.
    shutil.copy(collector, workstation.path(COLLECTOR))
    days = 18 if workstation.name == "ws2" else 200
    # The key's last day is 17 days from today: it runs out at the end of it, in 18 days.
    last_day = today + datetime.timedelta(days=days - 1)
    workstation.write("/home/valdro/Desktop/export.xml", exported_file(last_day.isoformat()))
    imports = '{"ImportSucceed": true}\n' + ('{"ImportSucceed": false}\n' if workstation.name == "ws3" else "")
    workstation.write("/tmp/reportImportKeys.json", imports)
    if workstation.name == "ws1":
        os.remove(workstation.path(fleet.PRODUCT + "/etc/korvel-keys/keys.xml"))
    os.makedirs(os.path.join(workstation.dir, "textfile"), exist_ok=True)
    with open(os.path.join(workstation.dir, "default"), "w", encoding="utf-8") as settings:
        settings.write('KORVEL_METRICS_FILES="/home/valdro/Desktop/*.xml"\n')


def start_workstation(workstation, port):
    """The collector, as the service runs it, then the node exporter, in the workstation's own
    mount namespace; returns the node exporter's process."""
    binds = [(workstation.path(inside), inside) for inside, _ in fleet.OWN_FOLDERS]
    binds.append((os.path.join(workstation.dir, "textfile"), TEXTFILE))
    script = " && ".join("mount --bind '%s' '%s'" % bind for bind in binds)
    script += (
        " && set -a && . '%s' && set +a && '%s'"
        " && exec %s --web.listen-address=127.0.0.1:%d --collector.disable-defaults"
        " --collector.textfile --collector.textfile.directory=%s"
        % (os.path.join(workstation.dir, "default"), COLLECTOR, NODE_EXPORTER, port, TEXTFILE)
    )
    log = open(os.path.join(workstation.dir, "node-exporter.log"), "w", encoding="utf-8")
    process = subprocess.Popen(
        ["unshare", "--mount", "--propagation", "private", "sh", "-c", script],
        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
    )
    log.close()
    return process


def start_prometheus(base, rules, ports):
    port = fleet.free_port()
    config = os.path.join(base, "prometheus.yml")
    with open(config, "w", encoding="utf-8") as out:
        out.write(
            "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
            "rule_files:\n  - %s\n"
            "scrape_configs:\n  - job_name: workstations\n    static_configs:\n" % rules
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


def api(port, path, **query):
    address = "http://127.0.0.1:%d/api/v1/%s?%s" % (port, path, urllib.parse.urlencode(query))
    with urllib.request.urlopen(address, timeout=5) as answer:
        return json.load(answer)["data"]


def instances(port, query):
    """The instances of the series a PromQL query gives, sorted."""
    return sorted(series["metric"].get("instance", "") for series in api(port, "query", query=query)["result"])


def firing(port):
    """The firing alerts, as {alert name: sorted instances}."""
    alerts = {}
    for alert in api(port, "alerts")["alerts"]:
        if alert["state"] == "firing":
            alerts.setdefault(alert["labels"]["alertname"], []).append(alert["labels"].get("instance", ""))
    return dict((name, sorted(found)) for name, found in alerts.items())


def readme_query():
    """The README's query for the keys that expire within 30 days, by workstation."""
    with open(os.path.join(fleet.SOURCE, "README.md"), encoding="utf-8") as readme:
        lines = readme.read().splitlines()
    at = lines.index("Keys that expire within 30 days, by workstation:")
    return lines[at + 2].strip()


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
    missing = [p for p in (NODE_EXPORTER, PROMETHEUS, shutil.which("unshare")) if not p or not os.access(p, os.X_OK)]
    if missing:
        print("skipped: the monitoring test needs " + ", ".join(str(p) for p in missing))
        return SKIPPED
    console, collector, rules = (os.path.abspath(argument) for argument in sys.argv[1:4])
    os.makedirs(TEXTFILE, exist_ok=True)  # the mount point of each workstation's own
    os.makedirs("/run/lock", exist_ok=True)
    hosts = fleet.Fleet(3, console)
    processes = []
    try:
        today = datetime.datetime.now(datetime.timezone.utc).date()
        ports = {}
        for workstation in hosts.workstations:
            lay_out(workstation, console, collector, today)
            ports[workstation.name] = fleet.free_port()
            processes.append(start_workstation(workstation, ports[workstation.name]))
        prometheus, port = start_prometheus(hosts.base, rules, ports)
        processes.append(prometheus)

        wanted = {
            "KorvelKeyStoreUnreadable": ["ws1"],
            "KorvelKeyExpiresSoon": ["ws2"],
            "KorvelImportIncomplete": ["ws3"],
        }
        deadline = time.monotonic() + DEADLINE_SECONDS
        alerts = {}
        while time.monotonic() < deadline:
            try:
                alerts = firing(port)
                if all(alerts.get(name) == found for name, found in wanted.items()):
                    break
            except OSError:
                pass  # Prometheus is not listening yet
            time.sleep(0.5)
        for name, found in wanted.items():
            check("%s firing for" % name, alerts.get(name), found)
        check("the README's query: keys that expire within 30 days, by workstation",
              instances(port, readme_query()), ["ws2"])
        check("imports that left keys out", instances(port, 'korvel_import_keys{outcome="not_imported"} > 0'), ["ws3"])
        check("key stores that cannot be read", instances(port, "korvel_key_store_readable == 0"), ["ws1"])
        check("workstations scraped", instances(port, "up == 1"), ["ws1", "ws2", "ws3"])
        check("korvel.prom on each", instances(port, 'node_textfile_mtime_seconds{file=~"(.*/)?korvel\\\\.prom"}'),
              ["ws1", "ws2", "ws3"])
    finally:
        for process in processes:
            stop(process)
        shutil.rmtree(hosts.base, ignore_errors=True)
    for process in processes:
        if process.returncode is None:
            failures.append("a process was left running: %d" % process.pid)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("monitoring: each alert fires for its workstation alone, through Prometheus's API")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
