# Simulated workstations on this one machine, for the fleet test and the fleet benchmark.
#
# Each workstation is OpenSSH's sshd started inside a mount namespace of its own (unshare
# --mount) and listening on 127.0.0.1 on a port of its own. In that namespace the workstation
# has its own /opt/tarn (the console where the package installs it, and a manager console
# stand-in that really edits that workstation's files at the fixed paths), its own /home (with
# /home/valdro/Desktop) and its own /tmp. Ansible reaches them with a key made for the run, its
# SSH connections kept in a control-path folder of the run's own. Every sshd is started and
# stopped here, by process id; on stop every process left in a workstation's mount namespace is
# ended too, by its id, so that no kept connection serves an old namespace later. Traffic goes
# to 127.0.0.1 only.
#
# Needs root (mounts) and unshare, sshd, ssh-keygen, ansible-playbook, ansible-galaxy, sudo.
#
# As a command, to try the collection by hand (scripts/fleet.sh wraps it):
#   fleet.py start <count> <console> <folder>   lays out and starts ws1..ws<count>, writes
#                                               <folder>/inventory and <folder>/ansible.cfg
#   fleet.py stop <folder>                      stops them by process id, ends the kept SSH
#                                               connections, removes <folder>
#   fleet.py check-count <count>                fails, saying why, unless 1 <= count <= 1000
import argparse
import concurrent.futures
import datetime
import json
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
PRODUCT = "/opt/tarn/tarn-korvel"
TOOLS = ["unshare", "ssh-keygen", "ansible-playbook", "ansible-galaxy", "sudo", "mount"]
SSHD = "/usr/sbin/sshd"

# The workstation's manager console: the sandbox's stand-in on the fixed paths (sudo resets the
# environment, so they are set here), each call written to /opt/tarn/calls.log first. A
# workstation with /opt/tarn/refuse-deletions refuses every deletion; one with
# /opt/tarn/hang-deletions hangs in every deletion; one with /opt/tarn/steady-deletions ignores
# SIGTERM in every deletion and finishes it one second later. One with /opt/tarn/hang-set hangs
# in every --setUserInfo; one with /opt/tarn/slow-set takes 2 seconds over it and writes
# "--setUserInfo ended" to the log once it has; one with /opt/tarn/refuse-set refuses it; one
# with /opt/tarn/escaping-set stores each detail with XML's five predefined entities (& < > " '
# as &amp; &lt; &gt; &quot; &apos;), as a manager console that writes XML may.
MANAGER_CONSOLE = """#!/bin/sh
printf '%s\\n' "$*" >> /opt/tarn/calls.log
export KORVEL_SANDBOX=/ \\
  KORVEL_CUSTOMER_FILE=/opt/tarn/tarn-korvel/etc/korvel-data/userinfo.xml \\
  KORVEL_KEY_STORE=/opt/tarn/tarn-korvel/etc/korvel-keys/keys.xml \\
  KORVEL_EXPORT_FOLDER=/home/valdro/Desktop
standin=/opt/tarn/tarn-korvel/bin/korvel-standin
if [ "${1:-}" = --delete ] && [ -e /opt/tarn/refuse-deletions ]; then
  echo "[manager console] deletion refused" >&2
  exit 1
fi
if [ "${1:-}" = --delete ] && [ -e /opt/tarn/hang-deletions ]; then
  exec sleep 600
fi
if [ "${1:-}" = --delete ] && [ -e /opt/tarn/steady-deletions ]; then
  trap '' TERM
  sleep 1
fi
if [ "${1:-}" = --setUserInfo ] && [ -e /opt/tarn/hang-set ]; then
  exec sleep 600
fi
if [ "${1:-}" = --setUserInfo ] && [ -e /opt/tarn/refuse-set ]; then
  echo "[manager console] storing refused" >&2
  exit 1
fi
if [ "${1:-}" = --setUserInfo ] && [ -e /opt/tarn/escaping-set ]; then
  "$standin" "$@" || exit $?
  perl -pi -e 's{^(\\s*<(\\w+)>)(.*)(</\\2>)$}{my ($o, $v, $c) = ($1, $3, $4);
    $v =~ s/&/&amp;/g; $v =~ s/</&lt;/g; $v =~ s/>/&gt;/g; $v =~ s/"/&quot;/g;
    $v =~ s/\\x27/&apos;/g; "$o$v$c"}e' "$KORVEL_CUSTOMER_FILE"
  exit 0
fi
# The request file: a name and content of this workstation's own, with the moment it was
# exported, in the folder the console names; the customer details as the stand-in reads them.
if [ "${1:-}" = --export ] && [ "${2:-}" = --exportFolder ]; then
  name=$(cat /opt/tarn/workstation)
  { printf 'Key request of %s, exported %s\n' "$name" "$(date -u +%Y-%m-%dT%H:%M:%S.%NZ)"
    sed -n 's/^ *<\([a-z_]*\)>\(.*\)<\/[a-z_]*>$/\1: \2/p' "$KORVEL_CUSTOMER_FILE"
  } > "$3/.KorvelRequest-$name.txt.new" && mv "$3/.KorvelRequest-$name.txt.new" "$3/KorvelRequest-$name.txt"
  exit
fi
if [ "${1:-}" = --setUserInfo ] && [ -e /opt/tarn/slow-set ]; then
  sleep 2
  status=0
  "$standin" "$@" || status=$?
  echo "--setUserInfo ended" >> /opt/tarn/calls.log
  exit $status
fi
exec "$standin" "$@"
"""

