# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The fleet report's files made from its rows: the page's table and fleet.csv from one table of
columns, keys.csv from another, changes.csv, and fleet.json. No key string is in any of them.
A cell of a CSV file that holds a value from a workstation is guarded, so that no spreadsheet
takes it for a formula."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import csv
import io
import json
import re

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_page
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_row import (
    FAILED, UNREACHABLE, state_words)
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_summary import summary, summary_line
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import default_bounds, number, plural
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_verdict import VERDICT_RANK

FINDING_MEMBERS = ("what", "state", "words", "application", "module", "file", "key_number", "days_left")


# What a workstation's text may not do on the page or in a spreadsheet: control characters (but
# the line end), bidirectional controls, and characters that are invisible or break lines.
_ACTING = re.compile("[\x00-\x09\x0b-\x1f\x7f-\x9f\u061c\u200b-\u200f\u2028-\u202e\u2060-\u2069\ufeff]")


def _escape(found):
    code = ord(found.group())
    return "\\x%02x" % code if code < 0x100 else "\\u%04x" % code


def shown(text):
    """`text` with each character that acts rather than shows written out as its escape
    ("\\u202e", "\\x07"): it reads as it is, and no text after it changes direction or
    disappears."""
    return _ACTING.sub(_escape, text)


def _csv_shown(text):
    """`text` as shown() makes it, but for the tab and the line ends, which a CSV cell holds as
    data (quoted, and guarded at its start)."""
    return _ACTING.sub(lambda found: found.group() if found.group() in "\t\r" else _escape(found), text)


def _count(value):
    return "" if value is None else value


def _or(value, instead):
    return instead if value is None else value


def _cell(text, sort=None, css=None):
    return dict(text=shown(str(text)), sort=shown(str(text if sort is None else sort)), css=css)


def _shown(row, value):
    """Nothing for a workstation not reached; "unknown" for what a store not read holds."""
    return "" if row.unreached() else "unknown" if row.store_unknown else value


def _expiry_words(row):
    if row.unreached():
        return ""
    if row.store_unknown:
        return "unknown"
    if row.days_left is None:
        return "none known"
    if row.days_left <= 0:
        return "%s (expired)" % row.next_expiry
    return "%s (%s)" % (row.next_expiry, plural(row.days_left, "day"))


def _modules_words(row):
    if row.keys is None:
        return None
    return "%s, %s%s" % (plural(row.modules, "module"), plural(row.keys, "key"),
                         " (%s)" % row.names if row.names else "")


def _details_words(row):
    if row.missing is None:
        return "" if row.unreached() else "cannot be read"
    return "complete" if not row.missing else "missing: " + ", ".join(row.missing)


def _import_words(row):
    if row.total is None:
        return "" if row.unreached() else "no report"
    words = "%d of %d" % (row.imported, row.total)
    if row.modified:
        # "2026-12-01T09:30:12Z" as "2026-12-01 09:30 UTC".
        words += ", %s %s UTC" % (row.modified[:10], row.modified[11:16])
    return words


class Column(object):
    """A column of fleet.csv, and of the page when it has a heading: its CSV name and heading
    (either may name the warning bound, "%(warning)d"), its CSV value, and its page cell
    ({text, sort, css}) of a row."""

    __slots__ = ("name", "value", "heading", "cell")

    def __init__(self, name, value, heading=None, cell=None):
        self.name, self.value, self.heading, self.cell = name, value, heading, cell


# fleet.csv's columns in order; those with a heading are the page's, in the same order.
FLEET_COLUMNS = (
    Column("workstation", lambda r: r.name, "Workstation", lambda r: _cell(r.name)),
    Column("state", lambda r: r.category,
           "State", lambda r: _cell(state_words(r) + ("; renewal: " + r.renewal if r.renewal else ""),
                                    "%d%d" % r.rank[:2], "state")),
    Column("next_expiry", lambda r: r.next_expiry,
           "Next expiry", lambda r: _cell(_expiry_words(r), _or(r.days_left, 999999))),
    Column("days_left", lambda r: _count(r.days_left)),
    Column("expiring_within_%(warning)d_days",
           lambda r: _count(None if r.store_unknown or r.unreached() else r.expiring),
           "Expiring within %(warning)d days", lambda r: _cell(_shown(r, r.expiring), r.expiring, "number")),
    Column("modules", lambda r: _count(r.modules),
           "Modules and keys", lambda r: _cell(_shown(r, _modules_words(r)), _or(r.keys, -1))),
    Column("keys", lambda r: _count(r.keys)),
    Column("empty_modules", lambda r: _count(r.empty),
           "Empty modules", lambda r: _cell(_shown(r, r.empty), _or(r.empty, -1), "number")),
    Column("undated_keys", lambda r: _count(r.undated),
           "Undated keys", lambda r: _cell(_shown(r, r.undated), _or(r.undated, -1), "number")),
    Column("customer_details", _details_words, "Customer details", lambda r: _cell(_details_words(r))),
    Column("imported", lambda r: _count(r.imported), "Last import", lambda r: _cell(_import_words(r))),
    Column("import_total", lambda r: _count(r.total)),
    Column("import_modified", lambda r: r.modified),
    Column("message", lambda r: r.message),
    Column("last_reached", lambda r: r.last_reached),
    Column("changes", lambda r: "; ".join(r.changes),
           "Changes", lambda r: _cell("; ".join(r.changes), len(r.changes))),
    Column("verdict", lambda r: r.verdict),
)

