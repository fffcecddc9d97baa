# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""A workstation's row of the fleet report, made from korvel_info's result: the console's verdict
and findings as they are, and the page's category from them, never a judgement of this code's
own. The one exception is a result shown on a later day than it was gathered (pulled, or
remembered from an earlier run): its keys are judged again for the day shown, by the console's
rule and the bounds it judged by, as the console itself would judge them that day
(korvel_report_verdict)."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_memory as memory
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import (
    DETAILS, dicts, number, odd_values, plural, text)
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_verdict import (
    KEY_FINDINGS, VERDICT_RANK, days_left, findings_on, verdict_of)

# The page's categories, most urgent first: each one's rank, and its words.
EXPIRED, EXPIRING, UNREACHABLE, FAILED, UNREADABLE, ATTENTION, FINE = (
    "expired", "expiring", "unreachable", "failed", "store unreadable", "attention", "ok")
RANK = {EXPIRED: 1, EXPIRING: 2, UNREACHABLE: 3, FAILED: 3, UNREADABLE: 3, ATTENTION: 4, FINE: 5}
# A workstation not reached, and nothing worse known of it, is ranked with those judged UNKNOWN:
# nothing tells what its keys are now.
NOT_REACHED_RANK = VERDICT_RANK["UNKNOWN"]
# How far a workstation's clock may be from the controller's before its row says so: longer than
# a scheduled run may take (the timer's unit ends one at 2 hours), as a result gathered at a run's
# start is compared with the controller's clock at its end.
CLOCK_BOUND_SECONDS = 3 * 3600


class Row(object):
    """One workstation as the report shows it. Each field once:

    name          the workstation's name in the inventory
    category      the page's category (EXPIRED ... FINE): fleet.csv's and fleet.json's "state"
    verdict       the console's verdict ("OK", "WARNING", "CRITICAL", "UNKNOWN"); "" for none
    rank          the sort key, most urgent first: the verdict (CRITICAL > UNKNOWN > WARNING > OK,
                  as --check orders them; one not reached with UNKNOWN), the category, the
                  fewest days left, the name
    message       what the findings say but a key's, or why the workstation was not reached
    next_expiry   the expiration date of the stored key with the fewest days left; days_left
                  its days left on the day shown; None when none is known
    expired, expiring, critical
                  how many key findings say expired, expiring, and expiring within the
                  critical bound
    modules, keys, empty, undated
                  the store's modules, keys, empty modules and keys of no known expiry; None
                  when not known (store_unknown)
    store_unknown whether what the store holds is not known
    names         what the store holds by name ("Valdro Studio: Designer, Renderer")
    missing       the customer details missing, by name; None when they could not be read
    imported, total, modified
                  the last key import's counts and when its report was written; None when not
                  known
    import_incomplete  whether the last import left keys out
    exported      the exported keys (korvel_info's dicts), days_left as on the day shown
    findings      the console's findings, days left as on the day shown
    clock_offset  how far the workstation's clock was ahead of the controller's (seconds, negative
                  behind) when that is past CLOCK_BOUND_SECONDS; None else, or not known
    remembered    whether the row is what the workstation gave when it was last reached
    last_reached  when it was last reached (a moment as the state keeps it), or None
    changes       what changed since the previous run, in words
    renewal       what the day's renewal round gathered of it, in words; None when it was in none
    """

    __slots__ = ("name", "category", "verdict", "rank", "message", "next_expiry", "days_left", "expired",
                 "expiring", "critical", "modules", "keys", "empty", "undated", "store_unknown", "names",
                 "missing", "imported", "total", "modified", "import_incomplete", "exported", "findings",
                 "clock_offset", "remembered", "last_reached", "changes", "renewal")

    def __init__(self, name):
        self.name = name
        self.category = FINE
        self.verdict = ""
        self.rank = (VERDICT_RANK["OK"], RANK[FINE], 0, name)
        self.message = ""
        self.next_expiry = self.days_left = None
        self.expired = self.expiring = self.critical = 0
        self.modules = self.keys = self.empty = self.undated = None
        self.store_unknown = False
        self.names = ""
        self.missing = self.imported = self.total = self.modified = None
        self.import_incomplete = False
        self.exported = []
        self.findings = []
        self.clock_offset = None
        self.remembered = False
        self.last_reached = None
        self.changes = []
        self.renewal = None

    def unreached(self):
        """Not reached now, and nothing known of it from before."""
        return self.category in (UNREACHABLE, FAILED) and not self.remembered

    def soonest(self):
        """The fewest days left of its stored keys, for its rank: none known ranks last."""
        return self.days_left if self.days_left is not None else float("inf")


