#!/usr/bin/python3
# --check where the monitoring runs it. Debian's Icinga 2 runs on this machine, in a mount
# namespace of its own, with the shipped CheckCommand file; it checks four simulated
# workstations over NRPE (Debian's nrpe in each workstation's own mount namespace, listening on
# 127.0.0.1, with the shipped NRPE line and sudoers line), and a fifth with the shipped
# CheckCommand "korvel" run where Icinga runs, as an Icinga agent on a workstation runs it. The
# states, outputs and performance data are read from the state file the core writes as it stops.
# The manual's lines for Icinga 2 on the workstation itself give a sixth service. Then the
# README's Icinga 2 lines, as written, on a master and an agent (two Icinga 2 of their own, TLS
# between them): the agent runs the check on the fifth workstation, and its result reaches the
# master. The README's --check example is run in the second workstation. The plugin check_korvel, in Debian's plugin folder of
# each namespace, turns what fails under it into UNKNOWN: a workstation without the sudoers
# line, one without the console, one whose console hangs past the timeout. Then Debian's Nagios 4
# verifies a configuration that uses the shipped Nagios commands.
#
# Every daemon is started here and stopped by its process id.
#   IcingaTest.py <console built with the product's paths> <check_korvel built with them>
# Needs root; skipped (77) where icinga2, nrpe, check_nrpe, sudo or the user nagios are missing.
import datetime
import json
import os
import pwd
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import types

import fleet

SOURCE = fleet.SOURCE
PLUGINS = os.path.join(SOURCE, "monitoring", "plugins")
ICINGA2 = "/usr/sbin/icinga2"
NRPE = "/usr/sbin/nrpe"
CHECK_NRPE = "/usr/lib/nagios/plugins/check_nrpe"
NAGIOS4 = "/usr/sbin/nagios4"
# Icinga's own folders, each replaced by one of the test's in Icinga's namespace.
ICINGA_FOLDERS = ("/var/lib/icinga2", "/var/cache/icinga2", "/var/log/icinga2", "/run/icinga2")
# Where the package puts the definitions, which the README's include names.
INSTALLED_PLUGINS = "/usr/share/korveldisplaydata/monitoring-plugins"

TODAY = datetime.datetime.now(datetime.timezone.utc).date()


def day(days):
    return (TODAY + datetime.timedelta(days=days)).isoformat()


def store():
    """Two stored keys: K-A of Valdro Studio's Designer, K-B of its Renderer."""
    return fleet.key_store([(71, "Valdro Studio", [(10, "Designer", ["K-A"]), (11, "Renderer", ["K-B"])])])


def export(renderer_days, designer_days):
    """The exported key file: K-A's expiration date `designer_days` from today, K-B's
    `renderer_days`."""
    text = fleet.exported_key_file([("K-A", 71, 10, day(designer_days)), ("K-B", 71, 11, day(renderer_days))])
    return text.replace("<module_ID>10</module_ID>", "<module>Designer</module>\n      <module_ID>10</module_ID>") \
        .replace("<module_ID>11</module_ID>", "<module>Renderer</module>\n      <module_ID>11</module_ID>") \
        .replace("<application_ID>", "<application>Valdro Studio</application>\n      <application_ID>")


def wait_listening(port, process, what, log):
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError("%s ended: %s" % (what, read(log)))
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("%s does not listen on %d: %s" % (what, port, read(log)))


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as source:
            return source.read()
    except FileNotFoundError:
        return ""


