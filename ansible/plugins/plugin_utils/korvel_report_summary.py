# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""What the fleet report says of the whole fleet: the counts of its summary line, and the
workstations that need someone, which a playbook fails for (korvel_report_fail_on)."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_row import (
    FAILED, UNREACHABLE, clock_words)
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import default_bounds, plural

DETAILS_FINDINGS = ("details_unreadable", "details_missing")

# What makes a run end failed (korvel_report_fail_on), from the most to the least it lets pass:
# never; a workstation not reached; also one judged CRITICAL or UNKNOWN (a store that cannot be
# read is no more watched than one not reached); also one judged WARNING.
FAIL_ON = ("never", "unreachable", "critical", "warning")
# The verdicts each level fails for.
FAILING = {"critical": ("CRITICAL", "UNKNOWN"), "warning": ("CRITICAL", "UNKNOWN", "WARNING")}


def summary(rows):
    """The counts of the summary line."""
    def reached_or_known(row):
        return row.category not in (UNREACHABLE, FAILED) or row.remembered

    def having(what):
        return len([r for r in rows if reached_or_known(r) and any(f["what"] in what for f in r.findings)])

    return dict(
        workstations=len(rows),
        expired=len([r for r in rows if r.expired]),
        within_critical=len([r for r in rows if r.critical]),
        within_warning=len([r for r in rows if r.expiring]),
        undated=sum(r.undated or 0 for r in rows),
        no_known_expiry=having(("keys_undated",)),
        modules_empty=having(("module_empty",)),
        unreachable=len([r for r in rows if r.category in (UNREACHABLE, FAILED)]),
        store_unreadable=len([r for r in rows if r.category not in (UNREACHABLE, FAILED) and r.store_unknown]),
        details_missing=having(DETAILS_FINDINGS),
        import_incomplete=having(("import_incomplete",)),
        changed=len([r for r in rows if r.changes]),
    )


def summary_line(counts, gathered, bounds=None):
    """Every category the table shows, each counted in workstations."""
    bounds = bounds or default_bounds()
    return ("%s: %s with an expired key; %s with a key of %s left or fewer, %s of %s or fewer; "
            "%s unreachable or failed; %s whose key store cannot be read; %s with an empty module; "
            "%s with customer details missing; %s with an incomplete import; %s with keys of no known "
            "expiry; %s changed since the previous run. Gathered %s." % (
                plural(counts["workstations"], "workstation"), counts["expired"], counts["within_critical"],
                plural(bounds["critical"], "day"), counts["within_warning"], plural(bounds["warning"], "day"),
                counts["unreachable"], counts["store_unreadable"], counts["modules_empty"],
                counts["details_missing"], counts["import_incomplete"], counts["no_known_expiry"],
                counts["changed"], gathered))


def needing(rows, fail_on):
    """The workstations whose category or verdict reaches `fail_on`, each in words: its name,
    then why; most urgent first, in the order of `rows` (ranked as the page ranks them)."""
    reach = FAIL_ON.index(fail_on)
    said = []
    for row in rows:
        # A clock off the controller's judges its keys on another day than the one shown.
        if row.clock_offset is not None and reach >= 2:
            said.append("%s: %s" % (row.name, clock_words(row.clock_offset)))
        if row.category in (UNREACHABLE, FAILED):
            if reach >= 1:
                # A remembered row's words begin with its category; another's are the error's.
                said.append("%s: %s" % (row.name, row.message if row.remembered else " - ".join(
                    [row.category] + ([row.message] if row.message and row.message != row.category else []))))
        elif row.verdict in FAILING.get(fail_on, ()):
            said.append("%s: %s - %s" % (row.name, row.verdict, "; ".join(
                f["words"] for f in row.findings if f.get("state") == row.verdict)))
    return said