def _read_store(row, result):
    """What the store holds; nothing of a store that could not be read is 0."""
    applications = result.get("applications")
    store_known = result.get("key_store_read") is True and isinstance(applications, list)
    applications = dicts(applications)
    modules = [module for application in applications for module in dicts(application.get("modules"))]
    row.names = "; ".join(
        "%s: %s" % (application.get("name") or application.get("id"),
                    ", ".join(str(m.get("name") or m.get("id")) for m in dicts(application.get("modules"))))
        for application in applications)
    counts = [number(m.get("key_count")) for m in modules]
    undated = number(result.get("undated_keys"))
    row.store_unknown = not store_known or None in counts or undated is None
    if not row.store_unknown:
        row.modules, row.keys, row.empty, row.undated = len(modules), sum(counts), counts.count(0), undated


def _read_details_and_import(row, result):
    customer = result.get("customer")
    if isinstance(customer, dict):
        row.missing = [detail for detail in DETAILS if not (text(customer.get(detail)) or "").strip()]
    counts = result.get("import_counts")
    if isinstance(counts, dict) and None not in (number(counts.get("imported")), number(counts.get("total"))):
        row.imported, row.total = counts["imported"], counts["total"]
    row.modified = text(result.get("import_modified"))


def _read_keys(row, result, elapsed, today):
    for key in dicts(result.get("exported_key_dates")):
        left = days_left(key, elapsed, today)
        row.exported.append(dict(key, days_left=left))
        if key.get("stored") is True and left is not None and (row.days_left is None or left < row.days_left):
            row.days_left, row.next_expiry = left, text(key.get("expiration_date"))


def _category(row, kinds):
    if row.expired:
        return EXPIRED
    if row.expiring:
        return EXPIRING
    if "store_unreadable" in kinds:
        return UNREADABLE
    return ATTENTION if kinds else FINE


def _not_reached(row, result):
    """The category of a result of a workstation not reached now, with why; None for one reached."""
    # An ssh error's message ends in its line end, which is no part of what it says.
    message = (text(result.get("msg")) or "").rstrip("\r\n")
    if result.get("unreachable"):
        row.category, row.message = UNREACHABLE, message or "unreachable"
    elif result.get("failed") or "key_store_read" not in result:
        row.category, row.message = FAILED, message or "no result"
    else:
        return None
    return row.category


def judged_on(result):
    """The moment the console judged `result` by its own clock (--json's gathered), or None for a
    result of a console that does not say it."""
    gathered = result.get("gathered")
    return memory.moment_of(gathered) if memory.is_moment(gathered) else None


def clock_words(seconds):
    amount = abs(seconds)
    # Counted to the nearest whole: a clock 2 days ahead is read a moment before the report.
    size = plural(int(round(amount / 86400.0)), "day") if amount >= 86400 - 1800 else plural(
        int(round(amount / 3600.0)), "hour")
    return "its clock is %s %s the controller's" % (size, "ahead of" if seconds > 0 else "behind")


