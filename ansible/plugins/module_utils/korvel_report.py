# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The fleet at a glance: korvel_info's results of many workstations made into one page, three
CSV files and fleet.json, most urgent first, with what each workstation last gave when it is not
reached now and what changed since the previous run, from what the report remembers
(korvel_report_memory). Each workstation's state is the console's judgement (its findings), never
one of this code's own.

The page is one self-contained file, rendered from a template (korvel_report_page): its style
and script inline, allowed by their hashes in a Content-Security-Policy that allows nothing else,
no address outside it but the previous run's page beside it. The rows come sorted, so that the
page reads with scripts off, and the script adds sorting by any column and a filter. No key
string is in any of the files.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import csv
import datetime
import io
import json
import os

try:
    from ansible_collections.tarn.korvel.plugins.module_utils import korvel_report_memory as memory
    from ansible_collections.tarn.korvel.plugins.module_utils import korvel_report_page
except ImportError:  # the unit tests and the benchmark, which import the files from their folder
    import korvel_report_memory as memory
    import korvel_report_page

DETAILS = ("company_name", "last_name", "first_name", "email", "phone")
SOON_DAYS = 30
WEEK_DAYS = 7

# Most urgent first: the rank of each state, and its words.
EXPIRED, EXPIRING, UNREACHABLE, FAILED, UNREADABLE, ATTENTION, FINE = (
    "expired", "expiring", "unreachable", "failed", "store unreadable", "attention", "ok")
RANK = {EXPIRED: 1, EXPIRING: 2, UNREACHABLE: 3, FAILED: 3, UNREADABLE: 3, ATTENTION: 4, FINE: 5}

COLUMNS = ("Workstation", "State", "Next expiry", "Expiring within 30 days", "Modules and keys",
           "Empty modules", "Undated keys", "Customer details", "Last import", "Changes")
FLEET_CSV = ("workstation", "state", "next_expiry", "days_left", "expiring_within_30_days",
             "modules", "keys", "empty_modules", "undated_keys", "customer_details", "imported",
             "import_total", "import_modified", "message", "last_reached", "changes", "verdict")
KEYS_CSV = ("workstation", "file", "key_number", "application", "module", "start_date",
            "expiration_date", "days_left", "stored", "last_reached")
CHANGES_CSV = ("workstation", "what", "when")

KEY_FINDINGS = ("key_expired", "key_expiring")
FINDING_MEMBERS = ("what", "state", "words", "application", "module", "file", "key_number", "days_left")
DETAILS_FINDINGS = ("details_unreadable", "details_missing")


def plural(count, one, many=None):
    return "%d %s" % (count, one if count == 1 else (many or one + "s"))


def _number(value):
    """A count or a number of days as a result gives it; None for one of another type, which
    is not known."""
    return value if isinstance(value, int) and not isinstance(value, bool) else None


def _dicts(value):
    """The dicts of a list a result gives; none for a value of another type."""
    return [item for item in value if isinstance(item, dict)] if isinstance(value, list) else []


def _text(value):
    return value if isinstance(value, str) else None


def _of_type(value, kinds, none=True):
    return (none and value is None) or (isinstance(value, kinds) and not (isinstance(value, bool) and bool not in kinds))


