# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""What the fleet report remembers from one run to the next, in its folder: state.json, each
workstation's last result and when it was last reached, and the runs kept under history/.

The state is written whole, into a new file renamed over the old one, and
only after the run's files: a run cut off leaves the previous state as it was.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import contextlib
import datetime
import errno
import fcntl
import grp
import json
import os
import re
import shutil
import stat
import tempfile
import time

from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import parsed

STATE = "state.json"
HISTORY = "history"
# The lock one report at a time holds on its folder, and how long a second one waits for it.
LOCK = ".korvel-report.lock"
LOCK_WAIT_SECONDS = 600
# What the report writes holds every workstation's customer details: its owner's, and a group's
# the operator names, alone.
FOLDER_MODE = 0o750
FILE_MODE = 0o640
# The part mkstemp adds to a new file's name.
LEFTOVER = re.compile(r"\.[A-Za-z0-9_]{8}")
FORMAT = 1
KEEP_RUNS = 30
# The parts of a korvel_info result the report reads: the rest (its lines, its warnings) is not
# kept.
KEPT = ("key_store_read", "customer", "applications", "import_counts", "import_modified",
        "exported_key_dates", "undated_keys", "state", "bounds", "findings", "gathered")
RUN_NAME = re.compile(r"\d{4}-\d{2}-\d{2}T\d{4}Z(-\d+)?")  # matched whole (fullmatch): no line end


class StateUnreadable(Exception):
    """The state file is there but cannot be read as the report's own."""


class Busy(Exception):
    """Another report is being written into the folder, for longer than a report waits."""


@contextlib.contextmanager
def held(folder, wait=LOCK_WAIT_SECONDS):
    """One report at a time in `folder`: holds its lock while the block runs, waiting up to
    `wait` seconds for another report to let it go; Busy when it does not."""
    path = os.path.join(folder, LOCK)
    try:
        fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC, FILE_MODE)
    except OSError as error:
        raise Busy("%s cannot be opened as the report's lock (%s): remove what is there" % (path, error.strerror))
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        os.close(fd)
        raise Busy("%s is not a regular file, and cannot be the report's lock: remove it" % path)
    try:
        deadline = time.monotonic() + wait
        while True:
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except OSError as error:
                if error.errno not in (errno.EWOULDBLOCK, errno.EAGAIN, errno.EINTR):
                    raise
            if time.monotonic() >= deadline:
                raise Busy("another report has been written into %s for more than %d seconds (it holds %s); "
                           "this one wrote nothing" % (folder, wait, os.path.join(folder, LOCK)))
            time.sleep(0.1)
        yield
    finally:
        os.close(fd)


def stamp(moment):
    """A moment as the state keeps it: RFC 3339, UTC, to the second."""
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def moment_of(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)


def words_of(text):
    """A kept moment as the page says it: "2026-12-14 06:00 UTC"."""
    return "%s %s UTC" % (text[:10], text[11:16])


def as_text(value):
    """`value` as read from JSON, each string made text that encodes: a lone surrogate (what a
    byte that is not UTF-8 becomes, "\\udce9", or any other) as U+FFFD, in keys and values alike.
    Numbers, booleans and null stay as they are."""
    if isinstance(value, str):
        try:
            value.encode("utf-8")
            return value
        except UnicodeEncodeError:
            return "".join("\ufffd" if "\ud800" <= c <= "\udfff" else c for c in value)
    if isinstance(value, list):
        return [as_text(item) for item in value]
    if isinstance(value, dict):
        return dict((as_text(key), as_text(item)) for key, item in value.items())
    return value


def reached(result):
    return not (result.get("unreachable") or result.get("failed") or "key_store_read" not in result)


def empty_state():
    return dict(format=FORMAT, gathered=None, runs=[], workstations={})


def is_moment(text):
    """Whether `text` is a moment as the state keeps it."""
    if not isinstance(text, str):
        return False
    try:
        moment_of(text)
    except ValueError:
        return False
    return True


def _wrong(state):
    """What in `state` is not as the report writes it, in words; None when all of it is."""
    if not isinstance(state, dict) or state.get("format") != FORMAT:
        return "not a state this report wrote (format %s)" % FORMAT
    if state.get("gathered") is not None and not is_moment(state["gathered"]):
        return "its gathered is not a moment"
    runs = state.get("runs")
    if not isinstance(runs, list) or not all(isinstance(run, str) and RUN_NAME.fullmatch(run) for run in runs):
        return "its runs are not a list of run names"
    workstations = state.get("workstations")
    if not isinstance(workstations, dict):
        return "its workstations are not a mapping"
    for name, entry in workstations.items():
        if not isinstance(entry, dict):
            return "the entry of %s is not a mapping" % name
        result, last = entry.get("result"), entry.get("last_reached")
        if result is not None and not isinstance(result, dict):
            return "the last result of %s is not a mapping" % name
        if (last is not None or result is not None) and not is_moment(last):
            return "when %s was last reached is not a moment" % name
        if entry.get("unreachable_since") is not None and not is_moment(entry["unreachable_since"]):
            return "since when %s is not reached is not a moment" % name
    return None


def remove_leftovers(folder, names):
    """Removes the new files a run that was killed left in `folder` (".<name>.XXXXXXXX" of each
    of `names`, as write_file makes them): a run holds the folder's lock, so none is another's."""
    for entry in os.listdir(folder):
        for name in names:
            if LEFTOVER.fullmatch(entry[len(name) + 1:] if entry.startswith("." + name) else "") is not None:
                path = os.path.join(folder, entry)
                if stat.S_ISREG(os.lstat(path).st_mode):
                    os.unlink(path)