def workstation(name, result, today, as_of=None, now=None):
    """One workstation's row from the console's judgement in `result` (korvel_info's), for
    `today`, the controller's day. The console counted its days left on the day its own clock said
    (the result's gathered), else on `as_of` (when it was gathered, if not today): each is that
    many fewer, or more, on the day shown. With `now`, the controller's moment of a result
    reached now, a clock further than CLOCK_BOUND_SECONDS from it is said."""
    row = Row(name)
    if _not_reached(row, result):
        row.rank = (NOT_REACHED_RANK, RANK[row.category], 0, name)
        return row
    console_moment = judged_on(result)
    if console_moment is not None:
        as_of = console_moment.date()
        if now is not None and abs((console_moment - now).total_seconds()) > CLOCK_BOUND_SECONDS:
            row.clock_offset = int((console_moment - now).total_seconds())
    elapsed = (today - as_of).days if as_of else 0
    _read_store(row, result)
    _read_details_and_import(row, result)
    _read_keys(row, result, elapsed, today)
    row.findings = findings_on(result, elapsed, today)
    kinds = [finding["what"] for finding in row.findings]
    row.verdict = verdict_of(result, row.findings, elapsed)
    row.expired, row.expiring = kinds.count("key_expired"), kinds.count("key_expiring")
    row.critical = len([f for f in row.findings if f["what"] == "key_expiring" and f.get("state") == "CRITICAL"])
    row.import_incomplete = "import_incomplete" in kinds
    row.category = _category(row, kinds)
    said = [f["words"] for f in row.findings if f["what"] not in KEY_FINDINGS]
    if row.clock_offset is not None:
        said.append(clock_words(row.clock_offset))
    odd = odd_values(result)
    if odd:
        said.append("korvel_info's result holds values of another type, read as not known: " + ", ".join(odd))
    row.message = "; ".join(said)
    row.rank = (VERDICT_RANK.get(row.verdict, NOT_REACHED_RANK), RANK[row.category],
                row.soonest() if row.category in (EXPIRING, FINE) else 0, name)
    return row


def day_reached(entry):
    """The day a remembered result was gathered."""
    return memory.moment_of(entry["last_reached"]).date()


def remembered(name, result, entry, today):
    """The row of a workstation not reached now: from what it last gave when it was reached
    before (`entry`, its state), marked as such and ranked by what is known of it; else a row of
    its category and message alone."""
    row = workstation(name, result, today)
    if not entry or not isinstance(entry.get("result"), dict):
        return row
    known = workstation(name, entry["result"], today, day_reached(entry))
    since = entry.get("unreachable_since")
    words = "%s since %s; last reached %s" % (row.category, memory.words_of(since) if since else "now",
                                              memory.words_of(entry["last_reached"]))
    if known.category != FINE:
        words += "; last known: " + state_words(known)
    if row.message:
        words += "; " + row.message
    rank = min(RANK[known.category], RANK[row.category])
    known.category, known.message, known.last_reached, known.remembered = (
        row.category, words, entry["last_reached"], True)
    known.rank = (min(VERDICT_RANK.get(known.verdict, NOT_REACHED_RANK), NOT_REACHED_RANK), rank,
                  known.soonest() if rank == RANK[EXPIRING] else 0, name)
    return known


def rows_of(results, today, entries=None, gathered_at=None, now=None):
    """The rows of `results` ({workstation: korvel_info's result}), most urgent first; with
    `entries` (the report's memory), a workstation not reached now is shown from what it last
    gave. `gathered_at` is when each result a workstation left itself was gathered; `now`, the
    controller's moment, against which the clock of each workstation reached now is held."""
    entries = entries or {}
    gathered_at = gathered_at or {}
    rows = []
    for name, result in results.items():
        if memory.reached(result):
            if name in gathered_at:
                row = workstation(name, result, today, gathered_at[name].date())
            else:
                row = workstation(name, result, today, now=now)
            row.last_reached = (entries.get(name) or {}).get("last_reached")
        else:
            row = remembered(name, result, entries.get(name), today)
        rows.append(row)
    return sorted(rows, key=lambda row: row.rank)


def state_words(row):
    """The page's words for a row's state: the verdict, then the category's words
    ("CRITICAL - expiring: 3 days left"); a workstation not reached has no verdict of now."""
    words = category_words(row)
    if not row.verdict or row.remembered:
        return words
    return row.verdict if row.category == FINE else "%s - %s" % (row.verdict, words)


def category_words(row):
    """The words of a row's category: "expired: 2 keys", "expiring: 3 days left"; a remembered
    row's say what it was last known as, with its verdict then."""
    if row.category == EXPIRED:
        return "expired: %s" % plural(row.expired, "key")
    if row.category == EXPIRING:
        return "expiring: %s left" % plural(min(f["days_left"] for f in row.findings
                                                if f["what"] == "key_expiring"), "day")
    if row.remembered:
        return row.message
    if row.message and row.category != FINE:
        return "%s: %s" % (row.category, row.message)
    return row.category