def odd_values(result):
    """The names of the values of `result` that are not of the type korvel_info returns them as:
    each is read as not known, and the workstation's row says so."""
    odd = []
    for name, kinds in (("key_store_read", (bool,)), ("applications", (list,)), ("undated_keys", (int,)),
                        ("customer", (dict,)), ("import_counts", (dict,)), ("import_modified", (str,)),
                        ("exported_key_dates", (list,)), ("findings", (list,)), ("state", (str,))):
        if not _of_type(result.get(name), kinds):
            odd.append(name)
    for application in _dicts(result.get("applications")):
        if any(not _of_type(m.get("key_count"), (int,), none=False) for m in _dicts(application.get("modules"))):
            odd.append("key_count")
            break
    if isinstance(result.get("customer"), dict) and not all(
            _of_type(result["customer"].get(detail), (str,)) for detail in DETAILS):
        odd.append("customer details")
    if isinstance(result.get("import_counts"), dict) and not all(
            _of_type(result["import_counts"].get(count), (int,), none=False) for count in ("imported", "total")):
        odd.append("import counts")
    for field, kinds in (("key_number", (int,)), ("days_left", (int,)), ("stored", (bool,)), ("file", (str,)),
                         ("expiration_date", (str,))):
        if not all(_of_type(key.get(field), kinds) for key in _dicts(result.get("exported_key_dates"))):
            odd.append(field)
    if not all(_of_type(f.get(field), (str,), none=False) for f in _dicts(result.get("findings"))
               for field in ("what", "state", "words")):
        odd.append("findings' words")
    return odd


def bounds_of(results):
    """The bounds the console judged the results by (all of one run share them): those of the
    first result that has them, else the console's defaults."""
    for result in results.values():
        bounds = result.get("bounds") if isinstance(result, dict) else None
        if isinstance(bounds, dict) and _number(bounds.get("warning")) is not None \
                and _number(bounds.get("critical")) is not None:
            return dict(warning=bounds["warning"], critical=bounds["critical"])
    return dict(warning=SOON_DAYS, critical=WEEK_DAYS)


def _findings(result, elapsed):
    """The console's findings of `result`, each key's days left counted `elapsed` days later: a
    key that had days left when the result was gathered and has none now has expired since."""
    findings = []
    for finding in _dicts(result.get("findings")):
        what = _text(finding.get("what"))
        if what is None:
            continue
        finding = dict(finding, words=_text(finding.get("words")) or what)
        if what in KEY_FINDINGS:
            left = _number(finding.get("days_left"))
            if left is None:
                continue
            finding["days_left"] = left - elapsed
            finding["what"] = "key_expired" if left - elapsed <= 0 else what
        findings.append(finding)
    return findings


def _soonest(row):
    """The fewest days left of a row's stored keys, for its rank: none known ranks last."""
    return row["days_left"] if row["days_left"] is not None else float("inf")


