#!/usr/bin/python3
# The fleet report, played and looked at as a person would: nine simulated workstations laid out
# as scripts/fleet.sh lays them out (fleet.VARIETIES: one with nothing wrong, then one problem
# each, hostile names among them), the ninth never started (unreachable). The collection's
# playbook tarn.korvel.fleet_report writes fleet.html, fleet.csv and keys.csv; then Debian's
# headless Chromium opens the page through WebDriver (chromium-driver, python3-selenium):
#   the rows most urgent first, their words and days left, the summary's counts;
#   no element a value tried to inject exists and no script of a value ran (no alert);
#   a click on a column header sorts by it, the filter hides the rows it does not match;
#   the CSV files parse with Python's csv and agree with the page; no key string anywhere.
# Then the next run, into the same folder: ws1's sshd stopped by its process id, ws7's store one
# key fewer, ws4's details filled in; the page shows ws1 from what it last gave and each change in
# words, links the first run's page, and the CSV files say the same. The collection's README's
# cron line runs the report from the service's settings file as the timer would, and the service
# and timer pass systemd-analyze (verify, and the service's exposure at most 4.0).
# It saves a picture of the next run's page (the README's).
#   ReportTest.py <console with the product's paths> <picture to write>
# Exits 77 (skipped) where it cannot run: not root, or a program missing.
import csv
import datetime
import io
import json
import os
import re
import shlex
import socket
import subprocess
import sys
import tarfile
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fleet  # noqa: E402
import MonitoringTest  # noqa: E402
from fleet import check, failures  # noqa: E402

SKIPPED = 77
CHROMIUM = "/usr/bin/chromium"
UNIT_TESTS = os.path.join(fleet.SOURCE, "ansible", "tests", "unit", "plugins", "plugin_utils")
CHROMEDRIVER = "/usr/bin/chromedriver"
# The order the page must show: by the console's verdict as --check orders them (CRITICAL, then
# UNKNOWN with those not reached, WARNING, OK), then expired, expiring (fewest days first),
# unreachable or unreadable, needing attention, the rest; ties by name.
EXPECTED_ORDER = ["ws3", "ws5", "ws9", "ws2", "ws4", "ws7", "ws8", "ws1", "ws6"]
# The next run's: ws1, not reached, among the unreachable by name; ws6, a module emptied, among
# those needing attention; ws4, its details filled in, among the rest.
NEXT_ORDER = ["ws3", "ws1", "ws5", "ws9", "ws2", "ws6", "ws7", "ws8", "ws4"]
SUMMARY = ("9 workstations: 1 with an expired key; 0 with a key of 7 days left or fewer, 1 of 30 days or fewer; "
           "%d unreachable or failed; 1 whose key store cannot be read; %d with an empty module; "
           "%d with customer details missing; "
           "1 with an incomplete import; 1 with keys of no known expiry; %d changed since the previous run.")
KEY_STRINGS = [key_id for key_id, _ in fleet.EXAMPLE_KEYS] + ["55AA-0000-1111-2222"]
# axe-core, the accessibility engine, from the npm registry at this version and no other: its
# tarball must have this integrity.
AXE_VERSION = "4.10.2"
AXE_INTEGRITY = "sha512-RE3mdQ7P3FRSe7eqCWoeQ/Z9QXrtniSjp1wUjt5nRC3WIpz5rSCve6o3fsZ2aCpJtrZjSZgjwXAoTO5k4tEI0w=="
AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]


def axe_source(base):
    """The pinned axe-core's axe.min.js, packed by npm from its registry and checked against the
    integrity pinned here; None, with a failure, when it cannot be had."""
    folder = tempfile.mkdtemp(prefix="axe-", dir=base)
    packed = subprocess.run(["npm", "pack", "axe-core@" + AXE_VERSION, "--json", "--pack-destination", folder],
                            capture_output=True, text=True, cwd=folder,
                            env=dict(os.environ, npm_config_cache=os.path.join(folder, "cache"), npm_config_update_notifier="false"))
    try:
        described = json.loads(packed.stdout)[0]
    except (ValueError, IndexError, KeyError):
        failures.append("npm pack axe-core@%s: %s" % (AXE_VERSION, (packed.stdout + packed.stderr)[-1000:]))
        return None
    check("axe-core's integrity", described.get("integrity"), AXE_INTEGRITY)
    with tarfile.open(os.path.join(folder, described["filename"])) as tarball:
        return tarball.extractfile("package/axe.min.js").read().decode("utf-8")


def axe_violations(driver, source):
    """What axe-core finds on the page open in `driver`, at the WCAG 2.1 A and AA tags and the
    best practices: each rule broken, with the number of elements that break it."""
    driver.execute_script(source)
    return driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document, {runOnly: {type: 'tag', values: arguments[0]}})"
        ".then(r => done(r.violations.map(v => v.id + ': ' + v.nodes.length)), e => done(['axe: ' + e]));",
        AXE_TAGS)


def collection_readme_line(start):
    with open(os.path.join(fleet.SOURCE, "ansible", "README.md"), encoding="utf-8") as readme:
        return next(line.strip() for line in readme if line.strip().startswith(start))