def stop(process):
    """Ends `process` by its id, SIGKILL after 10 seconds."""
    if process is None or process.poll() is not None:
        return
    os.kill(process.pid, signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        os.kill(process.pid, signal.SIGKILL)
        process.wait()


def plugin_folder(base):
    """Debian's plugin folder as this machine has it, with the built check_korvel in it: bound
    over /usr/lib/nagios/plugins in each namespace, as the package installs it there."""
    folder = os.path.join(base, "nagios-plugins")
    shutil.copytree("/usr/lib/nagios/plugins", folder, symlinks=True)
    shutil.copy(CHECK_KORVEL, os.path.join(folder, "check_korvel"))
    os.chmod(os.path.join(folder, "check_korvel"), 0o755)
    return folder


class Machine:
    """A simulated workstation: fleet's layout, and a sudoers folder with the shipped line (none
    `without_sudoers`); its console missing `without_console`, or one that answers nothing
    `hanging`, with the shipped NRPE line and check_nrpe's own defaults."""

    def __init__(self, base, name, renderer_days, designer_days=200, with_store=True, without_sudoers=False,
                 without_console=False, hanging=False):
        self.station = fleet.Workstation(types.SimpleNamespace(base=base), name)
        self.name = name
        self.process = None
        self.station.lay_out(CONSOLE, store())
        # The product's files are root's alone, as on a workstation: only sudo reads them.
        os.chmod(self.station.path(fleet.PRODUCT + "/etc/korvel-keys/keys.xml"), 0o600)
        if not with_store:
            os.remove(self.station.path(fleet.PRODUCT + "/etc/korvel-keys/keys.xml"))
        # The exported key file lies on the desktop, readable as such files are: under sudo the
        # monitoring user reads it with its own rights, and reads nothing it may not read.
        self.station.write("/home/valdro/Desktop/export.xml", export(renderer_days, designer_days), 0o644)
        self.station.write("/tmp/reportImportKeys.json",
                           '{"keys": [{"key_id": "K-A", "ImportSucceed": true}, {"key_id": "K-B", "ImportSucceed": true}]}\n')
        self.sudoers = os.path.join(self.station.dir, "sudoers.d")
        os.makedirs(self.sudoers)
        if not without_sudoers:
            shutil.copy(os.path.join(PLUGINS, "sudoers"), os.path.join(self.sudoers, "korvel-check"))
            os.chmod(os.path.join(self.sudoers, "korvel-check"), 0o440)
        console = self.station.path(fleet.PRODUCT + "/bin/KorvelDisplayData")
        if without_console:
            os.remove(console)
        if hanging:
            with open(console, "w", encoding="utf-8") as out:
                out.write("#!/bin/sh\nexec sleep 60\n")
        self.plugins = os.path.join(base, "nagios-plugins")

    def mounts(self):
        binds = ["mount --bind %s %s" % (self.station.path(inside), inside) for inside, _ in fleet.OWN_FOLDERS]
        return binds + ["mount --bind %s /etc/sudoers.d" % self.sudoers,
                        "mount --bind %s /usr/lib/nagios/plugins" % self.plugins]

    def start_nrpe(self):
        folder = os.path.join(self.station.dir, "nrpe")
        os.makedirs(folder)
        nagios = pwd.getpwnam("nagios")
        os.chown(folder, nagios.pw_uid, nagios.pw_gid)
        config = os.path.join(folder, "nrpe.cfg")
        # The shipped line, copied beside: the source tree may lie under /tmp, which is the
        # workstation's own in its namespace.
        shipped = os.path.join(folder, "korvel.cfg")
        shutil.copy(os.path.join(PLUGINS, "nrpe.cfg"), shipped)
        with open(config, "w", encoding="utf-8") as out:
            out.write(
                "server_address=127.0.0.1\nserver_port=%d\nallowed_hosts=127.0.0.1\n"
                "nrpe_user=nagios\nnrpe_group=nagios\ndont_blame_nrpe=0\ncommand_timeout=30\n"
                "pid_file=%s/nrpe.pid\nlog_file=%s/nrpe.log\ninclude=%s\n"
                % (self.station.port, folder, folder, shipped)
            )
        log = os.path.join(folder, "started.log")
        with open(log, "w", encoding="utf-8") as out:
            self.process = subprocess.Popen(
                ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                 " && ".join(self.mounts()) + ' && exec "$0" -c "$1" -f', NRPE, config],
                stdin=subprocess.DEVNULL, stdout=out, stderr=out,
            )
        wait_listening(self.station.port, self.process, "nrpe of " + self.name, log)