def workstation(name, result, today, as_of=None):
    """One workstation's row: its values for the page and the CSV files, and its rank, from the
    console's judgement in `result` (korvel_info's). `as_of` is the day the result was gathered,
    when not today: the console counted its days left then, so each is that many fewer now."""
    row = dict(name=name, message="", next_expiry=None, days_left=None, expiring=0, expired=0,
               critical=0, modules=None, keys=None, empty=None, undated=None, details=None, missing=None,
               imported=None, total=None, modified=None, exported=[], names="", import_incomplete=False,
               store_unknown=False, remembered=False, last_reached=None, changes=[], findings=[], verdict="")
    # An ssh error's message ends in its line end, which is no part of what it says.
    message = (_text(result.get("msg")) or "").rstrip("\r\n")
    if result.get("unreachable"):
        row.update(state=UNREACHABLE, message=message or "unreachable")
    elif result.get("failed") or "key_store_read" not in result:
        row.update(state=FAILED, message=message or "no result")
    if "state" in row:
        row["rank"] = (RANK[row["state"]], 0, name)
        return row
    elapsed = (today - as_of).days if as_of else 0
    applications = result.get("applications")
    store_known = result.get("key_store_read") is True and isinstance(applications, list)
    applications = _dicts(applications)
    modules = [module for application in applications for module in _dicts(application.get("modules"))]
    # What the store holds, by name where it names it: "Valdro Studio: Designer, Renderer".
    row["names"] = "; ".join(
        "%s: %s" % (application.get("name") or application.get("id"),
                    ", ".join(str(m.get("name") or m.get("id")) for m in _dicts(application.get("modules"))))
        for application in applications)
    counts = [_number(m.get("key_count")) for m in modules]
    undated = _number(result.get("undated_keys"))
    row["store_unknown"] = not store_known or None in counts or undated is None
    if not row["store_unknown"]:
        # What a store that could not be read holds is not known: no count of it is 0.
        row.update(modules=len(modules), keys=sum(counts), empty=counts.count(0), undated=undated)
    customer = result.get("customer")
    if isinstance(customer, dict):
        row["missing"] = [detail for detail in DETAILS if not (_text(customer.get(detail)) or "").strip()]
    counts = result.get("import_counts")
    if isinstance(counts, dict) and None not in (_number(counts.get("imported")), _number(counts.get("total"))):
        row.update(imported=counts["imported"], total=counts["total"])
    row["modified"] = _text(result.get("import_modified"))
    for key in _dicts(result.get("exported_key_dates")):
        left = _number(key.get("days_left"))
        left = None if left is None else left - elapsed
        row["exported"].append(dict(key, days_left=left))
        if key.get("stored") is True and left is not None and (row["days_left"] is None or left < row["days_left"]):
            row.update(days_left=left, next_expiry=_text(key.get("expiration_date")))
    findings = _findings(result, elapsed)
    kinds = [finding["what"] for finding in findings]
    row.update(findings=findings, verdict=_text(result.get("state")) or "",
               expired=kinds.count("key_expired"), expiring=kinds.count("key_expiring"),
               critical=len([f for f in findings if f["what"] == "key_expiring" and f.get("state") == "CRITICAL"]),
               import_incomplete="import_incomplete" in kinds)
    if row["expired"]:
        state = EXPIRED
    elif row["expiring"]:
        state = EXPIRING
    elif "store_unreadable" in kinds:
        state = UNREADABLE
    elif findings:
        state = ATTENTION
    else:
        state = FINE
    said = [f["words"] for f in findings if f["what"] not in KEY_FINDINGS]
    odd = odd_values(result)
    if odd:
        said.append("korvel_info's result holds values of another type, read as not known: " + ", ".join(odd))
    row["message"] = "; ".join(said)
    row.update(state=state, rank=(RANK[state], _soonest(row) if state in (EXPIRING, FINE) else 0, name))
    return row


def remembered(name, result, entry, today):
    """The row of a workstation not reached now: from what it last gave when it was reached
    before (`entry`, its state), marked as such and ranked by what is known of it; else a row of
    its state and message alone."""
    row = workstation(name, result, today)
    if not entry or not isinstance(entry.get("result"), dict):
        return row
    known = workstation(name, entry["result"], today, _day_reached(entry))
    since = entry.get("unreachable_since")
    words = "%s since %s; last reached %s" % (row["state"], memory.words_of(since) if since else "now",
                                              memory.words_of(entry["last_reached"]))
    if known["state"] != FINE:
        words += "; last known: " + _state_words(known)
    if row["message"]:
        words += "; " + row["message"]
    rank = min(RANK[known["state"]], RANK[row["state"]])
    known.update(state=row["state"], message=words, last_reached=entry["last_reached"], remembered=True,
                 rank=(rank, _soonest(known) if rank == RANK[EXPIRING] else 0, name))
    return known


def rows_of(results, today, entries=None, written=None):
    """The rows of `results` ({workstation: korvel_info's result}), most urgent first; with
    `entries` (the report's memory), a workstation not reached now is shown from what it last
    gave. `written` is when each result a workstation left itself was gathered."""
    entries = entries or {}
    written = written or {}
    rows = []
    for name, result in results.items():
        if memory.reached(result):
            row = workstation(name, result, today, written[name].date() if name in written else None)
            row["last_reached"] = (entries.get(name) or {}).get("last_reached")
        else:
            row = remembered(name, result, entries.get(name), today)
        rows.append(row)
    return sorted(rows, key=lambda row: row["rank"])


