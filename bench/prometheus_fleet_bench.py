#!/usr/bin/python3
"""Prometheus at fleet scale, measured: Debian's Prometheus scrapes N simulated workstations (one
target each) with the shipped rules, and the figures an operator sizes by are printed: head
series, resident memory, samples appended a second, each rule group's evaluation time, and the
alerts raised, by name, against those the simulated problems must raise.

Each workstation's key data is the console's real --metrics output: the eight kinds of
workstation of tests/fleet/fleet.py (one problem each), each laid out and read once by the
console built with the product's paths, in a mount namespace of its own. A small exporter of
this benchmark's own, on 127.0.0.1, serves workstation i the output of kind i % 8 (one target
per workstation, through Prometheus's relabelling, as a multi-target exporter is scraped); the
node exporter's own series, which the rules do not read, are left out.

    prometheus_fleet_bench.py <console with the product's paths> <korvel.rules.yml> [N] [seconds]

As root (the namespaces); N is 10 000 and the run 300 seconds unless given. Everything it starts
listens on 127.0.0.1 only and is stopped by its process id.
"""
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import types
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fleet"))

import fleet  # noqa: E402

PROMETHEUS = "/usr/bin/prometheus"
# What each kind must raise, once the rules' "for" has passed or while it is pending.
EXPECTED = {
    "a key expiring in 10 days": {"KorvelKeyExpiresSoon": 1},
    "an expired key": {"KorvelKeyExpired": 1},
    "customer details missing": {"KorvelCustomerDetailsMissing": 2},
    "a key store that cannot be read": {"KorvelKeyStoreUnreadable": 1},
    "an import that left a key out": {"KorvelImportIncomplete": 1},
    "keys with no known expiry": {"KorvelKeysUndated": 1},
}


def metrics_of_each_kind(console, base):
    """The --metrics text of each kind of workstation, as the console prints it there."""
    texts = []
    today = time.gmtime()
    today = __import__("datetime").date(today.tm_year, today.tm_mon, today.tm_mday)
    owner = types.SimpleNamespace(base=base)
    for index, kind in enumerate(fleet.VARIETIES):
        station = fleet.Workstation(owner, "kind%d" % index)
        fleet.lay_out_variety(station, console, index, today)
        binds = " && ".join("mount --bind %s %s" % (station.path(inside), inside) for inside, _ in fleet.OWN_FOLDERS)
        printed = subprocess.run(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             binds + " && exec %s/bin/KorvelDisplayData --metrics /home/valdro/Desktop/export.xml" % fleet.PRODUCT],
            capture_output=True, check=True)
        texts.append((kind, printed.stdout))
    return texts