def readme_lines():
    """The README's --check example (its command and its output)."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    section = text[text.index("### Nagios and Icinga") :]
    shown = [line[4:] for line in section.split("\n") if line.startswith("    ")]
    command = next(i for i, line in enumerate(shown) if line.startswith("$ "))
    return shown[command][2:], shown[command + 1]


def manual_standalone_lines():
    """The manual's Icinga 2 lines for a workstation that runs Icinga 2 itself: the include and
    the rule, as the page shows them."""
    with open(os.path.join(SOURCE, "docs", "KorvelDisplayData.1"), encoding="utf-8") as page:
        lines = [line.replace("\\-", "-") for line in page.read().split("\n")]
    at = lines.index('include "/usr/share/korveldisplaydata/monitoring-plugins/korvel.conf"')
    return lines[at], lines[at + 1]


def icinga_config(folder, nrpe_machines, local):
    lines = [
        'const PluginDir = "/usr/lib/nagios/plugins"',
        "include <itl>",
        "include <plugins>",
    ] + [manual_standalone_lines()[0]] + [
        'object CheckerComponent "checker" { }',
        'object FileLogger "notices" { path = "%s/notices.log"; severity = "notice" }' % folder,
        'template Service "now" { check_interval = 1s; retry_interval = 1s; max_check_attempts = 1 }',
    ]
    for machine in nrpe_machines + [local]:
        lines.append('object Host "%s" { address = "127.0.0.1"; check_command = "dummy" }' % machine.name)
    for machine in nrpe_machines:
        lines.append(
            'object Service "korvel" { import "now"; host_name = "%s"; check_command = "nrpe"; '
            'vars.nrpe_port = %d; vars.nrpe_command = "check_korvel" }' % (machine.name, machine.station.port)
        )
    lines.append(
        'object Service "korvel" { import "now"; host_name = "%s"; check_command = "korvel"; '
        'vars.korvel_warning = 40; vars.korvel_files = [ "/home/valdro/Desktop/*.xml", "/home/valdro/other.xml" ] }'
        % local.name
    )
    # The manual's lines for Icinga 2 on the workstation itself, for a host of their own on the
    # same workstation, checked every second here as the test's own services are.
    rule = manual_standalone_lines()[1]
    fleet.check("the manual's standalone rule names no endpoint", "command_endpoint" in rule, False)
    lines.append('object Host "standalone" { address = "127.0.0.1"; check_command = "dummy"; vars.korvel = true }')
    lines.append(rule.replace('check_command = "korvel";', 'import "now"; check_command = "korvel";'))
    path = os.path.join(folder, "icinga2.conf")
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    return path


# Icinga 2 as it is deployed: a master, and an agent on the workstation whose endpoint runs the
# check (command_endpoint), each an Icinga 2 of its own in a mount namespace of its own, talking
# TLS on 127.0.0.1 with certificates of a test CA. The README's lines go where it says: the
# shipped CheckCommand copied into the global zone the agent takes, the apply rule into the
# master's zone folder.
MASTER, AGENT = "master", "atelier-04"
ZONES = """object Endpoint "master" {{ host = "127.0.0.1"; port = {master} }}
object Zone "master" {{ endpoints = [ "master" ] }}
object Endpoint "atelier-04" {{ host = "127.0.0.1"; port = {agent} }}
object Zone "atelier-04" {{ endpoints = [ "atelier-04" ]; parent = "master" }}
object Zone "global-templates" {{ global = true }}
"""
NODE = """const PluginDir = "/usr/lib/nagios/plugins"
const NodeName = "{name}"
const ZoneName = "{name}"
include <itl>
include <plugins>
include "zones.conf"
object CheckerComponent "checker" {{ }}
object FileLogger "notices" {{ path = "/var/log/icinga2/notices.log"; severity = "notice" }}
object ApiListener "api" {{ bind_host = "127.0.0.1"; bind_port = {port}; accept_config = {agent}; accept_commands = {agent} }}
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def certificates(folder):
    """A test CA, and a certificate for each node signed by it: {node: (certificate, key)}."""
    ssl = ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-days", "2"]
    subprocess.run(ssl + ["-x509", "-keyout", os.path.join(folder, "ca.key"), "-out", os.path.join(folder, "ca.crt"),
                          "-subj", "/CN=Korvel test CA"], check=True, capture_output=True)
    made = {}
    for node in (MASTER, AGENT):
        key, request, cert = (os.path.join(folder, node + suffix) for suffix in (".key", ".csr", ".crt"))
        subprocess.run(ssl + ["-keyout", key, "-out", request, "-subj", "/CN=" + node], check=True, capture_output=True)
        subprocess.run(["openssl", "x509", "-req", "-in", request, "-CA", os.path.join(folder, "ca.crt"), "-CAkey",
                        os.path.join(folder, "ca.key"), "-CAcreateserial", "-days", "2", "-out", cert], check=True,
                       capture_output=True)
        made[node] = (cert, key)
    return made