def summary(rows):
    """The counts of the summary line."""
    def reached_or_known(row):
        return row["state"] not in (UNREACHABLE, FAILED) or row["remembered"]

    def having(what):
        return len([r for r in rows if reached_or_known(r) and any(f["what"] in what for f in r["findings"])])

    return dict(
        workstations=len(rows),
        expired=len([r for r in rows if r["expired"]]),
        within_critical=len([r for r in rows if r["critical"]]),
        within_warning=len([r for r in rows if r["expiring"]]),
        undated=sum(r["undated"] or 0 for r in rows),
        no_known_expiry=having(("keys_undated",)),
        modules_empty=having(("module_empty",)),
        unreachable=len([r for r in rows if r["state"] in (UNREACHABLE, FAILED)]),
        store_unreadable=len([r for r in rows if r["state"] not in (UNREACHABLE, FAILED) and r["store_unknown"]]),
        details_missing=having(DETAILS_FINDINGS),
        import_incomplete=having(("import_incomplete",)),
        changed=len([r for r in rows if r["changes"]]),
    )


def _cell(text, sort=None, css=None):
    return dict(text=str(text), sort=str(text if sort is None else sort), css=css)


def _unreached(row):
    """Not reached now, and nothing known of it from before."""
    return row["state"] in (UNREACHABLE, FAILED) and not row["remembered"]


def _expiry_words(row):
    if _unreached(row):
        return ""
    if row["store_unknown"]:
        return "unknown"
    if row["days_left"] is None:
        return "none known"
    if row["days_left"] <= 0:
        return "%s (expired)" % row["next_expiry"]
    return "%s (%s)" % (row["next_expiry"], plural(row["days_left"], "day"))


def _details_words(row):
    if row["missing"] is None:
        return "" if _unreached(row) else "cannot be read"
    return "complete" if not row["missing"] else "missing: " + ", ".join(row["missing"])


def _import_words(row):
    if row["total"] is None:
        return "" if _unreached(row) else "no report"
    words = "%d of %d" % (row["imported"], row["total"])
    if row["modified"]:
        # "2026-12-01T09:30:12Z" as "2026-12-01 09:30 UTC".
        words += ", %s %s UTC" % (row["modified"][:10], row["modified"][11:16])
    return words


def _state_words(row):
    if row["state"] == EXPIRED:
        return "expired: %s" % plural(row["expired"], "key")
    if row["state"] == EXPIRING:
        return "expiring: %s left" % plural(min(f["days_left"] for f in row["findings"]
                                                if f["what"] == "key_expiring"), "day")
    if row["remembered"]:
        return row["message"]
    if row["message"] and row["state"] != FINE:
        return "%s: %s" % (row["state"], row["message"])
    return row["state"]


def table_rows(rows):
    """The page's rows: each one's class and cells, a text and the key its column sorts by."""
    shown_rows = []
    for row in rows:
        unreached = _unreached(row)

        def shown(value, unknown=row["store_unknown"], unreached=unreached):
            # Nothing for a workstation not reached; "unknown" for what a store not read holds.
            return "" if unreached else "unknown" if unknown else value

        modules = None if row["keys"] is None else "%s, %s%s" % (
            plural(row["modules"], "module"), plural(row["keys"], "key"), " (%s)" % row["names"] if row["names"] else "")
        shown_rows.append(dict(css=row["state"].split()[-1] + (" remembered" if row["remembered"] else ""), cells=[
            _cell(row["name"]),
            _cell(_state_words(row), RANK[row["state"]], "state"),
            _cell(_expiry_words(row), row["days_left"] if row["days_left"] is not None else 999999),
            _cell(shown(row["expiring"]), row["expiring"], "number"),
            _cell(shown(modules), row["keys"] if row["keys"] is not None else -1),
            _cell(shown(row["empty"]), row["empty"] if row["empty"] is not None else -1, "number"),
            _cell(shown(row["undated"]), row["undated"] if row["undated"] is not None else -1, "number"),
            _cell(_details_words(row)),
            _cell(_import_words(row)),
            _cell("; ".join(row["changes"]), len(row["changes"])),
        ]))
    return shown_rows


