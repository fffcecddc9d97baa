# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""What the fleet report remembers from one run to the next, in its folder: state.json, each
workstation's last result and when it was last reached, and the runs kept under history/.

The state is written whole, into a new file renamed over the old one, and
only after the run's files: a run cut off leaves the previous state as it was.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import datetime
import json
import os
import re
import shutil
import tempfile

STATE = "state.json"
HISTORY = "history"
FORMAT = 1
KEEP_RUNS = 30
# The parts of a korvel_info result the report reads: the rest (its lines, its warnings) is not
# kept.
KEPT = ("key_store_read", "customer", "applications", "import_counts", "import_modified",
        "exported_key_dates", "undated_keys", "state", "bounds", "findings")
RUN_NAME = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{4}Z(-\d+)?$")


class StateUnreadable(Exception):
    """The state file is there but cannot be read as the report's own."""


def stamp(moment):
    """A moment as the state keeps it: RFC 3339, UTC, to the second."""
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def moment_of(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)


def words_of(text):
    """A kept moment as the page says it: "2026-12-14 06:00 UTC"."""
    return "%s %s UTC" % (text[:10], text[11:16])


def reached(result):
    return not (result.get("unreachable") or result.get("failed") or "key_store_read" not in result)


def empty_state():
    return dict(format=FORMAT, gathered=None, runs=[], workstations={})


def read_state(folder):
    """The state the previous run left in `folder`; an empty one when there is none. Raises
    StateUnreadable for a file that is there but is not one the report wrote."""
    path = os.path.join(folder, STATE)
    try:
        with open(path, encoding="utf-8") as kept:
            state = json.load(kept)
    except FileNotFoundError:
        return empty_state()
    except (OSError, ValueError) as error:
        raise StateUnreadable("%s cannot be read: %s" % (path, getattr(error, "strerror", None) or error))
    if (not isinstance(state, dict) or state.get("format") != FORMAT or not isinstance(state.get("workstations"), dict)
            or not isinstance(state.get("runs"), list)):
        raise StateUnreadable("%s is not a state this report wrote (format %s)" % (path, FORMAT))
    return state


def set_aside(folder, now):
    """Moves a state file that cannot be read out of the way, kept beside it, so that it is
    never lost and the next run starts afresh. Returns where it went."""
    aside = os.path.join(folder, "%s.unreadable-%s" % (STATE, now.strftime("%Y%m%dT%H%M%SZ")))
    os.replace(os.path.join(folder, STATE), aside)
    return aside


def remember(state, results, now):
    """The workstations' entries after this run: each reached one's result (what the report
    reads of it) and the time; for one not reached, its last result kept and since when it is
    not reached. Workstations this run did not target keep their entries."""
    entries = dict(state["workstations"])
    now_text = stamp(now)
    for name, result in results.items():
        before = entries.get(name) or {}
        if reached(result):
            entries[name] = dict(result={key: result.get(key) for key in KEPT}, last_reached=now_text,
                                 unreachable_since=None)
        else:
            entries[name] = dict(result=before.get("result"), last_reached=before.get("last_reached"),
                                 unreachable_since=before.get("unreachable_since") or now_text)
    return entries


def run_name(runs, now):
    """This run's folder under history/: its time to the minute, and a number after it for a
    second run within the minute."""
    name = now.strftime("%Y-%m-%dT%H%MZ")
    taken = set(runs)
    number = 1
    candidate = name
    while candidate in taken:
        number += 1
        candidate = "%s-%d" % (name, number)
    return candidate


def write_file(folder, name, content):
    """`content` into `folder`/`name`, whole: into a new file there, renamed over the old one."""
    handle, new = tempfile.mkstemp(prefix="." + name + ".", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="") as out:
            out.write(content)
        os.chmod(new, 0o644)
        os.replace(new, os.path.join(folder, name))
    except BaseException:
        os.unlink(new)
        raise


def write_state(folder, state):
    write_file(folder, STATE, json.dumps(state, ensure_ascii=False, separators=(",", ":"), sort_keys=True) + "\n")


def prune(folder, runs, keep):
    """Removes the history of runs past the last `keep`; returns the runs left. Only folders the
    report named are removed."""
    for name in runs[:-keep] if keep < len(runs) else []:
        if RUN_NAME.match(name):
            shutil.rmtree(os.path.join(folder, HISTORY, name), ignore_errors=True)
    return runs[-keep:]