def readme_agent_lines():
    """The README's lines for Icinga 2 with agents: the copy into the global zone, the file the
    rule goes into, and the rule."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    section = text[text.index("### Nagios and Icinga") :]
    shown = [line[4:] for line in section.split("\n") if line.startswith("    ")]
    copy = next(line for line in shown if line.startswith("sudo cp ") and "zones.d" in line)
    into = next(line for line in shown if line.startswith("# in /etc/icinga2/zones.d/")).split()[2].rstrip(",:")
    rule = next(line for line in shown if line.startswith("apply Service"))
    return copy, into, rule


def icinga_node(base, name, certs, ports, extra_mounts):
    """The folders, settings and namespace command of the Icinga 2 node `name`."""
    folder = os.path.join(base, "icinga-" + name)
    nagios = pwd.getpwnam("nagios")
    binds = []
    for inside in ICINGA_FOLDERS + ("/etc/icinga2",):
        outside = os.path.join(folder, inside.strip("/").replace("/", "-"))
        os.makedirs(outside)
        os.chown(outside, nagios.pw_uid, nagios.pw_gid)
        binds.append("mkdir -p %s && mount --bind %s %s" % (inside, outside, inside))
    etc, lib = os.path.join(folder, "etc-icinga2"), os.path.join(folder, "var-lib-icinga2")
    with open(os.path.join(etc, "icinga2.conf"), "w", encoding="utf-8") as out:
        out.write(NODE.format(name=name, port=ports[name], agent="true" if name == AGENT else "false"))
    with open(os.path.join(etc, "zones.conf"), "w", encoding="utf-8") as out:
        out.write(ZONES.format(master=ports[MASTER], agent=ports[AGENT]))
    os.makedirs(os.path.join(lib, "certs"))
    for source, target in ((certs[name][0], name + ".crt"), (certs[name][1], name + ".key"),
                           (os.path.join(os.path.dirname(certs[name][0]), "ca.crt"), "ca.crt")):
        shutil.copy(source, os.path.join(lib, "certs", target))
    for root, folders, files in os.walk(folder):
        for entry in folders + files:
            os.chown(os.path.join(root, entry), nagios.pw_uid, nagios.pw_gid)
    os.makedirs(INSTALLED_PLUGINS, exist_ok=True)
    binds.append("mount --bind %s %s" % (PLUGINS, INSTALLED_PLUGINS))
    namespace = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                 " && ".join(binds + extra_mounts) + ' && exec "$@"', "sh"]
    return folder, namespace


def api(port, path, body=None):
    """The master's REST API as the test's user, over TLS to 127.0.0.1 (its test CA not checked)."""
    import base64
    import ssl
    import urllib.request

    request = urllib.request.Request("https://127.0.0.1:%d/v1/%s" % (port, path), method="POST" if body else "GET",
                                     data=json.dumps(body).encode() if body else None,
                                     headers={"Accept": "application/json",
                                              "Authorization": "Basic " + base64.b64encode(b"test:test").decode()})
    context = ssl.create_default_context()
    context.check_hostname, context.verify_mode = False, ssl.CERT_NONE
    with urllib.request.urlopen(request, context=context, timeout=10) as answer:
        return json.loads(answer.read())


def master_and_agent(base, local):
    """The README's lines on a master and an agent: both validate (icinga2 daemon -C), and the
    check that the agent runs on the workstation reaches the master; returns the master's
    result of atelier-04!korvel, or None."""
    ports = {MASTER: free_port(), AGENT: free_port()}
    certs_folder = os.path.join(base, "icinga-ca")
    os.makedirs(certs_folder)
    certs = certificates(certs_folder)
    master, master_ns = icinga_node(base, MASTER, certs, ports, [])
    agent, agent_ns = icinga_node(base, AGENT, certs, ports, local.mounts())
    copy, into, rule = readme_agent_lines()
    fleet.check("the README's rule runs on the workstation's agent", "command_endpoint = host.name;" in rule, True)
    # The README's lines, on the master: the copy as written (as root, so without sudo), the rule
    # into the file it names, and the workstation's host beside it.
    etc = os.path.join(master, "etc-icinga2")
    os.makedirs(os.path.join(etc, "zones.d", "global-templates"))
    os.makedirs(os.path.join(etc, os.path.dirname(os.path.relpath(into, "/etc/icinga2"))), exist_ok=True)
    copied = subprocess.run(master_ns + ["sh", "-c", copy.replace("sudo ", "", 1)], capture_output=True, text=True)
    fleet.check("the README's copy into the global zone", (copied.returncode, copied.stderr), (0, ""))
    with open(os.path.join(etc, os.path.relpath(into, "/etc/icinga2")), "w", encoding="utf-8") as out:
        out.write(rule + "\n")
    with open(os.path.join(etc, "zones.d", "master", "hosts.conf"), "w", encoding="utf-8") as out:
        out.write('object Host "%s" { address = "127.0.0.1"; check_command = "dummy"; vars.korvel = true }\n' % AGENT)
    with open(os.path.join(etc, "api-users.conf"), "w", encoding="utf-8") as out:
        out.write('object ApiUser "test" { password = "test"; permissions = [ "*" ] }\n')
    with open(os.path.join(etc, "icinga2.conf"), "a", encoding="utf-8") as out:
        out.write('include "api-users.conf"\n')
    for node, namespace in ((MASTER, master_ns), (AGENT, agent_ns)):
        checked = subprocess.run(namespace + [ICINGA2, "daemon", "-C"], capture_output=True, text=True)
        fleet.check("icinga2 daemon -C on the %s" % node, checked.returncode, 0)
        if checked.returncode != 0:
            print(checked.stdout[-3000:], checked.stderr[-3000:])
            return None
    processes = []
    try:
        for node, folder, namespace in ((AGENT, agent, agent_ns), (MASTER, master, master_ns)):
            log = open(os.path.join(folder, "started.log"), "w", encoding="utf-8")
            processes.append(subprocess.Popen(namespace + [ICINGA2, "daemon"], stdin=subprocess.DEVNULL, stdout=log,
                                              stderr=log))
            log.close()
            wait_listening(ports[node], processes[-1], "icinga2 of the " + node, os.path.join(folder, "started.log"))
        # The rule's check interval is Icinga's 5 minutes: it is asked for now, until its result,
        # from the agent, is there.
        deadline, result = time.monotonic() + 90, None
        while time.monotonic() < deadline and result is None:
            try:
                api(ports[MASTER], "actions/reschedule-check",
                    {"type": "Service", "filter": 'service.name == "korvel"', "force": True})
                found = api(ports[MASTER], "objects/services?service=%s!korvel" % AGENT)["results"]
                last = found[0]["attrs"]["last_check_result"] if found else None
                if last and last.get("output", "").startswith("KORVEL"):
                    result = last
            except OSError:
                pass
            time.sleep(1)
        if result is None:
            fleet.failures.append("the agent's check did not reach the master within 90 s:\n%s\n%s" % (
                read(os.path.join(master, "var-log-icinga2", "notices.log"))[-2500:],
                read(os.path.join(agent, "var-log-icinga2", "notices.log"))[-2500:]))
        return result
    finally:
        for process in processes:
            stop(process)


def state_file_results(path):
    """The last check result of each service in Icinga's state file: one JSON object per entry,
    each written as <length>:<object>,."""
    with open(path, encoding="utf-8") as source:
        data = source.read()
    results = {}
    at = 0
    while at < len(data):
        colon = data.index(":", at)
        length = int(data[at:colon])
        entry = json.loads(data[colon + 1 : colon + 1 + length])
        at = colon + 1 + length + 1
        if entry["type"] == "Service":
            results[entry["name"]] = entry["update"].get("last_check_result")
    return results


def run_icinga(base, nrpe_machines, local):
    """Runs Icinga 2 until every service was checked twice; returns the results it recorded."""
    folder = os.path.join(base, "icinga")
    nagios = pwd.getpwnam("nagios")
    binds = []
    for inside in ICINGA_FOLDERS:
        outside = os.path.join(folder, inside.strip("/").replace("/", "-"))
        os.makedirs(outside)
        os.chown(outside, nagios.pw_uid, nagios.pw_gid)
        binds.append("mkdir -p %s && mount --bind %s %s" % (inside, outside, inside))
    os.makedirs(INSTALLED_PLUGINS, exist_ok=True)
    binds.append("mount --bind %s %s" % (PLUGINS, INSTALLED_PLUGINS))
    os.chown(folder, nagios.pw_uid, nagios.pw_gid)
    config = icinga_config(folder, nrpe_machines, local)
    namespace = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                 " && ".join(binds + local.mounts()) + ' && exec "$0" daemon "$@"', ICINGA2]
    checked = subprocess.run(namespace + ["-C", "-c", config], capture_output=True, text=True)
    fleet.check("the configuration with the shipped CheckCommand is valid", checked.returncode, 0)
    if checked.returncode != 0:
        print(checked.stdout[-3000:], checked.stderr[-3000:])
        return {}
    log = os.path.join(folder, "started.log")
    with open(log, "w", encoding="utf-8") as out:
        process = subprocess.Popen(namespace + ["-c", config], stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    try:
        # Each service's command shows in a notice as it ends; twice each, so that no result is
        # one of a start. The CheckCommand's two services (ws5's and the manual's, which names
        # nothing) each give --timeout.
        commands = ["'check_korvel' '-p' '%d'" % m.station.port for m in nrpe_machines] + ["'--warning=40'"]
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            notices = read(os.path.join(folder, "notices.log"))
            if all(notices.count(command) >= 2 for command in commands) and notices.count("'--timeout=10'") >= 4:
                break
            if process.poll() is not None:
                break
            time.sleep(0.2)
        else:
            fleet.failures.append("not every service was checked within 60 s:\n" + read(log)[-3000:])
    finally:
        stop(process)
    return state_file_results(os.path.join(folder, "var-lib-icinga2", "icinga2.state"))


def check_results(results, local):
    path = "/home/valdro/Desktop/export.xml"
    expected = {
        "ws1!korvel": (0, "KORVEL OK - 2 keys stored, each dated; the nearest has 201 days left, to the end of %s"
                       % day(200), "days_left=201;31:;8:;;"),
        "ws2!korvel": (1, "KORVEL WARNING - key 2 of %s (Valdro Studio, Renderer) has 13 days left, to the end of %s"
                       % (path, day(12)), "days_left=13;31:;8:;;"),
        "ws3!korvel": (2, "KORVEL CRITICAL - key 2 of %s (Valdro Studio, Renderer) expired 3 days ago "
                       "(expiration date %s)" % (path, day(-4)), "days_left=-3;31:;8:;;"),
        "ws4!korvel": (3, "KORVEL UNKNOWN - no key store could be read at %s/etc/korvel-keys/keys.xml"
                       % fleet.PRODUCT, "days_left=U;31:;8:;;"),
        # Two files, both read: the sooner key is the second file's.
        "ws5!korvel": (1, "KORVEL WARNING - key 1 of /home/valdro/other.xml (Valdro Studio, Designer) has 26 days "
                       "left, to the end of %s" % day(25), "days_left=26;41:;8:;;"),
        # The manual's standalone service, and the README's run by the agent and seen on the
        # master, on the same workstation with the CheckCommand's own bounds.
        "standalone!korvel": (0, "KORVEL OK - 2 keys stored, each dated; the nearest has 36 days left, to the end "
                              "of %s" % day(35), "days_left=36;31:;8:;;"),
    }
    expected["atelier-04!korvel"] = expected["standalone!korvel"]
    for name, (state, output, days_left) in expected.items():
        result = results.get(name)
        if result is None:
            fleet.failures.append("%s: no check result recorded" % name)
            continue
        fleet.check("%s: state" % name, (result["state"], result["exit_status"]), (state, state))
        # The core keeps the blank before the plugin's " | ".
        fleet.check("%s: output" % name, result["output"].split("\n")[0], output + " ")
        fleet.check("%s: performance data" % name, (result["performance_data"] or [""])[0], days_left)
    # What fails under the plugin is UNKNOWN, with a line that says what to do, never sudo's 1.
    console = fleet.PRODUCT + "/bin/KorvelDisplayData"
    for name, output in (
            ("ws6!korvel", "KORVEL UNKNOWN - sudo may not run %s --check for nagios: install the sudoers file of "
                           "/usr/share/korveldisplaydata/monitoring-plugins as /etc/sudoers.d/korvel-check "
                           "(sudo said: sudo: a password is required)" % console),
            ("ws7!korvel", "KORVEL UNKNOWN - %s is not there: install the package korveldisplaydata (said: sudo: "
                           "%s: command not found)" % (console, console)),
            ("ws8!korvel", "KORVEL UNKNOWN - no answer within 7 s (-t); the check was ended")):
        result = results.get(name)
        if result is None:
            fleet.failures.append("%s: no check result recorded" % name)
            continue
        fleet.check("%s: state" % name, (result["state"], result["exit_status"]), (3, 3))
        fleet.check("%s: output" % name, result["output"], output)
    if results.get("ws8!korvel"):
        took = results["ws8!korvel"]["execution_end"] - results["ws8!korvel"]["execution_start"]
        # With the shipped defaults throughout: check_korvel's own, below check_nrpe's 10 s, so
        # that the hung console is UNKNOWN, never check_nrpe's CRITICAL socket timeout.
        fleet.check("ws8: ended within check_nrpe's 10 s", took < 10, True)
    # The shipped CheckCommand passes its variables as the plugin takes them; the pattern, read
    # by the console, is the file it matches.
    if results.get("ws5!korvel"):
        fleet.check("ws5: the command the CheckCommand made", results["ws5!korvel"]["command"],
                    ["/usr/lib/nagios/plugins/check_korvel", "--timeout=10", "--warning=40", "--",
                     "/home/valdro/Desktop/*.xml", "/home/valdro/other.xml"])
        fleet.check("ws5: the second file's finding", results["ws5!korvel"]["output"].split("\n")[1:],
                    ["key 2 of %s (Valdro Studio, Renderer) has 36 days left, to the end of %s" % (path, day(35))])
    # A further finding is a line of the long output.
    if results.get("ws3!korvel"):
        fleet.check("ws3: the further finding", results["ws3!korvel"]["output"].split("\n")[1:],
                    ["key 1 of %s (Valdro Studio, Designer) has 21 days left, to the end of %s" % (path, day(20))])


def readme_check(machine):
    """The README's --check example, run as written on the second workstation (the console on
    the PATH as the package links it), against the output it shows, its date moved to 12 days
    from today as the workstation's is."""
    command, shown = readme_lines()
    on_path = os.path.join(machine.station.dir, "usr-local-bin")
    os.makedirs(on_path)
    os.symlink(fleet.PRODUCT + "/bin/KorvelDisplayData", os.path.join(on_path, "KorvelDisplayData"))
    run = subprocess.run(
        ["unshare", "--mount", "--propagation", "private", "sh", "-c",
         " && ".join(machine.mounts() + ["mount --bind %s /usr/local/bin" % on_path]) + ' && exec "$@"', "sh"]
        + shlex.split(command),
        capture_output=True, text=True,
    )
    fleet.check("the README's --check example", (run.stdout, run.returncode),
                (shown.replace("2026-12-26", day(12)) + "\n", 1))