def summary_line(counts, gathered, bounds=None):
    """Every state the table shows, each counted in workstations."""
    bounds = bounds or dict(warning=SOON_DAYS, critical=WEEK_DAYS)
    return ("%s: %s with an expired key; %s with a key of %s left or fewer, %s of %s or fewer; "
            "%s unreachable or failed; %s whose key store cannot be read; %s with an empty module; "
            "%s with customer details missing; %s with an incomplete import; %s with keys of no known "
            "expiry; %s changed since the previous run. Gathered %s." % (
                plural(counts["workstations"], "workstation"), counts["expired"], counts["within_critical"],
                plural(bounds["critical"], "day"), counts["within_warning"], plural(bounds["warning"], "day"),
                counts["unreachable"], counts["store_unreadable"], counts["modules_empty"],
                counts["details_missing"], counts["import_incomplete"], counts["no_known_expiry"],
                counts["changed"], gathered))


def columns(bounds):
    """The page's column headings: the count of keys expiring says its bound."""
    return tuple("Expiring within %d days" % bounds["warning"] if column == COLUMNS[3] else column
                 for column in COLUMNS)


def page(rows, gathered, previous=None, bounds=None):
    """The page, as text; `previous` {href, gathered} of the previous run's page."""
    bounds = bounds or dict(warning=SOON_DAYS, critical=WEEK_DAYS)
    return korvel_report_page.page(columns(bounds), summary_line(summary(rows), gathered, bounds),
                                   korvel_report_page.rows(table_rows(rows)), previous)


def _csv_text(value):
    """A value from a workstation as a CSV cell that no spreadsheet takes for a formula."""
    text = "" if value is None else str(value)
    return "'" + text if text[:1] in ("=", "+", "-", "@", "\t", "\r", "\n") else text


def _count(value):
    return "" if value is None else value


def _csv(records):
    """The CSV text of `records`: RFC 4180's CRLF after each record, so that every cell holding
    a CR or an LF is quoted and no record is ever split."""
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerows(records)
    return out.getvalue()


def _cells(values):
    """A record's cells: numbers as they are, every other value through the formula guard."""
    return [value if _number(value) is not None else _csv_text(value) for value in values]


def fleet_csv(rows, bounds=None):
    bounds = bounds or dict(warning=SOON_DAYS, critical=WEEK_DAYS)
    records = [tuple("expiring_within_%d_days" % bounds["warning"] if column == FLEET_CSV[4] else column
                     for column in FLEET_CSV)]
    for row in rows:
        unreached = _unreached(row)
        records.append(_cells([
            row["name"], row["state"], row["next_expiry"], _count(row["days_left"]),
            _count(None if row["store_unknown"] or unreached else row["expiring"]), _count(row["modules"]),
            _count(row["keys"]), _count(row["empty"]), _count(row["undated"]), _details_words(row),
            _count(row["imported"]), _count(row["total"]), row["modified"], row["message"],
            row["last_reached"], "; ".join(row["changes"]), row["verdict"],
        ]))
    return _csv(records)


def keys_csv(rows):
    records = [KEYS_CSV]
    for row in sorted(rows, key=lambda r: r["name"]):
        for key in row["exported"]:
            records.append(_cells([
                row["name"], key.get("file"), key.get("key_number"), key.get("application"), key.get("module"),
                key.get("start_date"), key.get("expiration_date"), _count(key["days_left"]),
                {True: "yes", False: "no"}.get(key.get("stored"), ""), row["last_reached"],
            ]))
    return _csv(records)