# The folders each workstation has of its own, and their names in its folder outside: the
# product, the homes, root's home (empty: no shell start-up of this machine's root runs in each
# ssh session), /tmp, and /run/korvel-display-data for the lock of the changes.
OWN_FOLDERS = (("/opt/tarn", "opt-tarn"), ("/home", "home"), ("/root", "root"), ("/tmp", "tmp"),
               ("/run/korvel-display-data", "run-korvel"), ("/etc/korveldisplaydata", "etc-korveldisplaydata"))
# The console's settings, as the package installs them.
SETTINGS = "/etc/korveldisplaydata/korveldisplaydata.conf"

SSHD_CONFIG = """Port {port}
ListenAddress 127.0.0.1
HostKey {dir}/ssh_host_ed25519_key
PidFile {dir}/sshd.pid
AuthorizedKeysFile {base}/id_ed25519.pub
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
MaxStartups 200
MaxSessions 100
Subsystem sftp internal-sftp
"""


# What a fleet test found wrong, a line each: check() and the test add to it, verdict() ends the
# test with it. Each test runs as a process of its own.
failures = []


def check(what, got, expected):
    """Notes a failure unless `got` equals `expected`."""
    if got != expected:
        failures.append("%s: got %r, expected %r" % (what, got, expected))


def run_steps(steps, *context):
    """Runs a scenario's steps in order, each as step(*context), and says of each whether it
    passed: every failure it finds is named with its step (its function's name), and a step
    that raises is one failure with its traceback, after which the steps that build on it are
    not run."""
    for number, step in enumerate(steps, 1):
        name = step.__name__.replace("_", " ")
        before = len(failures)
        started = time.monotonic()
        try:
            step(*context)
        except Exception:  # pylint: disable=broad-except
            failures.append("raised:\n" + traceback.format_exc())
        found = failures[before:]
        failures[before:] = ["step %d, %s: %s" % (number, name, failure) for failure in found]
        print("step %d, %s: %s (%.0f s)" % (number, name, "%d failed" % len(found) if found else "passed",
                                           time.monotonic() - started), flush=True)
        if found and found[-1].startswith("raised:"):
            skipped = [later.__name__.replace("_", " ") for later in steps[number:]]
            if skipped:
                failures.append("not run, after step %d raised: %s" % (number, ", ".join(skipped)))
            return


def verdict(passed):
    """Prints each failure, or the line `passed` when there is none; returns the test's exit
    status."""
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print(passed)
    return 1 if failures else 0


def missing_tools():
    """What this machine lacks to run a fleet; empty when it can."""
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if not os.access(SSHD, os.X_OK):
        missing.append(SSHD)
    return missing


def running(pid):
    """Whether process `pid` is there and not a zombie (one that `stop` did not start is reaped by
    whoever inherited it, if at all)."""
    try:
        with open("/proc/%d/stat" % pid, encoding="utf-8") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