def _state_text(path):
    """The state file's text, from a regular file only: a named pipe is never waited on."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC)
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        os.close(fd)
        raise StateUnreadable("%s is not a regular file (a folder, a named pipe or a device)" % path)
    with os.fdopen(fd, "rb") as kept:
        return kept.read().decode("utf-8")


def read_state(folder):
    """The state the previous run left in `folder`; an empty one when there is none. Raises
    StateUnreadable for a file that is there but is not one the report wrote, down to every value
    the report reads of it but a workstation's result, which is read as any result is."""
    path = os.path.join(folder, STATE)
    try:
        state = as_text(parsed(_state_text(path)))
    except FileNotFoundError:
        return empty_state()
    except (OSError, ValueError) as error:
        raise StateUnreadable("%s cannot be read: %s" % (path, getattr(error, "strerror", None) or error))
    wrong = _wrong(state)
    if wrong:
        raise StateUnreadable("%s is %s" % (path, wrong) if wrong.startswith("not ") else "%s: %s" % (path, wrong))
    return state


def set_aside(folder, now):
    """Moves a state file that cannot be read out of the way, kept beside it, so that it is
    never lost and the next run starts afresh; never over another set aside before (a number
    follows the time then). Returns where it went."""
    path = os.path.join(folder, STATE)
    base = os.path.join(folder, "%s.unreadable-%s" % (STATE, now.strftime("%Y%m%dT%H%M%SZ")))
    regular = stat.S_ISREG(os.lstat(path).st_mode)
    for number in range(1, 10000):
        aside = base if number == 1 else "%s-%d" % (base, number)
        if not regular:
            # A folder or a pipe cannot be linked; the run holds the folder's lock, so no other
            # takes the free name before it is renamed to.
            if os.path.lexists(aside):
                continue
            os.rename(path, aside)
            return aside
        try:
            os.link(path, aside)
        except FileExistsError:
            continue
        os.unlink(path)
        return aside
    raise OSError(errno.EEXIST, "no free name beside %s" % path)


def remember(state, results, now, gathered_at=None):
    """The workstations' entries after this run: each reached one's result (what the report
    reads of it) and the time (`gathered_at`'s for a result the workstation left itself); for one not
    reached, its last result kept and since when it is not reached. Workstations this run did not
    target keep their entries."""
    entries = dict(state["workstations"])
    gathered_at = gathered_at or {}
    now_text = stamp(now)
    for name, result in results.items():
        before = entries.get(name) or {}
        if reached(result):
            entries[name] = dict(result={key: result.get(key) for key in KEPT},
                                 last_reached=stamp(gathered_at[name]) if name in gathered_at else now_text,
                                 unreachable_since=None)
        else:
            entries[name] = dict(result=before.get("result"), last_reached=before.get("last_reached"),
                                 unreachable_since=before.get("unreachable_since") or now_text)
    return entries


def run_name(folder, runs, now):
    """This run's folder under `folder`'s history/: its time to the minute, and a number after it
    for a second run within the minute; never a name the state lists or a folder there has."""
    name = now.strftime("%Y-%m-%dT%H%MZ")
    taken = set(runs)
    number = 1
    candidate = name
    while candidate in taken or os.path.lexists(os.path.join(folder, HISTORY, candidate)):
        number += 1
        candidate = "%s-%d" % (name, number)
    return candidate


def _order(run):
    """A run name's place in time: its minute, then its number within the minute."""
    base, number = run.partition("Z")[::2]
    return (base, int(number[1:]) if number else 1)


def history_usable(folder):
    """Whether history/ in `folder` is a folder of its own (or not there yet): the report never
    writes or prunes through a link."""
    path = os.path.join(folder, HISTORY)
    return not os.path.islink(path) and (not os.path.lexists(path) or os.path.isdir(path))


def group_of(name):
    """The gid of the controller's group `name` (None for none given), that may read what the
    report writes; raises ValueError, in words, for a group the controller does not have."""
    if not name:
        return None
    try:
        return grp.getgrnam(name).gr_gid
    except KeyError:
        raise ValueError("group is %s: no such group on the controller." % name)


def write_file(folder, name, content, group=None):
    """`content` into `folder`/`name`, whole: into a new file there (FILE_MODE, of `group` when
    given: a gid), renamed over the old one."""
    handle, new = tempfile.mkstemp(prefix="." + name + ".", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="") as out:
            out.write(content)
            if group is not None:
                os.fchown(out.fileno(), -1, group)
            os.fchmod(out.fileno(), FILE_MODE)
        os.replace(new, os.path.join(folder, name))
    except BaseException:
        os.unlink(new)
        raise


def write_state(folder, state, group=None):
    write_file(folder, STATE, json.dumps(state, ensure_ascii=False, separators=(",", ":"), sort_keys=True) + "\n",
               group)


def prune(folder, keep):
    """Removes the runs' folders in history/ past the last `keep`, in the order of their names'
    times, whether the state lists them or not (a run cut off before its state was written left
    one); returns the runs left. Only folders named as runs are, never a link or what it names."""
    history = os.path.join(folder, HISTORY)
    runs = sorted((name for name in os.listdir(history) if RUN_NAME.fullmatch(name)
                   and not os.path.islink(os.path.join(history, name)) and os.path.isdir(os.path.join(history, name))),
                  key=_order)
    for name in runs[:-keep]:
        shutil.rmtree(os.path.join(history, name), ignore_errors=True)
    return runs[-keep:]