def nagios_verifies(base):
    """Debian's Nagios 4 reads the shipped commands in a configuration that uses both."""
    folder = os.path.join(base, "nagios")
    os.makedirs(folder)
    config = os.path.join(folder, "nagios.cfg")
    objects = os.path.join(folder, "objects.cfg")
    with open(objects, "w", encoding="utf-8") as out:
        out.write(
            "define timeperiod{\n timeperiod_name always\n alias always\n sunday 00:00-24:00\n"
            " monday 00:00-24:00\n tuesday 00:00-24:00\n wednesday 00:00-24:00\n thursday 00:00-24:00\n"
            " friday 00:00-24:00\n saturday 00:00-24:00\n}\n"
            "define contact{\n contact_name operator\n host_notifications_enabled 0\n"
            " service_notifications_enabled 0\n host_notification_period always\n"
            " service_notification_period always\n host_notification_options n\n"
            " service_notification_options n\n host_notification_commands check_korvel_nrpe\n"
            " service_notification_commands check_korvel_nrpe\n}\n"
            "define host{\n host_name ws1\n address 127.0.0.1\n max_check_attempts 1\n"
            " check_period always\n contacts operator\n notification_period always\n}\n"
            "define service{\n host_name ws1\n service_description korvel over NRPE\n"
            " check_command check_korvel_nrpe\n max_check_attempts 1\n check_interval 5\n"
            " retry_interval 1\n check_period always\n notification_period always\n contacts operator\n}\n"
            "define service{\n host_name ws1\n service_description korvel\n"
            " check_command check_korvel!30!7!/home/valdro/Desktop/export.xml\n max_check_attempts 1\n"
            " check_interval 5\n retry_interval 1\n check_period always\n notification_period always\n"
            " contacts operator\n}\n"
        )
    with open(config, "w", encoding="utf-8") as out:
        out.write("cfg_file=%s\ncfg_file=%s\nlog_file=%s/nagios.log\n" % (os.path.join(PLUGINS, "korvel.cfg"), objects, folder))
    verified = subprocess.run([NAGIOS4, "-v", config], capture_output=True, text=True)
    fleet.check("Nagios 4 verifies the shipped commands", verified.returncode, 0)
    if verified.returncode != 0:
        print(verified.stdout[-3000:])