# keys.csv's columns: each one's name and its value of an exported key (`key`) of a row.
KEY_COLUMNS = (
    ("workstation", lambda row, key: row.name),
    ("file", lambda row, key: key.get("file")),
    ("key_number", lambda row, key: key.get("key_number")),
    ("application", lambda row, key: key.get("application")),
    ("module", lambda row, key: key.get("module")),
    ("start_date", lambda row, key: key.get("start_date")),
    ("expiration_date", lambda row, key: key.get("expiration_date")),
    ("days_left", lambda row, key: _count(key["days_left"])),
    ("stored", lambda row, key: "yes" if key.get("stored") is True else "no" if key.get("stored") is False else ""),
    ("last_reached", lambda row, key: row.last_reached),
)

CHANGES_COLUMNS = ("workstation", "what", "when")


def headings(bounds):
    """The page's column headings."""
    return tuple(column.heading % bounds for column in FLEET_COLUMNS if column.heading)


def page_state(row):
    """A row's state as the page colours and filters it: the verdict, in lower case, or "unreachable"
    or "failed" for a workstation not reached now."""
    return row.category if row.category in (UNREACHABLE, FAILED) or not row.verdict else row.verdict.lower()


def table_rows(rows):
    """The page's rows: each one's state, class and cells, a text and the key its column sorts by."""
    return [dict(state=page_state(row), css=page_state(row) + (" remembered" if row.remembered else ""),
                 cells=[column.cell(row) for column in FLEET_COLUMNS if column.cell]) for row in rows]


def page(rows, gathered, previous=None, bounds=None):
    """The page, as text; `previous` {href, gathered} of the previous run's page."""
    bounds = bounds or default_bounds()
    return korvel_report_page.page(headings(bounds), summary_line(summary(rows), gathered, bounds),
                                   korvel_report_page.rows(table_rows(rows)), previous)


def csv_text(value):
    """A value from a workstation as a CSV cell that no spreadsheet takes for a formula."""
    text = "" if value is None else _csv_shown(str(value))
    return "'" + text if text[:1] in ("=", "+", "-", "@", "\t", "\r", "\n") else text


def csv_of(records):
    """The CSV text of `records`: RFC 4180's CRLF after each record, so that every cell holding
    a CR or an LF is quoted and no record is ever split."""
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerows(records)
    return out.getvalue()


def _cells(values):
    """A record's cells: numbers as they are, every other value through the formula guard."""
    return [value if number(value) is not None else csv_text(value) for value in values]


def fleet_csv(rows, bounds=None):
    bounds = bounds or default_bounds()
    records = [tuple(column.name % bounds for column in FLEET_COLUMNS)]
    records.extend(_cells([column.value(row) for column in FLEET_COLUMNS]) for row in rows)
    return csv_of(records)


def keys_csv(rows):
    records = [tuple(name for name, _value in KEY_COLUMNS)]
    for row in sorted(rows, key=lambda r: r.name):
        records.extend(_cells([value(row, key) for _name, value in KEY_COLUMNS]) for key in row.exported)
    return csv_of(records)


def changes_csv(rows, when):
    records = [CHANGES_COLUMNS]
    for row in sorted(rows, key=lambda r: r.name):
        records.extend(_cells([row.name, what, when]) for what in row.changes)
    return csv_of(records)


def most_urgent(row):
    """A row's words in one line: its most urgent finding's (the first of the worst state, as
    --check's first line says it), or why the workstation was not reached now."""
    if row.category in (UNREACHABLE, FAILED) or not row.findings:
        return row.message or None
    worst = min(row.findings, key=lambda f: VERDICT_RANK.get(f.get("state"), len(VERDICT_RANK)))
    return worst["words"]


def fleet_json(rows, gathered, bounds):
    """fleet.json: each workstation's state (the console's verdict, of the day shown, or
    "unreachable" or "failed"), its category on the page, its findings and their most urgent
    words, when it was last reached and what changed, as one JSON document (the shipped
    korvel-fleet.schema.json); never a key string."""
    workstations = []
    for row in rows:
        reached = row.category not in (UNREACHABLE, FAILED)
        workstations.append(dict(
            name=row.name, state=(row.verdict or None) if reached else row.category, category=row.category,
            verdict=row.verdict or None, reached=reached, remembered=row.remembered,
            message=most_urgent(row), last_reached=row.last_reached,
            days_left=row.days_left, next_expiry=row.next_expiry, clock_offset=row.clock_offset,
            findings=[dict((name, finding.get(name)) for name in FINDING_MEMBERS) for finding in row.findings],
            changes=list(row.changes)))
    return json.dumps(dict(schema=2, gathered=gathered, bounds=bounds, workstations=workstations),
                      ensure_ascii=False, sort_keys=False) + "\n"
