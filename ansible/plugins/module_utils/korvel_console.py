# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""Runs KorvelDisplayData on the managed host: each run limited in time and ended with its
process group when it passes it (what it started outside that group, such as a daemon, is named,
not ended), handed the host's lock when the task holds it.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import errno
import os
import signal
import subprocess
import time

from ansible_collections.tarn.korvel.plugins.module_utils import korvel, korvel_details, korvel_document


class Console:
    """KorvelDisplayData on the managed host.

    Each run is limited to `timeout` seconds. AnsibleModule.run_command has no limit that ends
    what the console started (its shell, sudo, the manager console), so the console runs in a
    process group of its own here, and a run that passes its time is ended with the whole group:
    SIGTERM (which the console turns into "Interrupted after key I of N"), then SIGKILL. A
    process that left the group (a daemon the manager console started) is not ended: the
    message names each one that still runs.
    """

    def __init__(self, path=korvel.DEFAULT_CONSOLE, timeout=korvel.DEFAULT_TIMEOUT):
        self.path = path
        self.timeout = timeout
        # The line of the last -k that could not read a key store.
        self.unread_store_line = None
        # The HostLock this task holds, handed to every console it starts.
        self.lock = None

    def run(self, args, data=None):
        """Runs the console with `args` (and `data` on standard input); returns rc and the
        bytes of standard output and standard error. Raises TimedOut for a run that passed its
        time."""
        if not os.path.isfile(self.path) or not os.access(self.path, os.X_OK):
            raise korvel.ConsoleError(
                "KorvelDisplayData is not installed at %s (set the option console to where it is)"
                % self.path
            )
        env = dict(os.environ, LC_ALL="C")
        env.pop(korvel.LOCK_FD_VARIABLE, None)
        handed = ()
        if self.lock is not None and self.lock.fd is not None:
            env[korvel.LOCK_FD_VARIABLE] = str(self.lock.fd)
            handed = (self.lock.fd,)
        process = subprocess.Popen(
            [self.path] + list(args),
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            start_new_session=True,
            env=env,
            pass_fds=handed,
        )
        try:
            out, err = process.communicate(data or b"", timeout=self.timeout)
        except subprocess.TimeoutExpired:
            started = descendants(process.pid)
            end_group(process)
            out, err = remaining_output(process)
            left = still_running(started)
            raise korvel.TimedOut(
                "KorvelDisplayData %s did not end within %d seconds (the option timeout) and was "
                "ended with its process group; %s"
                % (
                    " ".join(args),
                    self.timeout,
                    "still running outside it: %s" % ", ".join(left) if left else "nothing it started runs",
                ),
                out,
                err,
            )
        return process.returncode, out, err

    def show(self, args):
        """Runs an action that only shows something and checks its exit status; returns rc and
        the bytes of standard output and standard error."""
        rc, out, err = self.run(args)
        action = "-file" if args[0].startswith("-file") else args[0]
        if rc not in korvel.SHOWING_STATUSES[action]:
            raise korvel.ConsoleError(
                "KorvelDisplayData %s ended with exit status %d, which it does not give" % (action, rc),
                rc=rc,
                stdout_lines=korvel.lines(out),
                stderr_lines=korvel.lines(err),
            )
        return rc, out, err

    def overview(self):
        """-k: (whether a key store could be read, its applications)."""
        rc, out = self.show(["-k"])[:2]
        if rc == 1:
            if not out.startswith(korvel.NO_KEY_STORE):
                raise korvel.ConsoleError(
                    "KorvelDisplayData -k ended with 1: %s" % korvel.text(out).strip(), rc=rc
                )
            self.unread_store_line = korvel.lines(out)[0]
            return False, []
        return True, korvel.parse_overview(out)

    def document(self, files, options=()):
        """--json with `options` (its bounds), naming the exported key files `files` after "--":
        the document it printed, and its standard error (what could not be read)."""
        out, err = self.show(["--json"] + list(options) + ["--"] + list(files))[1:]
        return korvel_document.parse(out), err

    def customer(self):
        """-c: the five details, or None when the details file could not be read."""
        out, err = self.show(["-c"])[1:]
        return None if korvel.not_read(err, "customer") else korvel_details.parse_customer(out)


def end_group(process):
    """Ends `process` and every process of its group: SIGTERM, then SIGKILL to those left."""
    for end in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, end)
        except OSError as error:
            if error.errno != errno.ESRCH:
                raise
            return
        deadline = time.monotonic() + korvel.END_GRACE_SECONDS
        while time.monotonic() < deadline:
            if process.poll() is not None and not group_alive(process.pid):
                return
            time.sleep(0.05)


def remaining_output(process):
    """What an ended run printed, read until its pipes close or, when a process it left behind
    holds them, for END_GRACE_SECONDS more."""
    try:
        return process.communicate(timeout=korvel.END_GRACE_SECONDS)
    except subprocess.TimeoutExpired as unfinished:
        out, err = unfinished.stdout or b"", unfinished.stderr or b""
    for pipe in (process.stdout, process.stderr):
        pipe.close()
    return out, err


def _stat(pid):
    """(parent, start time, state) of a process as /proc/P/stat gives them; None when gone."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as stat_file:
            fields = stat_file.read().rsplit(b")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return int(fields[1]), fields[19], fields[0]


def _command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            arguments = cmdline.read().rstrip(b"\0").replace(b"\0", b" ")
    except OSError:
        return ""
    shown = korvel.text(arguments[:200])
    return shown + "..." if len(arguments) > 200 else shown


def descendants(root):
    """Every process below `root` now: {pid: (start time, command line)}."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            status = _stat(int(entry))
            if status is not None:
                children.setdefault(status[0], []).append(int(entry))
    found = {}
    waiting = list(children.get(root, ()))
    while waiting:
        pid = waiting.pop()
        status = _stat(pid)
        if status is not None and pid not in found:
            found[pid] = (status[1], _command_line(pid))
            waiting.extend(children.get(pid, ()))
    return found


def still_running(processes):
    """Those of `processes` (as descendants gives them) that still run, as "process P
    (command line)", in the order of their numbers."""
    left = []
    for pid in sorted(processes):
        status = _stat(pid)
        start, command = processes[pid]
        if status is not None and status[1] == start and status[2] not in (b"Z", b"X"):
            left.append("process %d (%s)" % (pid, command))
    return left


def group_alive(group):
    try:
        os.killpg(group, 0)
    except OSError:
        return False
    return True