def main():
    global CONSOLE, CHECK_KORVEL
    CONSOLE = sys.argv[1]
    CHECK_KORVEL = sys.argv[2]
    if os.geteuid() != 0:
        print("SKIP: needs root")
        return 77
    for tool in (ICINGA2, NRPE, CHECK_NRPE, NAGIOS4, "/usr/bin/sudo", "/usr/bin/unshare"):
        if not os.access(tool, os.X_OK):
            print("SKIP: %s is not installed" % tool)
            return 77
    try:
        pwd.getpwnam("nagios")
    except KeyError:
        print("SKIP: no user nagios")
        return 77
    base = tempfile.mkdtemp(prefix="korvel-icinga-", dir="/var/tmp")
    os.chmod(base, 0o755)
    os.makedirs("/opt/tarn", exist_ok=True)
    os.makedirs("/run/korvel-display-data", mode=0o755, exist_ok=True)
    os.makedirs("/etc/korveldisplaydata", mode=0o755, exist_ok=True)
    machines = []
    try:
        plugin_folder(base)
        machines = [Machine(base, "ws1", 200), Machine(base, "ws2", 12), Machine(base, "ws3", -4, 20),
                    Machine(base, "ws4", 200, with_store=False), Machine(base, "ws6", 200, without_sudoers=True),
                    Machine(base, "ws7", 200, without_console=True), Machine(base, "ws8", 200, hanging=True)]
        local = Machine(base, "ws5", 35)
        other = fleet.exported_key_file([("K-A", 71, 10, day(25))]).replace(
            "<module_ID>10</module_ID>", "<module>Designer</module>\n      <module_ID>10</module_ID>").replace(
            "<application_ID>", "<application>Valdro Studio</application>\n      <application_ID>")
        local.station.write("/home/valdro/other.xml", other, 0o644)
        for machine in machines:
            machine.start_nrpe()
        results = run_icinga(base, machines, local)
        results["atelier-04!korvel"] = master_and_agent(base, local)
        check_results(results, local)
        readme_check(machines[1])
        nagios_verifies(base)
    finally:
        for machine in machines:
            stop(machine.process)
        shutil.rmtree(base, ignore_errors=True)
    return fleet.verdict("PASS: Icinga 2 recorded OK, WARNING, CRITICAL and UNKNOWN over NRPE, and the CheckCommand's and the manual's services; a master recorded the README's service its agent ran; the README's --check example; Nagios 4 read the commands")


if __name__ == "__main__":
    sys.exit(main())
