# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""A result judged again for the day it is shown, when that is a later day than it was gathered:
the report's one judgement of its own, and the console's rule, not another.

A pulled result, or one remembered from an earlier run, was judged by the console on the day it
was gathered. Shown days later, its keys have fewer days left: one may have crossed the critical
bound, run out, or come within the warning bound from OK. Each stored key of the result is judged
as the console judges it (Judgement::Key): its days left counted to the day shown; 0 or fewer, or
at most the critical bound, CRITICAL; at most the warning bound, WARNING; else no finding. The
bounds are those the console judged the result by. The other findings stand as the console gave
them (nothing tells what they would be now), and the verdict is the worst of all, as --check
orders them. A result of today is the console's own, untouched. A result kept by collection 3.x, which
gave no verdict, findings or days left, is judged so too, its days left counted from its keys'
expiration dates as the console counts them (1 on the date itself), on the day shown."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import datetime
import re

from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import (
    bounds_in, default_bounds, dicts, number, plural, text)

KEY_FINDINGS = ("key_expired", "key_expiring")
# The verdicts, most urgent first, as --check orders them.
VERDICT_RANK = {"CRITICAL": 0, "UNKNOWN": 1, "WARNING": 2, "OK": 3}


DAY = re.compile(r"\d{4}-\d{2}-\d{2}")


def days_left(key, elapsed, today):
    """A key's days left on the day shown: the console's count less the days since, or, for a key
    the console did not count (collection 3.x), counted from its expiration date; None when
    neither is known."""
    counted = number(key.get("days_left"))
    if counted is not None:
        return counted - elapsed
    written = text(key.get("expiration_date"))
    if written is None or not DAY.fullmatch(written):
        return None
    try:
        return (datetime.date.fromisoformat(written) - today).days + 1
    except ValueError:
        return None


def judged_again(result, elapsed):
    """Whether the report judges `result`'s keys itself: shown on a later day, or kept without
    the console's verdict (collection 3.x)."""
    return bool(elapsed) or text(result.get("state")) is None


def _days_words(left, date):
    if left <= 0:
        return " expired %s (expiration date %s)" % ("today" if left == 0 else plural(-left, "day") + " ago", date)
    return " has %s left, to the end of %s" % (plural(left, "day"), date)


def _subject(key, said):
    """The console's words for a key, as its finding of the day gathered began them, else made
    as the console makes them."""
    for words in said:
        for tail in (" has ", " expired "):
            at = words.rfind(tail)
            if at > 0:
                return words[:at]
    return "key %s of %s (%s, %s)" % (key.get("key_number"), key.get("file"),
                                      key.get("application") or "application unknown",
                                      key.get("module") or "module unknown")


def _where(value):
    """A key's file and number, as a finding and a key's dates both name it."""
    return text(value.get("file")), number(value.get("key_number"))


def _key_findings(result, elapsed, today):
    """The key findings of `result`'s stored keys, `elapsed` days after they were gathered."""
    bounds = bounds_in(result) or default_bounds()
    said = {}
    for finding in dicts(result.get("findings")):
        if text(finding.get("what")) in KEY_FINDINGS and text(finding.get("words")):
            said.setdefault(_where(finding), []).append(finding["words"])
    findings = []
    if result.get("key_store_read") is not True:  # no key is known to be stored
        return findings
    for key in dicts(result.get("exported_key_dates")):
        left = days_left(key, elapsed, today)
        if key.get("stored") is not True or left is None:
            continue
        if left > bounds["warning"] and left > bounds["critical"] and left > 0:
            continue
        where = _where(key)
        state = "CRITICAL" if left <= 0 or left <= bounds["critical"] else "WARNING"
        findings.append(dict(
            what="key_expired" if left <= 0 else "key_expiring", state=state,
            words=_subject(key, said.get(where, [])) + _days_words(left, text(key.get("expiration_date"))),
            file=key.get("file"), key_number=key.get("key_number"), days_left=left))
    return sorted(findings, key=lambda finding: finding["days_left"])


def findings_on(result, elapsed, today):
    """The console's findings of `result` (korvel_info's), each with its words; with `elapsed`
    days since it was gathered (or no verdict of the console's), its key findings those of
    `today`, the day shown."""
    again = judged_again(result, elapsed)
    findings = []
    for finding in dicts(result.get("findings")):
        what = text(finding.get("what"))
        if what is None or (again and what in KEY_FINDINGS):
            continue
        if what in KEY_FINDINGS and number(finding.get("days_left")) is None:
            continue
        # Each value read for its type: a state that is no text is no state.
        findings.append(dict(finding, what=what, state=text(finding.get("state")),
                             words=text(finding.get("words")) or what))
    return _key_findings(result, elapsed, today) + findings if again else findings


def verdict_of(result, findings, elapsed):
    """The verdict of the day shown: the console's own on the day it was gathered, else the
    worst of `findings`' states (OK for none). A result kept without the console's verdict
    (collection 3.x) has one only where a key of it is a finding now: nothing else of it was
    judged; "" else."""
    verdict = text(result.get("state"))
    states = [f.get("state") for f in findings if f.get("state") in VERDICT_RANK]
    if verdict is None:
        return min(states, key=VERDICT_RANK.get) if states else ""
    if not elapsed or verdict not in VERDICT_RANK:
        return verdict
    return min(states, key=VERDICT_RANK.get) if states else "OK"