def readme_commands():
    """The README's two lines that write the fleet report: the playbook of one's own that imports
    the collection's (a shell line), and the command that plays it, as words."""
    with open(os.path.join(fleet.SOURCE, "README.md"), encoding="utf-8") as readme:
        lines = readme.read().splitlines()
    own = next(line for line in lines if line.startswith("    echo '- import_playbook: tarn.korvel.fleet_report'"))
    play = next(line for line in lines if line.startswith("    ansible-playbook fleet-report.yml"))
    return own.strip(), shlex.split(play)


def collection_import_path(base):
    """A folder under `base` holding ansible_collections/tarn/korvel, this tree's collection, as
    its unit tests import it."""
    folder = tempfile.mkdtemp(prefix="collection-", dir=base)
    os.makedirs(os.path.join(folder, "ansible_collections", "tarn"))
    os.symlink(os.path.join(fleet.SOURCE, "ansible"), os.path.join(folder, "ansible_collections", "tarn", "korvel"))
    return folder


def browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1400,1000",
                     "--disable-gpu"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def rows_shown(driver):
    from selenium.webdriver.common.by import By

    # In the order they are seen, top to bottom: the sort moves rows on the screen.
    shown = [(row.location["y"], row.find_elements(By.TAG_NAME, "td")[0].text)
             for row in driver.find_elements(By.CSS_SELECTOR, "#fleet tbody tr") if row.is_displayed()]
    return [name for _, name in sorted(shown)]