def free_ports(count):
    """`count` ports of 127.0.0.1 free now, each a different one: every probe stays bound until
    all are chosen, as the kernel may hand a port it just freed out again."""
    probes = []
    try:
        for _ in range(count):
            probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            probes.append(probe)
            probe.bind(("127.0.0.1", 0))
        return [probe.getsockname()[1] for probe in probes]
    finally:
        for probe in probes:
            probe.close()


def free_port():
    return free_ports(1)[0]


def own_namespace():
    return os.readlink("/proc/self/ns/mnt")


def in_parallel(action, items):
    """`action` on each of `items`, a few at a time (each mostly waits for a process it
    started); the first exception is raised once every action has ended."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=4 * (os.cpu_count() or 1)) as pool:
        for done in [pool.submit(action, item) for item in items]:
            done.result()


def processes_by_namespace():
    """Every process's id by its mount namespace, read once from /proc."""
    found = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                found.setdefault(os.readlink("/proc/%s/ns/mnt" % pid), []).append(int(pid))
            except (FileNotFoundError, ProcessLookupError, PermissionError):
                pass
    return found


# What the workstations of a fleet that scripts/fleet.sh starts hold, in order (the README lists
# them): ws1 with nothing wrong, then one problem each; from the ninth on, nothing wrong again.
VARIETIES = (
    "nothing wrong",
    "a key expiring in 10 days",
    "an expired key",
    "customer details missing",
    "a key store that cannot be read",
    "hostile names",
    "an import that left a key out",
    "keys with no known expiry",
)
# The largest fleet: a free port each, and sshd, the namespaces and the play all on one machine.
# On a 2-core, 24 GiB machine 1,000 are laid out and started in about 70 seconds, take about
# 1.4 GiB with their sshd and stop in 8 (docs/SIZING.md); a play on them shares the two cores
# with their sessions.
LARGEST_FLEET = 1000
# Where scripts/fleet.sh keeps a fleet unless KORVEL_FLEET_STATE says otherwise.
DEFAULT_STATE = "/var/tmp/korvel-fleet"
EXAMPLE_KEYS = (("7F3A-22C1-9B0E-5D44", 10), ("0C19-E7A2-44F8-B613", 11), ("91D0-3B7C-A5E2-0F68", 11))


def exported_key_file(keys):
    """An exported key file: `keys` is a list of (key ID, application, module, last day)."""
    text = '<?xml version="1.0" encoding="UTF-8"?>\n<export>\n  <keys>\n'
    for number, (key_id, application, module, last_day) in enumerate(keys, 1):
        text += (
            "    <key>\n      <key_nb>%d</key_nb>\n      <application_ID>%d</application_ID>\n"
            "      <module_ID>%d</module_ID>\n      <start_date>2026-01-15</start_date>\n"
            "      <computer_name>WS-%d</computer_name>\n      <expiration_date>%s</expiration_date>\n"
            "      <key_id>%s</key_id>\n    </key>\n" % (number, application, module, number, last_day, key_id)
        )
    return text + "  </keys>\n</export>\n"


