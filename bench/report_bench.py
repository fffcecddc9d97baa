#!/usr/bin/python3
"""The fleet report at fleet scale: the collection's page and CSV files written from synthetic
korvel_info results of many workstations (deterministic, seed 42; a tenth unreachable, a third
with a key expiring within 30 days, names with markup in them), then opened in Debian's headless
Chromium. Each run writes into a folder that holds a previous run of other results (seed 43:
other workstations unreachable, most with something changed), so that every row is compared and
a history is kept. Prints the time to write the five files, the state and the history, the page's
size, the time to DOMContentLoaded and the time of one sort by a column, each the median of its
runs, against its target.

    bench/report_bench.py [workstations] [runs]      (10 000 and 3 by default)
"""
import datetime
import os
import atexit
import random
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The collection, imported as Ansible imports it: from a tree that holds it as
# ansible_collections/tarn/korvel.
COLLECTIONS = tempfile.mkdtemp(prefix="korvel-collection-")
atexit.register(shutil.rmtree, COLLECTIONS, True)
os.makedirs(os.path.join(COLLECTIONS, "ansible_collections", "tarn"))
os.symlink(os.path.join(HERE, "..", "ansible"), os.path.join(COLLECTIONS, "ansible_collections", "tarn", "korvel"))
sys.path.insert(0, COLLECTIONS)

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report  # noqa: E402

TODAY = datetime.date(2026, 12, 13)


def synthetic(count, seed=42):
    """`count` workstations' results."""
    chance = random.Random(seed)
    results = {}
    for number in range(1, count + 1):
        name = "ws%05d" % number
        if chance.random() < 0.1:
            results[name] = dict(unreachable=True, msg="ssh: connect to host %s port 22: No route to host" % name)
            continue
        keys = []
        findings = []
        for key_number in range(1, chance.randint(2, 6)):
            left = chance.randint(-20, 400)
            last = TODAY + datetime.timedelta(days=left - 1)
            keys.append(dict(file="/home/valdro/Desktop/export.xml", key_number=key_number, application="71",
                             module=str(10 + key_number % 3), computer="WS-%d" % number,
                             start_date="2026-01-15", expiration_date=last.isoformat(),
                             stored=chance.random() < 0.9, days_left=left))
            # The findings the console gives such a key (30 and 7 days the bounds).
            if keys[-1]["stored"] and left <= 30:
                findings.append(dict(what="key_expired" if left <= 0 else "key_expiring",
                                     state="CRITICAL" if left <= 7 else "WARNING",
                                     words="key %d of /home/valdro/Desktop/export.xml (Valdro Studio, module %s) "
                                           "has %d days left" % (key_number, keys[-1]["module"], left),
                                     application=None, module=None, file="/home/valdro/Desktop/export.xml",
                                     key_number=key_number, days_left=left))
        modules = [dict(id=10 + m, name="Module <b>%d</b>" % m, key_count=chance.randint(0, 3)) for m in range(3)]
        results[name] = dict(
            key_store_read=chance.random() > 0.02,
            applications=[dict(id=71, name="Valdro Studio", modules=modules)],
            customer=dict(company_name="Atelier Nord", last_name="Lindqvist", first_name="Maja",
                          email="" if chance.random() < 0.05 else "maja@nord.example", phone="+46 8"),
            import_counts=dict(imported=2, total=2 if chance.random() > 0.1 else 3),
            import_modified="2026-12-01T09:30:00Z",
            exported_key_dates=keys,
            undated_keys=chance.randint(0, 1),
            bounds=dict(warning=30, critical=7),
            findings=findings,
            state=("CRITICAL" if any(f["state"] == "CRITICAL" for f in findings)
                   else "WARNING" if findings else "OK"),
        )
    return results


def chromium_times(page, runs):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu"):
        options.add_argument(argument)
    loads, sorts = [], []
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(120)
    try:
        for _ in range(runs):
            driver.get("about:blank")
            driver.get("file://" + page)
            loads.append(driver.execute_script(
                "var t = performance.getEntriesByType('navigation')[0];"
                "return t.domContentLoadedEventEnd - t.startTime;") / 1000.0)
            # One click on "Next expiry", until the frame that shows its result has been drawn.
            sorts.append(driver.execute_async_script(
                "var done = arguments[0], start = performance.now();"
                "document.querySelectorAll('#fleet thead button')[2].click();"
                "requestAnimationFrame(function () {"
                "  setTimeout(function () { done(performance.now() - start); }, 0);"
                "});") / 1000.0)
    finally:
        driver.quit()
    return statistics.median(loads), statistics.median(sorts)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    previous, results = synthetic(count, seed=43), synthetic(count)
    folder = tempfile.mkdtemp(prefix="korvel-report-bench-")
    first = datetime.datetime(2026, 12, 12, 6, 0, tzinfo=datetime.timezone.utc)
    writes = []
    for run in range(runs):
        shutil.rmtree(folder)
        korvel_report.write(folder, previous, first)
        started = time.perf_counter()
        written = korvel_report.write(folder, results, first + datetime.timedelta(days=1, minutes=run))
        writes.append(time.perf_counter() - started)
    page = os.path.join(folder, "fleet.html")
    size = os.path.getsize(page)
    load, sort = chromium_times(page, runs)
    print("fleet report, %d workstations (medians of %d runs, %d cores)" % (count, runs, os.cpu_count()))
    print("  (%d workstations changed since the previous run)" % written["summary"]["changed"])
    for what, value, target in (("writing files, state, history", statistics.median(writes), 5.0),
                                ("Chromium to DOMContentLoaded", load, 2.0),
                                ("one sort by a column", sort, 0.5)):
        print("  %-30s %6.2f s  (at most %.1f s: %s)" % (what, value, target, "met" if value <= target else "MISSED"))
    print("  %-30s %6.1f MB, fleet.csv %.1f MB, keys.csv %.1f MB, changes.csv %.1f MB, state.json %.1f MB" % (
        "the page's size", size / 1e6, *(os.path.getsize(os.path.join(folder, name)) / 1e6
                                         for name in ("fleet.csv", "keys.csv", "changes.csv", "state.json"))))
    shutil.rmtree(folder)


if __name__ == "__main__":
    main()