class Exporter(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 1024

    def handle_error(self, request, client_address):
        # A scrape Prometheus gave up on as it stopped: nothing to say.
        pass


def serve(texts):
    """The exporter: /metrics?ws=wsN answers the text of kind (N - 1) % 8."""

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):  # noqa: N802 (the name http.server asks for)
            query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
            number = int(query.get("ws", ["ws1"])[0][2:])
            body = texts[(number - 1) % len(texts)][1]
            self.send_response(200)
            self.send_header("Content-Type", "text/plain; version=0.0.4")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = Exporter(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def query(port, expression):
    url = "http://127.0.0.1:%d/api/v1/query?%s" % (port, urllib.parse.urlencode({"query": expression}))
    with urllib.request.urlopen(url, timeout=30) as answer:
        return json.load(answer)["data"]["result"]


def main():
    if os.geteuid() != 0:
        print("needs root (mount namespaces)")
        return 77
    console, rules = sys.argv[1], os.path.abspath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    seconds = int(sys.argv[4]) if len(sys.argv) > 4 else 300
    base = tempfile.mkdtemp(prefix="korvel-prometheus-bench-", dir="/var/tmp")
    os.chmod(base, 0o755)
    process = None
    exporter = None
    try:
        texts = metrics_of_each_kind(console, base)
        series_each = [text.count(b"\n") - text.count(b"\n#") for _, text in texts]
        exporter = serve(texts)
        port = fleet.free_port()
        config = os.path.join(base, "prometheus.yml")
        with open(config, "w", encoding="utf-8") as out:
            out.write(
                "global:\n  scrape_interval: 60s\n  scrape_timeout: 10s\n  evaluation_interval: 60s\n"
                "rule_files:\n  - %s\n"
                "scrape_configs:\n  - job_name: workstations\n    metrics_path: /metrics\n"
                "    file_sd_configs: [{files: ['%s/targets.json']}]\n"
                "    relabel_configs:\n"
                "      - {source_labels: [__address__], target_label: __param_ws}\n"
                "      - {source_labels: [__address__], target_label: instance}\n"
                "      - {target_label: __address__, replacement: '127.0.0.1:%d'}\n"
                "  - job_name: prometheus\n    scrape_interval: 15s\n"
                "    static_configs: [{targets: ['127.0.0.1:%d']}]\n"
                % (rules, base, exporter.server_address[1], port))
        with open(os.path.join(base, "targets.json"), "w", encoding="utf-8") as out:
            json.dump([{"targets": ["ws%d" % n for n in range(1, count + 1)]}], out)
        log = open(os.path.join(base, "prometheus.log"), "w", encoding="utf-8")
        started = time.monotonic()
        process = subprocess.Popen(
            [PROMETHEUS, "--config.file=" + config, "--storage.tsdb.path=" + os.path.join(base, "tsdb"),
             "--web.listen-address=127.0.0.1:%d" % port],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        time.sleep(seconds)
        up = query(port, 'count(up{job="workstations"} == 1)')
        head = query(port, "prometheus_tsdb_head_series")
        memory = query(port, "process_resident_memory_bytes")
        samples = query(port, "rate(prometheus_tsdb_head_samples_appended_total[2m])")
        durations = query(port, "prometheus_rule_group_last_duration_seconds")
        scrape = query(port, 'avg(scrape_duration_seconds{job="workstations"})')
        alerts = query(port, 'count by (alertname) (ALERTS{alertstate=~"firing|pending"})')
        cpu = query(port, "rate(process_cpu_seconds_total[2m])")
        value = (lambda result: float(result[0]["value"][1]) if result else float("nan"))
        print("prometheus at %d workstations, after %d s (scrape and rule interval 60 s):" % (count, seconds))
        print("  targets up:                  %d" % value(up))
        print("  series a workstation:        %s (by kind)" % ", ".join(str(n) for n in series_each))
        print("  head series:                 %d" % value(head))
        print("  resident memory:             %.0f MiB" % (value(memory) / 2 ** 20))
        print("  samples appended a second:   %.0f" % value(samples))
        print("  CPU (cores):                 %.2f" % value(cpu))
        print("  mean scrape duration:        %.3f s" % value(scrape))
        for group in durations:
            print("  rule group %-17s %.3f s to evaluate" % (group["metric"].get("rule_group", "").split(";")[-1],
                                                          float(group["value"][1])))
        raised = {a["metric"]["alertname"]: int(float(a["value"][1])) for a in alerts}
        wanted = {}
        for index in range(count):
            for name, number in EXPECTED.get(fleet.VARIETIES[index % len(fleet.VARIETIES)], {}).items():
                wanted[name] = wanted.get(name, 0) + number
        print("  alerts firing or pending:    %s" % json.dumps(raised, sort_keys=True))
        print("  alerts the problems raise:   %s" % json.dumps(wanted, sort_keys=True))
        print("  %s" % ("the alerts are right in number" if raised == wanted else "THE ALERTS DIFFER"))
        print("  (%.0f s from start)" % (time.monotonic() - started))
        return 0 if raised == wanted else 1
    finally:
        if process is not None:
            process.terminate()
            process.wait(timeout=60)
        if exporter is not None:
            exporter.shutdown()
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