def lay_out_variety(workstation, console, index, today):
    """Lays `workstation` out as VARIETIES[index % len(VARIETIES)] says, with dates from `today`.
    Its exported key file is /home/valdro/Desktop/export.xml."""
    variety = VARIETIES[index % len(VARIETIES)]

    def last_day(days):
        # A key whose last day is `days` - 1 days from today runs out at its end, in `days` days.
        return (today + datetime.timedelta(days=days - 1)).isoformat()

    application_name, module_name = "Valdro Studio", "Renderer"
    if variety == "hostile names":
        application_name = "&lt;script&gt;alert(1)&lt;/script&gt;"
        module_name = "&lt;img src=x onerror=alert(1)&gt;"
    modules = [(10, "Designer", ["7F3A-22C1-9B0E-5D44"]),
               (11, module_name, ["0C19-E7A2-44F8-B613", "91D0-3B7C-A5E2-0F68"])]
    if variety == "keys with no known expiry":
        modules.append((12, "Viewer", ["55AA-0000-1111-2222", "55AA-3333-4444-5555"]))
    workstation.lay_out(console, key_store([(71, application_name, modules)]))
    days = {"a key expiring in 10 days": 10, "an expired key": -4}.get(variety)
    keys = [(key_id, 71, module, last_day(days if days is not None and key_id.startswith("0C19") else 200))
            for key_id, module in EXAMPLE_KEYS]
    workstation.write("/home/valdro/Desktop/export.xml", exported_key_file(keys))
    report = '{"keys": [{"key_id": "7F3A", "ImportSucceed": true}, {"key_id": "0C19", "ImportSucceed": %s}]}\n'
    workstation.write("/tmp/reportImportKeys.json",
                      report % ("false" if variety == "an import that left a key out" else "true"))
    if variety == "customer details missing":
        workstation.write(PRODUCT + "/etc/korvel-data/userinfo.xml",
                          "<customer_info>\n<company_name>Atelier Nord</company_name>\n<last_name>Lindqvist"
                          "</last_name>\n<first_name>Maja</first_name>\n<email></email>\n<phone> </phone>\n"
                          "</customer_info>\n")
    if variety == "hostile names":
        workstation.write(PRODUCT + "/etc/korvel-data/userinfo.xml",
                          "<customer_info>\n<company_name>=HYPERLINK(\"http://x.example\")</company_name>\n"
                          "<last_name>&lt;b&gt;Bold&lt;/b&gt;</last_name>\n<first_name>Maja</first_name>\n"
                          "<email>maja@nord.example</email>\n<phone>+46 8 555 01 00</phone>\n"
                          "</customer_info>\n")
    if variety == "a key store that cannot be read":
        os.remove(workstation.path(PRODUCT + "/etc/korvel-keys/keys.xml"))
    return variety


def key_store(applications):
    """A key store document: `applications` is a list of (id, name or None, modules), each
    module (id, name or None, keys); names and keys are XML text as they stand."""
    text = '<?xml version="1.0" encoding="UTF-8"?>\n<TARN_KORVEL_DATA_KEYS>\n  <keys>\n'
    for application, name, modules in applications:
        text += "    <application>\n      <id>%d</id>\n" % application
        if name is not None:
            text += "      <name>%s</name>\n" % name
        for module, module_name, keys in modules:
            text += "      <module>\n        <id>%d</id>\n" % module
            if module_name is not None:
                text += "        <name>%s</name>\n" % module_name
            for key in keys:
                text += "        <softkey>%s</softkey>\n" % key
            text += "      </module>\n"
        text += "    </application>\n"
    return text + "  </keys>\n</TARN_KORVEL_DATA_KEYS>\n"