def fleet_json(rows, gathered, bounds):
    """fleet.json: each workstation's state on the page and as the console judged it, its
    findings, when it was last reached and what changed, as one JSON document (the shipped
    korvel-fleet.schema.json); never a key string."""
    workstations = []
    for row in rows:
        workstations.append(dict(
            name=row["name"], state=row["state"], verdict=row["verdict"] or None,
            reached=row["state"] not in (UNREACHABLE, FAILED), remembered=row["remembered"],
            message=row["message"] or None, last_reached=row["last_reached"],
            days_left=row["days_left"], next_expiry=row["next_expiry"],
            findings=[dict((name, finding.get(name)) for name in FINDING_MEMBERS) for finding in row["findings"]],
            changes=list(row["changes"])))
    return json.dumps(dict(schema=1, gathered=gathered, bounds=bounds, workstations=workstations),
                      ensure_ascii=False, sort_keys=False) + "\n"


def _day_reached(entry):
    """The day a remembered result was gathered."""
    return memory.moment_of(entry["last_reached"]).date()


def changes(before, after, result, previous_day, today):
    """What changed for one workstation since the previous run, in words: `before` its entry in
    the state then (None when it had none), `after` its entry now, `result` this run's result.
    What it was and what it is are compared as rows: the previous one as of that run's day."""
    if before is None:
        return ["new"]
    words = []
    now_reached = memory.reached(result)
    if not now_reached and before.get("result") is not None and not before.get("unreachable_since"):
        words.append("went silent" if result.get("unreachable") else "failed")
    elif now_reached and before.get("unreachable_since"):
        words.append("back")
    if before.get("result") is None or after.get("result") is None:
        return words
    was = workstation("", before["result"], previous_day, _day_reached(before))
    now = workstation("", after["result"], today, _day_reached(after))
    # A stored key that has run out since: known from this run, or from what was last known.
    left_then = {(_text(key.get("file")), _number(key.get("key_number"))): key["days_left"] for key in was["exported"]}
    files = {_text(key.get("file")) for key in now["exported"]}
    for key in now["exported"]:
        then = left_then.get((_text(key.get("file")), _number(key.get("key_number"))))
        if key.get("stored") is True and key["days_left"] is not None and key["days_left"] <= 0 and (then or 0) > 0:
            of_file = "" if len(files) == 1 else " of " + str(key.get("file"))
            words.append("key %s%s expired" % (key.get("key_number"), of_file))
    if not now_reached:
        return words
    if was["keys"] is not None and now["keys"] is None:
        words.append("key store unreadable")
    elif was["keys"] is None and now["keys"] is not None:
        words.append("key store readable again")
    elif was["keys"] is not None and was["keys"] != now["keys"]:
        gone = now["keys"] < was["keys"]
        words.append(plural(abs(now["keys"] - was["keys"]), "key") + (" deleted" if gone else " added"))
    if was["missing"] and now["missing"] == []:
        words.append("details filled in")
    elif was["missing"] == [] and now["missing"]:
        words.append("details missing: " + ", ".join(now["missing"]))
    if now["modified"] and now["modified"] != was["modified"] and now["total"] is not None:
        words.append("new import: %s of %s" % (now["imported"], now["total"]))
    return words


def changes_csv(rows, when):
    records = [CHANGES_CSV]
    for row in sorted(rows, key=lambda r: r["name"]):
        records.extend(_cells([row["name"], what, when]) for what in row["changes"])
    return _csv(records)


def report(folder, results, now, check_mode=False, written=None):
    """The run's rows and the state it leaves, from `results` and what `folder` remembers:
    (rows, state, warnings). Writes nothing, but moves a state file that cannot be read aside
    (unless `check_mode`), so that it is kept and the run goes on without it. `written` is when
    each result a workstation left itself was gathered ({name: moment}), when not now."""
    warnings = []
    try:
        state = memory.read_state(folder)
    except memory.StateUnreadable as error:
        if check_mode:
            warnings.append("%s; it would be set aside, and the run would remember nothing before it." % error)
        else:
            warnings.append("%s; kept as %s, and this run remembers nothing before it."
                            % (error, memory.set_aside(folder, now)))
        state = memory.empty_state()
    entries = memory.remember(state, results, now, written)
    rows = rows_of(results, now.date(), entries, written)
    if state["gathered"]:
        previous_day = memory.moment_of(state["gathered"]).date()
        for row in rows:
            row["changes"] = changes(state["workstations"].get(row["name"]), entries[row["name"]],
                                     results[row["name"]], previous_day, now.date())
    return rows, dict(state, workstations=entries), warnings


