# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""What changed for a workstation since the fleet report's previous run, in words: its row then
and its row now compared, each as of its own run's day."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_memory as memory
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_row import day_reached, workstation
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import number, plural, text


def _reach_words(before, result):
    """Whether the workstation went silent, failed or came back."""
    now_reached = memory.reached(result)
    if not now_reached and before.get("result") is not None and not before.get("unreachable_since"):
        return ["went silent" if result.get("unreachable") else "failed"]
    if now_reached and before.get("unreachable_since"):
        return ["back"]
    return []


def _expired_words(was, now):
    """A stored key that has run out since: known from this run, or from what was last known."""
    left_then = {(text(key.get("file")), number(key.get("key_number"))): key["days_left"] for key in was.exported}
    files = {text(key.get("file")) for key in now.exported}
    words = []
    for key in now.exported:
        then = left_then.get((text(key.get("file")), number(key.get("key_number"))))
        if key.get("stored") is True and key["days_left"] is not None and key["days_left"] <= 0 and (then or 0) > 0:
            of_file = "" if len(files) == 1 else " of " + str(key.get("file"))
            words.append("key %s%s expired" % (key.get("key_number"), of_file))
    return words


def _store_words(was, now):
    if was.keys is not None and now.keys is None:
        return ["key store unreadable"]
    if was.keys is None and now.keys is not None:
        return ["key store readable again"]
    if was.keys is not None and was.keys != now.keys:
        gone = now.keys < was.keys
        return [plural(abs(now.keys - was.keys), "key") + (" deleted" if gone else " added")]
    return []


def _details_and_import_words(was, now):
    words = []
    if was.missing and now.missing == []:
        words.append("details filled in")
    elif was.missing == [] and now.missing:
        words.append("details missing: " + ", ".join(now.missing))
    if now.modified and now.modified != was.modified and now.total is not None:
        words.append("new import: %s of %s" % (now.imported, now.total))
    return words


def changes(before, after, result, previous_day, today):
    """What changed for one workstation since the previous run, in words: `before` its entry in
    the state then (None when it had none), `after` its entry now, `result` this run's result.
    What it was and what it is are compared as rows: the previous one as of that run's day."""
    if before is None:
        return ["new"]
    words = _reach_words(before, result)
    if before.get("result") is None or after.get("result") is None:
        return words
    was = workstation("", before["result"], previous_day, day_reached(before))
    now = workstation("", after["result"], today, day_reached(after))
    words += _expired_words(was, now)
    if not memory.reached(result):
        return words
    return words + _store_words(was, now) + _details_and_import_words(was, now)