class Workstation:
    def __init__(self, fleet, name, port=None):
        self.fleet = fleet
        self.name = name
        self.dir = os.path.join(fleet.base, name)
        self.port = port if port is not None else free_port()
        self.process = None
        self.pid = None
        self.namespace = None

    def path(self, fixed):
        """Where the workstation's file at the fixed path `fixed` lies, seen from outside."""
        for inside, outside in OWN_FOLDERS:
            if fixed == inside or fixed.startswith(inside + "/"):
                return os.path.join(self.dir, outside) + fixed[len(inside) :]
        raise ValueError("not a path of the workstation: " + fixed)

    def write(self, fixed, content, mode=0o644):
        path = self.path(fixed)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(content)
        os.chmod(path, mode)

    def read(self, fixed):
        try:
            with open(self.path(fixed), encoding="utf-8", errors="replace") as source:
                return source.read()
        except FileNotFoundError:
            return None

    def lay_out(self, console, store):
        """The console as the package installs it, the stand-in, the example files and `store`."""
        bin_dir = self.path(PRODUCT + "/bin")
        os.makedirs(bin_dir, exist_ok=True)
        shutil.copy(console, os.path.join(bin_dir, "KorvelDisplayData"))
        os.chmod(os.path.join(bin_dir, "KorvelDisplayData"), 0o755)
        shutil.copy(os.path.join(SOURCE, "sandbox", "KorvelManagerConsole"), os.path.join(bin_dir, "korvel-standin"))
        os.chmod(os.path.join(bin_dir, "korvel-standin"), 0o755)
        self.write(PRODUCT + "/bin/KorvelManagerConsole", MANAGER_CONSOLE, 0o755)
        self.write("/opt/tarn/workstation", self.name)
        with open(os.path.join(SOURCE, "examples", "userinfo.xml"), encoding="utf-8") as example:
            self.write(PRODUCT + "/etc/korvel-data/userinfo.xml", example.read())
        self.write(PRODUCT + "/etc/korvel-keys/keys.xml", store)
        with open(os.path.join(SOURCE, "packaging", "korveldisplaydata.conf.in"), encoding="utf-8") as shipped:
            self.write(SETTINGS, shipped.read().replace("@KORVEL_EXPORT_FOLDER@", "/home/valdro/Desktop"))
        with open(os.path.join(SOURCE, "examples", "reportImportKeys.json"), encoding="utf-8") as example:
            self.write("/tmp/reportImportKeys.json", example.read())
        os.chmod(self.path("/tmp"), 0o1777)
        os.makedirs(self.path("/run/korvel-display-data"), mode=0o755, exist_ok=True)
        os.makedirs(self.path("/home/valdro/Desktop"), exist_ok=True)
        os.makedirs(self.path("/root"), mode=0o700, exist_ok=True)
        os.makedirs(os.path.join(self.dir, "ssh"), exist_ok=True)
        subprocess.run(
            ["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(self.dir, "ssh", "ssh_host_ed25519_key")],
            check=True,
        )
        with open(os.path.join(self.dir, "ssh", "sshd_config"), "w", encoding="utf-8") as config:
            config.write(SSHD_CONFIG.format(port=self.port, dir=os.path.join(self.dir, "ssh"), base=self.fleet.base))

    def start(self):
        """sshd in a mount namespace of its own, in which the workstation's folders stand at
        /opt/tarn, /home, /root, /tmp and /run/korvel-display-data; returns once it listens."""
        mounts = " && ".join("mount --bind %s %s" % (self.path(inside), inside) for inside, _ in OWN_FOLDERS)
        log = open(os.path.join(self.dir, "sshd.log"), "w", encoding="utf-8")
        self.process = subprocess.Popen(
            [
                "unshare",
                "--mount",
                "--propagation",
                "private",
                "sh",
                "-c",
                '%s && exec %s -D -e -f "$1"' % (mounts, SSHD),
                "sh",
                os.path.join(self.dir, "ssh", "sshd_config"),
            ],
            stdin=subprocess.DEVNULL,
            stdout=log,
            stderr=log,
        )
        log.close()
        self.pid = self.process.pid
        # The namespace once unshare has made it: before, the process is still in this one, whose
        # processes stop() must never end.
        outside = own_namespace()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("sshd of %s ended: %s" % (self.name, self.log()))
            try:
                namespace = os.readlink("/proc/%d/ns/mnt" % self.pid)
                if namespace != outside:
                    self.namespace = namespace
                    socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                    if self.process.poll() is None:
                        return
            except OSError:
                pass
            time.sleep(0.05)
        raise RuntimeError("sshd of %s does not listen on %d" % (self.name, self.port))

    def log(self):
        with open(os.path.join(self.dir, "sshd.log"), encoding="utf-8", errors="replace") as log:
            return log.read()

    def processes(self):
        """The ids of the processes in the workstation's mount namespace."""
        if self.namespace is None or self.namespace == own_namespace():
            return []
        return processes_by_namespace().get(self.namespace, [])

    def command_lines(self):
        """The command lines of the processes in the workstation's namespace."""
        lines = []
        for pid in self.processes():
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
                    lines.append(cmdline.read().replace(b"\0", b" ").decode("utf-8", "replace").strip())
            except OSError:
                pass
        return lines

    def stop(self):
        """Stops sshd by its process id, then ends every process left in its namespace."""
        stop_all([self])

    def gone(self):
        """Whether sshd has ended, as its process id says."""
        if self.process is not None:
            return self.process.poll() is not None
        return not running(self.pid)

    def inventory_line(self):
        return (
            "%s ansible_host=127.0.0.1 ansible_port=%d ansible_user=root "
            "ansible_ssh_private_key_file=%s ansible_python_interpreter=/usr/bin/python3"
            % (self.name, self.port, os.path.join(self.fleet.base, "id_ed25519"))
        )


def stop_all(workstations):
    """Stops the sshd of each of `workstations` by its process id (all at once, 10 seconds at
    most), then ends every process left in their namespaces, read from /proc in one pass;
    returns what is still there after that, as `leftovers` gives it."""
    started = [workstation for workstation in workstations if workstation.pid is not None]
    for workstation in started:
        try:
            os.kill(workstation.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not all(workstation.gone() for workstation in started):
        time.sleep(0.05)
    for _ in range(5):
        left = leftovers(started)
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for workstation in started:
            if workstation.process is not None:
                workstation.process.wait()
                workstation.process = None
        if not left:
            break
        time.sleep(0.1)
    left = leftovers(started)
    for workstation in started:
        workstation.pid = None
    return left


def leftovers(workstations):
    """The ids of the processes of `workstations` still running: any process in one of their
    mount namespaces (never this one's: a process id alone may have been handed out again), and
    an sshd started here that ended before it had one."""
    outside = own_namespace()
    namespaces = {w.namespace for w in workstations if w.namespace is not None} - {outside}
    by_namespace = processes_by_namespace()
    left = {pid for namespace in namespaces for pid in by_namespace.get(namespace, [])}
    # One that ended before its namespace was read is still this process's child until waited.
    left.update(w.pid for w in workstations
                if w.namespace is None and w.process is not None and w.process.poll() is None)
    return sorted(left)


class Fleet:
    """`count` workstations named ws1, ws2, ... under a folder of their own, and an Ansible
    controller for them with the collection installed from its tarball. Use as a context
    manager: leaving it stops every sshd, also when a test fails."""

    def __init__(self, count, console, base=None):
        # Not below /tmp or /home, which each workstation replaces with its own.
        self.base = base or tempfile.mkdtemp(prefix="korvel-fleet-", dir="/var/tmp")
        self.console = console
        self.workstations = [Workstation(self, "ws%d" % (i + 1), port) for i, port in enumerate(free_ports(count))]
        self.runs = 0

    def __enter__(self):
        try:
            self._prepare()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        stop_all(self.workstations)
        shutil.rmtree(self.base, ignore_errors=True)
        return False

    def _prepare(self):
        subprocess.run(
            ["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(self.base, "id_ed25519")],
            check=True,
        )
        os.makedirs("/opt/tarn", exist_ok=True)  # the mount points of each workstation's own
        os.makedirs("/run/korvel-display-data", mode=0o755, exist_ok=True)
        os.makedirs("/etc/korveldisplaydata", mode=0o755, exist_ok=True)
        os.makedirs("/run/sshd", exist_ok=True)  # sshd's privilege separation folder
        built = subprocess.run(
            ["ansible-galaxy", "collection", "build", os.path.join(SOURCE, "ansible"), "--output-path", self.base],
            env=self.environment(),
            capture_output=True,
            text=True,
            check=True,
        )
        tarball = built.stdout.strip().split()[-1]
        subprocess.run(
            ["ansible-galaxy", "collection", "install", "--offline", tarball, "-p", os.path.join(self.base, "collections")],
            env=self.environment(),
            capture_output=True,
            check=True,
        )

    def lay_out(self, store_of):
        """Lays every workstation out, the key store of each from `store_of(workstation)`."""
        in_parallel(lambda workstation: workstation.lay_out(self.console, store_of(workstation)), self.workstations)

    def lay_out_varieties(self, today):
        """Lays every workstation out as scripts/fleet.sh does: one of VARIETIES each, in turn."""
        in_parallel(lambda indexed: lay_out_variety(indexed[1], self.console, indexed[0], today),
                    list(enumerate(self.workstations)))

    def start(self, names=None):
        in_parallel(Workstation.start, [w for w in self.workstations if names is None or w.name in names])

    def own_folders(self):
        """The fleet's own Ansible folders and collection, and its fresh host keys accepted; the
        strategy KORVEL_FLEET_STRATEGY names (mitogen_free, say) when it is set, so that the
        fleet tests play with it too."""
        own = dict(ANSIBLE_HOME=os.path.join(self.base, "ansible-home"),
                   ANSIBLE_COLLECTIONS_PATH=os.path.join(self.base, "collections"),
                   ANSIBLE_LOCAL_TEMP=os.path.join(self.base, "ansible-local"),
                   ANSIBLE_REMOTE_TMP="/tmp/.ansible-tmp",
                   ANSIBLE_HOST_KEY_CHECKING="False")
        if os.environ.get("KORVEL_FLEET_STRATEGY"):
            own["ANSIBLE_STRATEGY"] = os.environ["KORVEL_FLEET_STRATEGY"]
        return own

    def environment(self, forks=10):
        env = dict(os.environ, **self.own_folders())
        env.update(
            ANSIBLE_PIPELINING="True",
            ANSIBLE_FORKS=str(forks),
            ANSIBLE_STDOUT_CALLBACK="fleet_report",
            ANSIBLE_CALLBACK_PLUGINS=os.path.join(HERE, "callback_plugins"),
            ANSIBLE_NOCOLOR="1",
            ANSIBLE_RETRY_FILES_ENABLED="False",
            ANSIBLE_TIMEOUT="10",
            ANSIBLE_SSH_ARGS="-o ControlMaster=auto -o ControlPersist=60s "
            "-o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no",
        )
        return env

    def environment_of(self, config):
        """The settings of the Ansible configuration file `config` alone (as an operator's
        controller has them), with what a simulated fleet needs besides: its own collection and
        folders, and its fresh host keys accepted."""
        env = {name: value for name, value in os.environ.items() if not name.startswith("ANSIBLE_")}
        env.update(self.own_folders())
        env.update(
            ANSIBLE_CONFIG=config,
            ANSIBLE_SSH_COMMON_ARGS="-o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no",
            ANSIBLE_SSH_CONTROL_PATH_DIR=os.path.join(self.base, "cp"),
            ANSIBLE_NOCOLOR="1",
            PWD=self.base,
        )
        return env

    def inventory(self):
        path = os.path.join(self.base, "inventory")
        with open(path, "w", encoding="utf-8") as inventory:
            inventory.write("[workstations]\n")
            for workstation in self.workstations:
                inventory.write(workstation.inventory_line() + "\n")
        return path

    def play(self, tasks, extra_args=(), forks=10, gather_facts=False):
        """Plays `tasks` (YAML text, indented for a play's tasks list) on every workstation;
        returns the report of the fleet_report callback and the exit status of ansible-playbook. Each play
        has a control-path folder of its own."""
        return self.finish(self.start_play(tasks, extra_args, forks, gather_facts))

    def start_play(self, tasks, extra_args=(), forks=10, gather_facts=False):
        """Starts playing `tasks` as `play` does; `finish` waits for it."""
        self.runs += 1
        playbook = os.path.join(self.base, "play%d.yml" % self.runs)
        with open(playbook, "w", encoding="utf-8") as out:
            out.write(
                "- hosts: workstations\n  gather_facts: %s\n  become: true\n  tasks:\n%s"
                % ("true" if gather_facts else "false", tasks)
            )
        return self.start_playbook(playbook, extra_args, forks)

    def start_playbook(self, playbook, extra_args=(), forks=10):
        """Starts ansible-playbook on the playbook file `playbook`, reporting as `play` does."""
        env = self.environment(forks)
        env["ANSIBLE_SSH_CONTROL_PATH_DIR"] = os.path.join(self.base, "cp-" + os.path.basename(playbook))
        return subprocess.Popen(
            ["ansible-playbook", "-i", self.inventory(), playbook] + list(extra_args),
            env=env,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )

    @staticmethod
    def finish(started):
        """Waits for a play that start_play started; returns its report and exit status."""
        out, err = started.communicate()
        try:
            report = json.loads(out[out.index("{") :])
        except ValueError:
            raise RuntimeError("ansible-playbook printed no report:\n%s\n%s" % (out, err))
        return report, started.returncode


def task_results(report, task_index=0):
    """The results of one task of the first play, by host."""
    return report["plays"][0]["tasks"][task_index]["hosts"]


def write_try_out_files(fleet):
    """An inventory, an ansible.cfg and the fleet report's playbook, with which a person plays
    against `fleet` by hand."""
    inventory = fleet.inventory()
    config = os.path.join(fleet.base, "ansible.cfg")
    env = fleet.environment()
    with open(config, "w", encoding="utf-8") as out:
        out.write(
            "[defaults]\ninventory = %s\ncollections_path = %s\nhost_key_checking = False\n"
            "remote_tmp = /tmp/.ansible-tmp\nlocal_tmp = %s\n\n[ssh_connection]\npipelining = True\n"
            "control_path_dir = %s\nssh_args = %s\n"
            % (
                inventory,
                env["ANSIBLE_COLLECTIONS_PATH"],
                env["ANSIBLE_LOCAL_TEMP"],
                os.path.join(fleet.base, "cp"),
                env["ANSIBLE_SSH_ARGS"],
            )
        )
    # The fleet report, from a playbook that imports the collection's: run by its collection name,
    # ansible-core would warn that it runs a playbook inside a collection.
    with open(os.path.join(fleet.base, "fleet-report.yml"), "w", encoding="utf-8") as out:
        out.write("- import_playbook: tarn.korvel.fleet_report\n")
    return inventory, config


def start_command(count, console, base):
    os.makedirs(base)
    hosts = Fleet(count, os.path.abspath(console), os.path.abspath(base))
    hosts.__enter__()
    try:
        hosts.lay_out_varieties(datetime.datetime.now(datetime.timezone.utc).date())
        hosts.start()
    except BaseException:
        hosts.__exit__(None, None, None)
        raise
    _, config = write_try_out_files(hosts)
    state = [{"name": w.name, "pid": w.pid, "namespace": w.namespace, "port": w.port} for w in hosts.workstations]
    with open(os.path.join(base, "fleet.json"), "w", encoding="utf-8") as out:
        json.dump(state, out)
    for index, workstation in enumerate(hosts.workstations):
        print("%s: sshd %d on 127.0.0.1:%d, %s" % (workstation.name, workstation.pid, workstation.port,
                                                   VARIETIES[index % len(VARIETIES)]))
    print("Play against them:")
    print("  ANSIBLE_CONFIG=%s ansible-playbook my-play.yml" % config)
    print("  ANSIBLE_CONFIG=%s ansible workstations -m tarn.korvel.korvel_info -b" % config)
    print("  ANSIBLE_CONFIG=%s ansible-playbook %s \\" % (config, os.path.join(base, "fleet-report.yml")))
    print("    -e '{\"korvel_exported_files\": [\"/home/valdro/Desktop/*.xml\"]}'")
    print("Stop them: %sbash scripts/fleet.sh stop"
          % ("" if base == DEFAULT_STATE else "KORVEL_FLEET_STATE=%s " % shlex.quote(base)))


def stop_command(base):
    with open(os.path.join(base, "fleet.json"), encoding="utf-8") as source:
        state = json.load(source)
    hosts = Fleet(0, None, base)
    # Kept SSH connections first: they would otherwise outlive the workstations they served.
    control = os.path.join(base, "cp")
    for name in os.listdir(control) if os.path.isdir(control) else []:
        subprocess.run(["ssh", "-o", "ControlPath=" + os.path.join(control, name), "-O", "exit", "_"],
                       stdin=subprocess.DEVNULL, capture_output=True)
    workstations = []
    for saved in state:
        workstation = Workstation(hosts, saved["name"], saved["port"])
        workstation.pid, workstation.namespace = saved["pid"], saved["namespace"]
        workstations.append(workstation)
    left = stop_all(workstations)
    for workstation in workstations:
        print("%s: stopped" % workstation.name)
    if left:
        sys.exit("fleet: still running after the stop, by process id: %s (%s kept)"
                 % (" ".join(map(str, left)), base))
    print("fleet: no process left: %d sshd and their namespaces checked by process id" % len(workstations))
    shutil.rmtree(base, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description="Simulated workstations to try the collection on.")
    commands = parser.add_subparsers(dest="command", required=True)
    start = commands.add_parser("start")
    start.add_argument("count", type=int)
    start.add_argument("console")
    start.add_argument("folder")
    stop = commands.add_parser("stop")
    stop.add_argument("folder")
    check_count = commands.add_parser("check-count")
    check_count.add_argument("count")
    arguments = parser.parse_args()
    if arguments.command == "check-count":
        if not (arguments.count.isdigit() and 1 <= int(arguments.count) <= LARGEST_FLEET):
            parser.exit(1, "fleet: the count of workstations is a whole number from 1 to %d, not '%s'\n"
                        % (LARGEST_FLEET, arguments.count))
        return
    if os.geteuid() != 0:
        parser.exit(1, "fleet.py: needs root, to mount each workstation's own folders\n")
    missing = missing_tools()
    if missing:
        parser.exit(1, "fleet.py: needs %s\n" % ", ".join(missing))
    if arguments.command == "start":
        start_command(arguments.count, arguments.console, arguments.folder)
    else:
        stop_command(arguments.folder)


if __name__ == "__main__":
    main()