def cells(driver, name):
    from selenium.webdriver.common.by import By

    for row in driver.find_elements(By.CSS_SELECTOR, "#fleet tbody tr"):
        texts = [cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
        if texts and texts[0] == name:
            return texts
    return []


def state_colour(driver, name):
    from selenium.webdriver.common.by import By

    for row in driver.find_elements(By.CSS_SELECTOR, "#fleet tbody tr"):
        cells_of_row = row.find_elements(By.TAG_NAME, "td")
        if cells_of_row and cells_of_row[0].text == name:
            return cells_of_row[1].value_of_css_property("background-color")
    return None


def csv_state(row):
    """How the page begins a row's state, from fleet.csv's state (the category) and verdict."""
    if row["state"] in ("unreachable", "failed"):
        return row["state"]
    return row["verdict"] if row["state"] == "ok" else "%s - %s" % (row["verdict"], row["state"])


def look_at_page(page, picture, today, axe=None):
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select

    driver = browser()
    try:
        driver.get("file://" + page)
        check("rows, most urgent first", rows_shown(driver), EXPECTED_ORDER)
        if axe is not None:
            check("axe-core %s: the page's violations" % AXE_VERSION, axe_violations(driver, axe), [])
        check("the summary", driver.find_element(By.ID, "summary").text.split(" Gathered ")[0], SUMMARY % (1, 0, 1, 0))
        check("no previous run", driver.find_element(By.ID, "runs").text, "No previous run is kept.")
        ws2 = cells(driver, "ws2")
        expiring = (today + datetime.timedelta(days=9)).isoformat()
        check("ws2: state and next expiry", ws2[1:3], ["WARNING - expiring: 10 days left", "%s (10 days)" % expiring])
        check("ws3: state", cells(driver, "ws3")[1], "CRITICAL - expired: 1 key")
        check("ws4: customer details", cells(driver, "ws4")[7], "missing: email, phone")
        check("ws5: state", cells(driver, "ws5")[1].split(" at ")[0],
              "UNKNOWN - store unreadable: no key store could be read")
        check("each state its own colour: CRITICAL, UNKNOWN, WARNING, OK, unreachable",
              len({state_colour(driver, name) for name in ("ws3", "ws5", "ws2", "ws1", "ws9")}), 5)
        check("ws5: what its store holds, unknown", cells(driver, "ws5")[2:7], ["unknown"] * 5)
        check("ws7: last import", cells(driver, "ws7")[8].split(",")[0], "1 of 2")
        check("ws8: undated keys", cells(driver, "ws8")[6], "2")
        check("ws9: state", cells(driver, "ws9")[1].split(":")[0], "unreachable")
        # ws6's names are shown as text: no element of theirs, no script of theirs ran.
        check("ws6: its names, as text", cells(driver, "ws6")[4],
              "2 modules, 3 keys (<script>alert(1)</script>: Designer, <img src=x onerror=alert(1)>)")
        check("injected images", len(driver.find_elements(By.TAG_NAME, "img")), 0)
        check("scripts on the page", len(driver.find_elements(By.TAG_NAME, "script")), 1)
        try:
            driver.switch_to.alert.dismiss()
            failures.append("a script of a value ran: an alert is open")
        except NoAlertPresentException:
            pass
        shown = [cells(driver, name) for name in EXPECTED_ORDER]
        # Sorting: by workstation, then the other way; the filter.
        header = driver.find_elements(By.CSS_SELECTOR, "#fleet thead button")
        header[0].click()
        check("sorted by workstation", rows_shown(driver), sorted(EXPECTED_ORDER))
        header[0].click()
        check("sorted by workstation, the other way", rows_shown(driver), sorted(EXPECTED_ORDER, reverse=True))
        header[2].click()
        check("sorted by next expiry: the soonest first", rows_shown(driver)[:2], ["ws3", "ws2"])
        box = driver.find_element(By.ID, "filter")
        check("the filter box, shown by the script", box.is_displayed(), True)
        box.send_keys("unreachable")
        check("filtered", rows_shown(driver), ["ws9"])
        box.clear()
        box.send_keys(" ")
        box.send_keys(Keys.BACKSPACE)
        states = Select(driver.find_element(By.ID, "state"))
        for value, names in (("unknown", ["ws5"]), ("warning", ["ws2", "ws4", "ws7", "ws8"]), ("", EXPECTED_ORDER)):
            states.select_by_value(value)
            check("filtered by the state %r" % value, sorted(rows_shown(driver)), sorted(names))
        return shown
    finally:
        driver.quit()


def look_at_next_page(page, first_run, first_gathered, picture):
    """The second run's page: ws1 from what it last gave, the changes in words, and the link to
    the first run's page, followed."""
    from selenium.webdriver.common.by import By

    driver = browser()
    try:
        driver.get("file://" + page)
        check("next run: rows, most urgent first", rows_shown(driver), NEXT_ORDER)
        check("next run: the summary", driver.find_element(By.ID, "summary").text.split(" Gathered ")[0],
              SUMMARY % (2, 1, 0, 4))
        ws1 = cells(driver, "ws1")
        check("next run: ws1, from what it last gave", (
            bool(re.match(r"unreachable since \d{4}-\d\d-\d\d \d\d:\d\d UTC; last reached %s; " % first_gathered, ws1[1])),
            ws1[2], ws1[4], ws1[9]), (True, cells(driver, "ws6")[2], "2 modules, 3 keys (Valdro Studio: Designer, Renderer)",
                                      "went silent"))
        check("next run: ws4's and ws7's changes", (cells(driver, "ws4")[9], cells(driver, "ws7")[9]),
              ("details filled in", "1 key deleted"))
        check("next run: ws6, its module emptied, needs attention", cells(driver, "ws6")[1],
              "WARNING - attention: module 10 of application 71 (<script>alert(1)</script>, Designer) holds no key")
        check("next run: ws9, never reached, no change", cells(driver, "ws9")[2:], [""] * 8)
        driver.save_screenshot(picture)
        link = driver.find_element(By.CSS_SELECTOR, "#runs a")
        check("next run: the link's words", link.text, "The previous run, %s" % first_gathered)
        link.click()
        check("the previous run's page", (driver.current_url.endswith("/history/%s/fleet.html" % first_run),
                                          rows_shown(driver)), (True, EXPECTED_ORDER))
    finally:
        driver.quit()


# The collection README's lines that install the service, run as root in the installed
# collection's folder, then its cron line as cron runs it: as the user they made, from the
# installed settings file. In a mount namespace of its own, over a copy of /etc and an empty
# /var/lib, so that the machine keeps its users and folders.
INSTALL = r"""set -euo pipefail
work=$1 collection=$2 key=$3 settings=$4 inventory=$5 reached=$6
shift 6
cp -a /etc "$work/etc"
mount --bind "$work/etc" /etc
mount -t tmpfs -o mode=0755 tmpfs /var/lib
cd "$collection"
eval "$1"
eval "$2"
eval "$3"
eval "$4"
# Enabling needs no running systemd; starting it (--now) would, and there is none here.
if command -v systemctl >/dev/null; then
  eval "${5/ --now/}" >/dev/null 2>&1 || true
  readlink /etc/systemd/system/timers.target.wants/korvel-fleet-report.timer >"$work/enabled" || true
fi
home=/var/lib/korvel-fleet-report
cat "$settings" >>/etc/default/korvel-fleet-report
install -d -o korvel-report -g korvel-report -m 0700 "$home/.ssh"
install -o korvel-report -g korvel-report -m 0600 "$key" "$home/.ssh/id_ed25519"
cp -r "$(dirname "$(dirname "$(dirname "$collection")")")" "$home/collections"
as_cron() {
  setpriv --reuid=korvel-report --regid=korvel-report --init-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" SHELL=/bin/sh LOGNAME=korvel-report /bin/sh -c "$6"
}
cp "$inventory" "$home/inventory"
as_cron "$@" >"$work/cron-1.out" 2>&1 || echo "exit status $?" >>"$work/cron-1.out"
stat -c %U "$home/report/fleet.html" >"$work/owner" || true
cp -r "$home/report" "$work/report-1" || true
cp "$reached" "$home/inventory"
as_cron "$@" >"$work/cron-2.out" 2>&1 || echo "exit status $?" >>"$work/cron-2.out"
# The service as systemd starts it: under the unit's restrictions, as its user, in its folder.
status=0
eval "env -i PATH=/usr/bin:/bin $7" >"$work/service.out" 2>&1 || status=$?
echo "$status" >"$work/service.status"
ls "$home/report/history" >"$work/runs" || true
"""


def check_schedule(hosts, env, base):
    """The README's install lines and cron line (INSTALL); then the service and the timer
    through systemd-analyze."""
    lines = [collection_readme_line(start) for start in (
        "useradd --system", "cp systemd/korvel-fleet-report.service", "cp systemd/korvel-fleet-report.default",
        "cp systemd/korvel-fleet-report.yml", "systemctl enable --now korvel-fleet-report.timer")]
    cron = collection_readme_line("0 6 * * * ")
    check("cron: the line's user is the service's", cron.split()[5], "korvel-report")
    work = tempfile.mkdtemp(prefix="schedule-", dir=base)
    # The test's own settings, after the shipped ones: its inventory (the fleet's, with the
    # user's own key), the exported key files, and the fleet's ssh and remote settings.
    home = "/var/lib/korvel-fleet-report"
    settings = os.path.join(work, "settings")
    with open(settings, "w", encoding="utf-8") as out:
        out.write("ANSIBLE_INVENTORY=%s/inventory\nKORVEL_REPORT_FILES=\"\n/home/valdro/Desktop/*.xml\n\"\n"
                  "ANSIBLE_COLLECTIONS_PATH=%s/collections\n" % (home, home))
        out.write("".join("%s=%s\n" % (name, shlex.quote(env[name])) for name in (
            "ANSIBLE_SSH_ARGS", "ANSIBLE_HOST_KEY_CHECKING", "ANSIBLE_REMOTE_TMP", "ANSIBLE_PIPELINING",
            "ANSIBLE_TIMEOUT")))
    inventories = []
    # The second run's inventory leaves out what needs someone: ws1 and ws9 not reached, ws3's
    # expired key (CRITICAL), ws5's store that cannot be read (UNKNOWN).
    for name, skipped in (("inventory", ()), ("reached", ("ws1", "ws9", "ws3", "ws5"))):
        inventories.append(os.path.join(work, name))
        with open(inventories[-1], "w", encoding="utf-8") as inventory:
            inventory.write("[workstations]\n" + "".join(
                re.sub(r" ansible_ssh_private_key_file=\S+", "", w.inventory_line()) + "\n"
                for w in hosts.workstations if w.name not in skipped))
    collection = os.path.join(env["ANSIBLE_COLLECTIONS_PATH"], "ansible_collections", "tarn", "korvel")
    service_command = MonitoringTest.restricted(
        os.path.join(fleet.SOURCE, "ansible", "systemd", "korvel-fleet-report.service"),
        "/usr/bin/ansible-playbook fleet-report.yml")
    ran = subprocess.run(["unshare", "--mount", "--propagation", "private", "bash", "-c", INSTALL, "install", work,
                          collection, os.path.join(base, "id_ed25519"), settings] + inventories
                         + lines + [cron.split(None, 6)[6], service_command], capture_output=True, text=True)
    outputs = []
    for name in ("cron-1.out", "cron-2.out", "owner", "service.status", "service.out", "runs"):
        try:
            with open(os.path.join(work, name), encoding="utf-8") as written:
                outputs.append(written.read())
        except OSError:
            outputs.append(None)
    if ran.returncode != 0 or outputs[0] is None:
        print(ran.stdout[-2000:], ran.stderr[-2000:])
    mail = (outputs[0] or "").replace("\\n", "\n")
    check("cron: a run with a workstation not reached or CRITICAL says which and why, for cron to mail", [
        line for line in ("ws1: unreachable - ", "ws3: CRITICAL - key 2 of /home/valdro/Desktop/export.xml",
                          "ws5: UNKNOWN - no key store could be read", "ws9: unreachable - ") if line not in mail], [])
    check("cron: the report is the service user's", (outputs[2] or "").strip(), "korvel-report")
    try:
        with open(os.path.join(work, "report-1", "keys.csv"), encoding="utf-8") as written:
            keys = list(csv.DictReader(written))
    except OSError:
        keys = []
        print(outputs[0])
    check("cron: the report, with the settings' exported key files", len(keys), 7 * 3)
    check("cron: a run where no workstation needs someone says nothing", outputs[1], "")
    check("the service under its unit's restrictions: its exit status and the runs kept", (
        (outputs[3] or "").strip(), len((outputs[5] or "").split())), ("0", 3))
    if (outputs[3] or "").strip() != "0":
        print((outputs[4] or "")[-3000:])
    check("cron: a failed run's mail has no warning of ansible-core's own",
          [line for line in (outputs[0] or "").splitlines()
           if "[WARNING]" in line and "No key store could be read" not in line], [])
    if os.path.exists(os.path.join(work, "enabled")):
        with open(os.path.join(work, "enabled"), encoding="utf-8") as enabled:
            check("the timer, enabled", enabled.read().strip(), "/etc/systemd/system/korvel-fleet-report.timer")
    if not os.access("/usr/bin/systemd-analyze", os.X_OK):
        print("systemd-analyze is not here: the units were not verified")
        return
    units = tempfile.mkdtemp(prefix="units-", dir=base)
    for folder in ("etc/systemd/system", "etc/default", "usr/bin", "lib/systemd"):
        os.makedirs(os.path.join(units, folder), exist_ok=True)
    subprocess.run(["cp", "-r", "/lib/systemd/system", os.path.join(units, "lib/systemd/")], check=True)
    subprocess.run(["cp", "/usr/bin/ansible-playbook", os.path.join(units, "usr/bin/")], check=True)
    shipped = os.path.join(fleet.SOURCE, "ansible", "systemd")
    for name in ("korvel-fleet-report.service", "korvel-fleet-report.timer"):
        subprocess.run(["cp", os.path.join(shipped, name), os.path.join(units, "etc/systemd/system/")], check=True)
    subprocess.run(["cp", os.path.join(shipped, "korvel-fleet-report.default"),
                    os.path.join(units, "etc/default/korvel-fleet-report")], check=True)
    service = os.path.join(units, "etc/systemd/system/korvel-fleet-report.service")
    verified = subprocess.run(["systemd-analyze", "verify", "--man=no", "--root=" + units, service,
                               os.path.join(units, "etc/systemd/system/korvel-fleet-report.timer")],
                              capture_output=True, text=True)
    check("systemd-analyze verify", (verified.returncode, verified.stdout + verified.stderr), (0, ""))
    security = subprocess.run(["systemd-analyze", "security", "--offline=true", "--root=" + units, service],
                              capture_output=True, text=True)
    exposure = re.search(r"Overall exposure level for korvel-fleet-report.service: ([0-9.]+)", security.stdout)
    check("the service's exposure, at most 4.0", bool(exposure) and float(exposure.group(1)) <= 4.0, True)


class Run(object):
    """What the steps share: the fleet, the play's command and environment, where the report goes,
    today, and where the page's picture goes."""

    def __init__(self, hosts, picture, today):
        self.hosts, self.picture, self.today = hosts, picture, today
        # The README's command as it stands, its inventory the fleet's; the files go to
        # ./korvel-report, the default.
        own, self.command = readme_commands()
        subprocess.run(own, shell=True, cwd=hosts.base, check=True)
        self.command[self.command.index("-i") + 1] = hosts.inventory()
        self.report_dir = os.path.join(hosts.base, "korvel-report")
        # Run from that folder as a shell runs a command: PWD says where.
        self.env = dict(hosts.environment(), ANSIBLE_STDOUT_CALLBACK="default", PWD=hosts.base)


def check_mode_writes_nothing(run):
    """In check mode the play writes nothing, and still says what it would."""
    # In check mode the same play writes nothing, and still says what it would.
    checked = subprocess.run(run.command + ["--check"], env=run.env, cwd=run.hosts.base, capture_output=True, text=True)
    # ws9 is not reached: the play fails in check mode as it would without.
    check("--check: exit status and files", (checked.returncode, os.path.exists(run.report_dir)), (2, False))
    check("--check: says what it would write",
          "9 workstations, 1 unreachable or failed, 0 changed since the previous run: would write "
          "%s/fleet.html" % run.report_dir in checked.stdout,
          True)


def the_first_run(run):
    """The first run: the play's words, the files, the page in Chromium, the CSV files."""
    played = subprocess.run(run.command, env=run.env, cwd=run.hosts.base, capture_output=True, text=True)
    check("the playbook's exit status: failed, as ws9 was not reached", played.returncode, 2)
    check("the playbook names the workstations and why", [
        line for line in ("ws3: CRITICAL - key 2 of /home/valdro/Desktop/export.xml", "ws9: unreachable")
        if line not in played.stdout.replace("\\n", "\n")], [])
    check("the playbook's warnings: none of ansible-core's own", [
        line for line in (played.stdout + played.stderr).splitlines()
        if "[WARNING]" in line and "No key store could be read" not in line], [])
    check("the playbook's failure counts, in words, after one line a workstation",
          "3 workstations need someone (above)." in played.stdout, True)
    check("the playbook says what it wrote",
          "9 workstations, 1 unreachable or failed, 0 changed since the previous run: %s/fleet.html"
          % run.report_dir in played.stdout, True)
    if not os.path.exists(os.path.join(run.report_dir, "fleet.html")):
        print(played.stdout[-3000:], played.stderr[-2000:])
        raise RuntimeError("the playbook wrote no fleet.html")
    files = {}
    for name in ("fleet.html", "fleet.csv", "keys.csv", "changes.csv"):
        with open(os.path.join(run.report_dir, name), encoding="utf-8") as written:
            files[name] = written.read()
    for key_string in KEY_STRINGS:
        check("key string %s in the files" % key_string,
              [name for name, content in files.items() if key_string in content], [])
    check("addresses outside the page", [word for word in ("http:", "https:", "src=\"")
                                        if word in files["fleet.html"]], [])
    shown = look_at_page(os.path.join(run.report_dir, "fleet.html"), run.picture, run.today, axe_source(run.hosts.base))
    fleet_rows = list(csv.DictReader(io.StringIO(files["fleet.csv"])))
    check("fleet.csv: the page's order", [row["workstation"] for row in fleet_rows], EXPECTED_ORDER)
    check("fleet.csv: ws2's days left", [r["days_left"] for r in fleet_rows if r["workstation"] == "ws2"], ["10"])
    check("fleet.csv: the states and verdicts agree with the page", [
        texts[1] for row, texts in zip(fleet_rows, shown) if not texts[1].startswith(csv_state(row))], [])
    check("changes.csv: none, on the first run", files["changes.csv"], "workstation,what,when\n")
    key_rows = list(csv.DictReader(io.StringIO(files["keys.csv"])))
    check("keys.csv: one row per exported key", len(key_rows), 8 * 3)
    ws3_soonest = [r for r in key_rows if r["workstation"] == "ws3" and r["key_number"] == "2"]
    check("keys.csv: ws3's expired key", [(r["stored"], int(r["days_left"]) <= 0) for r in ws3_soonest],
          [("yes", True)])
    check("keys.csv: ws5's keys, its store unread: stored unknown", {r["stored"] for r in key_rows
                                                                    if r["workstation"] == "ws5"}, {""})
    ws5_row = [r for r in fleet_rows if r["workstation"] == "ws5"][0]
    check("fleet.csv: ws5's counts, unknown", [ws5_row[c] for c in (
        "expiring_within_30_days", "modules", "keys", "empty_modules", "undated_keys")], [""] * 5)


def korvel_info_on_an_unreadable_store(run):
    """korvel_info on ws5, whose store cannot be read."""
    # korvel_info itself on ws5: null for what it could not read, and a warning saying why.
    info = subprocess.run(["ansible", "ws5", "-i", run.hosts.inventory(), "-b", "-o", "-m", "tarn.korvel.korvel_info",
                           "-a", "exported_files=/home/valdro/Desktop/export.xml"],
                          env=run.env, cwd=run.hosts.base, capture_output=True, text=True)
    try:
        ws5_info = json.loads(info.stdout.split(" => ", 1)[1])
    except (ValueError, IndexError):
        ws5_info = {}
        print(info.stdout[-2000:], info.stderr[-1000:])
    check("korvel_info on ws5: unknown is null", (
        ws5_info.get("applications", "absent"), ws5_info.get("undated_keys", "absent"),
        {k.get("stored", "absent") for k in ws5_info.get("exported_key_dates", [{}])}), (None, None, {None}))
    check("korvel_info on ws5: says why", "No key store could be read" in info.stdout + info.stderr, True)


def the_rows_of_narrowed_plays(run):
    """One row for each host a play targets, whatever names them."""
    # One row for each host the play targeted, whatever names them: a pattern in korvel_hosts,
    # --limit with or without localhost (ws9 is never reached: the play fails, unless told not to).
    for extra, rows, status in (
        (["-e", "korvel_hosts=ws2:ws3"], ["ws3", "ws2"], 2),  # ws3's key has expired: CRITICAL
        (["-e", "korvel_hosts=ws2:ws3", "-e", "korvel_report_fail_on=never"], ["ws3", "ws2"], 0),
        (["-e", "korvel_hosts=ws2", "-e", "korvel_report_fail_on=warning"], ["ws2"], 2),
        (["-e", "korvel_hosts=workstations:!ws9", "--limit", "ws1,ws9,ws2"], ["ws2", "ws1"], 0),
        (["--limit", "ws1"], ["ws1"], 0),
        (["--limit", "ws1,ws9,localhost"], ["ws9", "ws1"], 2),
        (["--limit", "ws1,ws9", "-e", "korvel_report_fail_on_unreachable=false"], ["ws9", "ws1"], 0),
    ):
        folder = "report-" + str(abs(hash(" ".join(extra))))
        narrowed = subprocess.run(run.command + extra + ["-e", "korvel_report_dir=" + folder], env=run.env,
                                  cwd=run.hosts.base, capture_output=True, text=True)
        try:
            with open(os.path.join(run.hosts.base, folder, "fleet.csv"), encoding="utf-8") as written:
                named = [row["workstation"] for row in csv.DictReader(written)]
        except OSError:
            named = None
            print(narrowed.stdout[-2000:], narrowed.stderr[-1000:])
        check("the rows of a play with %s" % " ".join(extra), (narrowed.returncode, named), (status, rows))
    # What cron mails of a run with one workstation expired and one not reached, whole: a line
    # for each, most urgent first, then the count and where the report is.
    mailed = subprocess.run(run.command + ["--limit", "ws9,ws3", "-e", "korvel_report_dir=report-mailed"],
                            env=run.env, cwd=run.hosts.base, capture_output=True, text=True)
    with open(os.path.join(run.hosts.base, "report-mailed", "fleet.json"), encoding="utf-8") as written:
        rows = {row["name"]: row for row in json.load(written)["workstations"]}
    check("the mailed run: ws3 has one CRITICAL finding", [f["state"] for f in rows["ws3"]["findings"]].count(
        "CRITICAL"), 1)
    said = mailed.stdout[mailed.stdout.find("TASK [Say which workstations need someone, and why]"):]
    listed = re.search(r"^ok: \[ws\d\] => (\{\n.*?\n\})$", said, re.M | re.S)
    failed = re.search(r"^fatal: \[ws\d -> localhost\]: FAILED! => (\{.*\})$", mailed.stdout, re.M)
    check("the mailed run: its exit status, the list and the failure", (
        mailed.returncode, json.loads(listed.group(1)) if listed else None, json.loads(failed.group(1)) if failed else None), (
        2, {"msg": ["ws3: CRITICAL - " + rows["ws3"]["message"], "ws9: unreachable - " + rows["ws9"]["message"]]},
        {"changed": False, "msg": "2 workstations need someone (above). The report is written (%s/report-mailed/"
         "fleet.html), with what each workstation not reached last gave; korvel_report_fail_on=critical made this "
         "run fail (never lets such a run end well)." % run.hosts.base}))
    check("the mailed run: ws9's words are ssh's, saying why", (re.search(r"\bssh\b", rows["ws9"]["message"]) is not None,
                                                                rows["ws9"]["message"]), (True, rows["ws9"]["message"]))
    # A setting the run cannot take is refused before any workstation is read.
    refused = subprocess.run(run.command + ["-e", "korvel_report_fail_on=bogus", "-e", "korvel_report_dir=report-bogus"],
                             env=run.env, cwd=run.hosts.base, capture_output=True, text=True)
    check("korvel_report_fail_on=bogus: refused before any workstation is read", (
        refused.returncode, "korvel_report_fail_on is bogus" in refused.stdout, "Read what KorvelDisplayData shows"
        in refused.stdout, os.path.exists(os.path.join(run.hosts.base, "report-bogus"))), (2, True, False, False))


def the_next_run(run):
    """The next run, into the same folder: what changed, and what is remembered."""
    # The next run, into the same folder: ws1 silent, ws7's store one key fewer, ws4's details in.
    with open(os.path.join(run.report_dir, "state.json"), encoding="utf-8") as state:
        first = json.load(state)
    first_gathered = "%s %s UTC" % (first["gathered"][:10], first["gathered"][11:16])
    run.hosts.workstations[0].stop()
    run.hosts.workstations[6].write(fleet.PRODUCT + "/etc/korvel-keys/keys.xml", fleet.key_store([(71, "Valdro Studio", [
        (10, "Designer", ["7F3A-22C1-9B0E-5D44"]), (11, "Renderer", ["0C19-E7A2-44F8-B613"])])]))
    with open(os.path.join(fleet.SOURCE, "examples", "userinfo.xml"), encoding="utf-8") as example:
        run.hosts.workstations[3].write(fleet.PRODUCT + "/etc/korvel-data/userinfo.xml", example.read())
    # ws6's module 10 emptied, as korvel_keys leaves it: its software will not start.
    run.hosts.workstations[5].write(fleet.PRODUCT + "/etc/korvel-keys/keys.xml", fleet.key_store([(
        71, "&lt;script&gt;alert(1)&lt;/script&gt;", [
            (10, "Designer", []),
            (11, "&lt;img src=x onerror=alert(1)&gt;", ["0C19-E7A2-44F8-B613", "91D0-3B7C-A5E2-0F68"])])]))
    again = subprocess.run(run.command, env=run.env, cwd=run.hosts.base, capture_output=True, text=True)
    said = again.stdout.replace("\\n", "\n")
    check("next run: failed, ws1 and ws9 not reached", (
        again.returncode, "ws1: unreachable since " in said and "ws9: unreachable - " in said), (2, True))
    with open(os.path.join(run.report_dir, "changes.csv"), encoding="utf-8") as written:
        changes = [(r["workstation"], r["what"]) for r in csv.DictReader(written)]
    check("next run: changes.csv", changes, [("ws1", "went silent"), ("ws4", "details filled in"),
                                             ("ws6", "1 key deleted"), ("ws7", "1 key deleted")])
    with open(os.path.join(run.report_dir, "fleet.csv"), encoding="utf-8") as written:
        next_rows = {r["workstation"]: r for r in csv.DictReader(written)}
    ws1_row = next_rows["ws1"]
    with open(os.path.join(run.report_dir, "fleet.json"), encoding="utf-8") as written:
        next_json = {w["name"]: w for w in json.load(written)["workstations"]}
    check("next run: ws6 needs attention in fleet.csv and fleet.json", (
        next_rows["ws6"]["state"], next_rows["ws6"]["verdict"], next_json["ws6"]["state"],
        next_json["ws6"]["category"], next_json["ws6"]["verdict"], [f["what"] for f in next_json["ws6"]["findings"]]),
        ("attention", "WARNING", "WARNING", "attention", "WARNING", ["module_empty"]))
    check("next run: fleet.csv, ws1 as last reached", (ws1_row["state"], ws1_row["days_left"], ws1_row["keys"],
                                                       ws1_row["last_reached"]),
          ("unreachable", "200", "3", first["gathered"]))
    look_at_next_page(os.path.join(run.report_dir, "fleet.html"), first["runs"][-1], first_gathered, run.picture)


def the_schedule(run):
    """The cron line and the units, as the README sets them up."""
    check_schedule(run.hosts, run.env, run.hosts.base)


# A name that acts: a right-to-left override and an isolate, never closed.
BIDI_NAME = "Valdro \u202eoidutS\u2066 nord"
BIDI_SHOWN = "Valdro \\u202eoidutS\\u2066 nord"


class StallingSshd(object):
    """A listener on 127.0.0.1 that sends an SSH banner to each connection, then says nothing: a
    workstation whose sshd hangs after the handshake starts."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.held = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            connection.sendall(b"SSH-2.0-OpenSSH_9.2p1\r\n")
            self.held.append(connection)

    def close(self):
        for connection in self.held + [self.listener]:
            connection.close()


def no_workstation_holds_the_report_up(run):
    """A workstation whose sshd stalls after its banner and one whose console hangs, beside ws4
    (its details filled in by now): the play ends within the task's time bound, both rows say
    why, and the report is written."""
    stalling = StallingSshd()
    ws2, ws4 = run.hosts.workstations[1], run.hosts.workstations[3]
    # ws4's application name overrides the direction of what follows it, and isolates: shown
    # escaped on the page, its neighbours read as they are.
    store = ws4.read(fleet.PRODUCT + "/etc/korvel-keys/keys.xml")
    ws4.write(fleet.PRODUCT + "/etc/korvel-keys/keys.xml", store.replace("Valdro Studio", BIDI_NAME))
    console = ws2.path(fleet.PRODUCT + "/bin/KorvelDisplayData")
    os.rename(console, console + ".real")
    ws2.write(fleet.PRODUCT + "/bin/KorvelDisplayData", "#!/bin/sh\nexec sleep 600\n", 0o755)
    try:
        inventory = os.path.join(run.hosts.base, "inventory-stall")
        with open(inventory, "w", encoding="utf-8") as out:
            out.write("[workstations]\n%s\n%s\nstall ansible_host=127.0.0.1 ansible_port=%d ansible_user=root\n" % (
                run.hosts.workstations[3].inventory_line(), ws2.inventory_line(), stalling.port))
        command = list(run.command)
        command[command.index("-i") + 1] = inventory
        started = time.monotonic()
        played = subprocess.run(command + ["-e", "korvel_task_timeout=15", "-e", "korvel_report_dir=report-stall",
                                           "-e", "korvel_report_fail_on=never"],
                                env=run.env, cwd=run.hosts.base, capture_output=True, text=True)
        took = time.monotonic() - started
    finally:
        stalling.close()
        os.rename(console + ".real", console)
        ws4.write(fleet.PRODUCT + "/etc/korvel-keys/keys.xml", store)
    check("a stall and a hang: the play ends well within its bounds", (played.returncode, took < 60), (0, True))
    try:
        with open(os.path.join(run.hosts.base, "report-stall", "fleet.csv"), encoding="utf-8") as written:
            rows = {row["workstation"]: row for row in csv.DictReader(written)}
    except OSError:
        print(played.stdout[-3000:], played.stderr[-2000:])
        rows = {}
    check("a stall and a hang: the rows", sorted((name, row["state"]) for name, row in rows.items()),
          [("stall", "failed"), ("ws2", "failed"), ("ws4", "ok")])
    check("the stalled session's row says why", "expected time frame (15)" in rows.get("stall", {}).get("message", ""),
          True)
    check("the hanging console's row says why", rows.get("ws2", {}).get("message", "") != "", True)
    driver = browser()
    try:
        driver.get("file://" + os.path.join(run.hosts.base, "report-stall", "fleet.html"))
        check("a name that overrides the direction, in Chromium: shown escaped, its neighbours as they are",
              cells(driver, "ws4")[3:6], ["0", "2 modules, 3 keys (%s: Designer, Renderer)" % BIDI_SHOWN, "0"])
    finally:
        driver.quit()


def control_characters_in_every_field(run):
    """A result whose every text holds a right-to-left override, an isolate, NUL and BEL (a store's
    XML holds neither NUL nor BEL; a pulled file or a console of another make may), beside ws2's
    as the unit tests make it and a workstation not reached whose error holds them too: in
    Chromium ws2's row reads as on a page without them, the odd row keeps its cells, and no byte
    below U+0020 but a line end is in fleet.html."""
    from selenium.webdriver.common.by import By

    sys.path[:0] = [collection_import_path(run.hosts.base), UNIT_TESTS]
    import test_korvel_report_hostile as hostile
    from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report

    acting = os.path.join(run.hosts.base, "report-acting")
    alone = os.path.join(run.hosts.base, "report-alone")
    korvel_report.write(acting, {"ws1" + hostile.ACTING: hostile.acting_everywhere(), "ws2": hostile.sample(),
                                 "ws3": dict(unreachable=True, msg="ssh: " + hostile.ACTING)}, hostile.NOW)
    korvel_report.write(alone, {"ws2": hostile.sample(), "ws3": dict(unreachable=True, msg="ssh: ")}, hostile.NOW)
    with open(os.path.join(acting, "fleet.html"), "rb") as page:
        check("fleet.html: no byte below U+0020 but line ends",
              sorted(set(byte for byte in page.read() if byte < 0x20 and byte not in b"\r\n")), [])
    shown = {}
    driver = browser()
    try:
        for folder in (acting, alone):
            driver.get("file://" + os.path.join(folder, "fleet.html"))
            columns = len(driver.find_elements(By.CSS_SELECTOR, "#fleet thead th"))
            rows = [[cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
                    for row in driver.find_elements(By.CSS_SELECTOR, "#fleet tbody tr")]
            check("every row keeps its cells", sorted(set(len(row) for row in rows)), [columns])
            shown[folder] = {row[0]: row for row in rows}
    finally:
        driver.quit()
    check("ws2's row beside the odd one reads as without it", shown[acting].get("ws2"), shown[alone].get("ws2"))
    odd = shown[acting].get("ws1\\u202e\\u2066\\x00\\x07", [])
    check("the odd row's name, escaped", bool(odd), True)
    check("the odd row: each character that acts shown escaped",
          [cell for cell in odd if any(char in cell for char in hostile.ACTING)], [])
    check("the row not reached: its error escaped", "ssh: \\u202e\\u2066\\x00\\x07" in " ".join(
        shown[acting].get("ws3", [])), True)


STEPS = (check_mode_writes_nothing, the_first_run, korvel_info_on_an_unreadable_store,
         the_rows_of_narrowed_plays, the_next_run, the_schedule, no_workstation_holds_the_report_up,
         control_characters_in_every_field)


def main():
    if os.geteuid() != 0:
        print("skipped: the report test needs root, for the mount namespaces of its workstations")
        return SKIPPED
    missing = fleet.missing_tools() + [p for p in (CHROMIUM, CHROMEDRIVER) if not os.access(p, os.X_OK)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    if missing:
        print("skipped: the report test needs " + ", ".join(missing))
        return SKIPPED
    console, picture = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    today = datetime.datetime.now(datetime.timezone.utc).date()
    with fleet.Fleet(9, console) as hosts:
        for index, workstation in enumerate(hosts.workstations):
            fleet.lay_out_variety(workstation, console, index, today)
        hosts.start([w.name for w in hosts.workstations if w.name != "ws9"])
        fleet.run_steps(STEPS, Run(hosts, picture, today))
    if os.path.exists(picture):
        print("the page's picture: %s" % picture)
    return fleet.verdict("fleet report: most urgent first, escaped, sortable and filtered in Chromium; the CSV files agree")

if __name__ == "__main__":
    sys.exit(main())