# What makes a run end failed (korvel_report_fail_on), from the most to the least it takes:
# never; a workstation not reached; also one judged CRITICAL; also one judged WARNING or UNKNOWN.
FAIL_ON = ("never", "unreachable", "critical", "warning")


def needing(rows, fail_on):
    """The workstations whose state reaches `fail_on`, each in words: its name, then why."""
    reach = FAIL_ON.index(fail_on)
    said = []
    for row in sorted(rows, key=lambda r: r["name"]):
        if row["state"] in (UNREACHABLE, FAILED) and reach >= 1:
            said.append("%s: %s" % (row["name"], row["state"]))
        elif row["state"] in (UNREACHABLE, FAILED):
            continue
        elif (reach >= 2 and row["verdict"] == "CRITICAL") or (reach >= 3 and row["verdict"] not in ("", "OK")):
            said.append("%s: %s - %s" % (row["name"], row["verdict"], "; ".join(
                f["words"] for f in row["findings"] if f.get("state") == row["verdict"])))
    return said


def write(folder, results, now=None, keep_runs=memory.KEEP_RUNS, fail_on="critical", written=None):
    """Writes fleet.html, fleet.csv, keys.csv, changes.csv and fleet.json into `folder` (made
    when missing) and into history/<run>/ there, then the state; each file whole: into a new file
    there, renamed over the old one. Keeps the last `keep_runs` runs' history. Returns the summary
    counts, the run's folder in the history, the warnings and the workstations whose state
    reaches `fail_on` (needing). `written` is as report() takes it."""
    now = now or datetime.datetime.now(datetime.timezone.utc)
    os.makedirs(folder, exist_ok=True)
    with memory.held(folder):
        return _write(folder, results, now, keep_runs, fail_on, written)


def _write(folder, results, now, keep_runs, fail_on, written):
    rows, state, warnings = report(folder, results, now, written=written)
    gathered = now.strftime("%Y-%m-%d %H:%M UTC")
    keep_history = memory.history_usable(folder)
    if not keep_history:
        warnings.append("%s is a link or not a folder: this run's files are not kept there, and nothing there "
                        "is removed." % os.path.join(folder, memory.HISTORY))
    run = memory.run_name(folder, state["runs"], now)
    history = os.path.join(folder, memory.HISTORY, run)
    if keep_history:
        os.makedirs(history)
    kept = state["runs"][-(keep_runs - 1):] if keep_runs > 1 and keep_history else []
    previous = kept[-1] if kept and os.path.isdir(os.path.join(folder, memory.HISTORY, kept[-1])) else None
    when = memory.stamp(now)
    bounds = bounds_of(results)
    files = (("fleet.csv", fleet_csv(rows, bounds)), ("keys.csv", keys_csv(rows)),
             ("changes.csv", changes_csv(rows, when)), ("fleet.json", fleet_json(rows, when, bounds)))
    table = korvel_report_page.rows(table_rows(rows))
    line = summary_line(summary(rows), gathered, bounds)
    places = ((history, "../%s/fleet.html"), (folder, memory.HISTORY + "/%s/fleet.html"))
    for where, href in places if keep_history else places[1:]:
        link = dict(href=href % previous, gathered=memory.words_of(state["gathered"])) if previous else None
        memory.write_file(where, "fleet.html", korvel_report_page.page(columns(bounds), line, table, link))
        for name, content in files:
            memory.write_file(where, name, content)
    runs = memory.prune(folder, keep_runs) if keep_history else state["runs"]
    memory.write_state(folder, dict(state, format=memory.FORMAT, gathered=when, runs=runs))
    return dict(summary=summary(rows), history=history if keep_history else None, warnings=warnings,
                needing=needing(rows, fail_on))
