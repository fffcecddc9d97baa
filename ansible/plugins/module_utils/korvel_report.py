# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The fleet at a glance: korvel_info's results of many workstations made into one page and two
CSV files, most urgent first.

The page is one self-contained file: its style and script inline, allowed by their hashes in a
Content-Security-Policy that allows nothing else, no address outside it. Every value from a
workstation is escaped; the rows come sorted, so that the page reads with scripts off, and the
script adds sorting by any column and a filter. No key string is in any of the files.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import base64
import csv
import datetime
import hashlib
import html
import io
import os
import tempfile

DETAILS = ("company_name", "last_name", "first_name", "email", "phone")
SOON_DAYS = 30
WEEK_DAYS = 7

# Most urgent first: the rank of each state, and its words.
EXPIRED, EXPIRING, UNREACHABLE, FAILED, UNREADABLE, ATTENTION, FINE = (
    "expired", "expiring", "unreachable", "failed", "store unreadable", "attention", "ok")
RANK = {EXPIRED: 1, EXPIRING: 2, UNREACHABLE: 3, FAILED: 3, UNREADABLE: 3, ATTENTION: 4, FINE: 5}

COLUMNS = ("Workstation", "State", "Next expiry", "Expiring within 30 days", "Modules and keys",
           "Empty modules", "Undated keys", "Customer details", "Last import")
FLEET_CSV = ("workstation", "state", "next_expiry", "days_left", "expiring_within_30_days",
             "modules", "keys", "empty_modules", "undated_keys", "customer_details", "imported",
             "import_total", "import_modified", "message")
KEYS_CSV = ("workstation", "file", "key_number", "application", "module", "start_date",
            "expiration_date", "days_left", "stored")

STYLE = """
body { font: 14px/1.4 sans-serif; margin: 1.5em; color: #1a1a1a; }
h1 { font-size: 1.4em; margin: 0 0 .3em; }
p.summary { margin: 0 0 1em; }
tbody { display: flex; flex-direction: column; }
tbody tr { content-visibility: auto; contain-intrinsic-size: auto 3em; }
tr { display: grid; grid-template-columns: 9% 18% 10% 7% 19% 7% 7% 10% 13%; }
tr[hidden] { display: none; }
th, td { display: block; overflow-wrap: anywhere; border-bottom: 1px solid #ccc; padding: .35em .6em; text-align: left; }
th button { font: inherit; font-weight: bold; background: none; border: 0; padding: 0; cursor: pointer; text-align: left; }
td.number { text-align: right; }
tr.expired td.state { background: #f4c7c3; }
tr.expiring td.state { background: #fde8b4; }
tr.unreachable td.state, tr.failed td.state, tr.unreadable td.state { background: #d9d2e9; }
tr.attention td.state { background: #fff2cc; }
tr.ok td.state { background: #d9ead3; }
#filter { margin: 0 0 1em; padding: .3em; width: 20em; }
"""

SCRIPT = """
(function () {
  var table = document.getElementById("fleet");
  var buttons = table.tHead.getElementsByTagName("button");
  var filter = document.getElementById("filter");
  function compare(a, b) {
    var x = Number(a), y = Number(b);
    if (a !== "" && b !== "" && !isNaN(x) && !isNaN(y)) return x - y;
    return a < b ? -1 : a > b ? 1 : 0;
  }
  // Sorting sets each row's place in the grid's order: the rows stay where they are in the
  // document and keep their layout, which a table of thousands of rows would otherwise redo.
  function sortBy(column) {
    var th = buttons[column].parentNode;
    var ascending = th.getAttribute("aria-sort") !== "ascending";
    var rows = Array.prototype.map.call(table.tBodies[0].rows, function (row) {
      return [row.cells[column].getAttribute("data-sort"), row.cells[0].getAttribute("data-sort"), row];
    });
    rows.sort(function (a, b) {
      var order = compare(a[0], b[0]) || compare(a[1], b[1]);
      return ascending ? order : -order;
    });
    for (var i = 0; i < buttons.length; i++) buttons[i].parentNode.removeAttribute("aria-sort");
    th.setAttribute("aria-sort", ascending ? "ascending" : "descending");
    rows.forEach(function (entry, place) { entry[2].style.order = place; });
  }
  for (var i = 0; i < buttons.length; i++) {
    buttons[i].addEventListener("click", sortBy.bind(null, i));
  }
  filter.hidden = false;
  filter.addEventListener("input", function () {
    var wanted = filter.value.toLowerCase();
    var rows = table.tBodies[0].rows;
    for (var i = 0; i < rows.length; i++) {
      rows[i].hidden = wanted !== "" && rows[i].textContent.toLowerCase().indexOf(wanted) < 0;
    }
  });
})();
"""

def days_left(expiration_date, today):
    """The days until a key runs out at the end of `expiration_date` (1 on its last day); None
    for a date that does not read."""
    try:
        last = datetime.date.fromisoformat(expiration_date)
    except (TypeError, ValueError):
        return None
    return (last - today).days + 1


def plural(count, one, many=None):
    return "%d %s" % (count, one if count == 1 else (many or one + "s"))


def workstation(name, result, today):
    """One workstation's row: its values for the page and the CSV files, and its rank."""
    row = dict(name=name, message="", next_expiry=None, days_left=None, expiring=0, expired=0,
               modules=None, keys=None, empty=None, undated=None, details=None, missing=None,
               imported=None, total=None, modified=None, exported=[], names="", import_incomplete=False,
               store_unknown=False)
    # An ssh error's message ends in its line end, which is no part of what it says.
    message = (result.get("msg") or "").rstrip("\r\n")
    if result.get("unreachable"):
        row.update(state=UNREACHABLE, message=message or "unreachable")
    elif result.get("failed") or "key_store_read" not in result:
        row.update(state=FAILED, message=message or "no result")
    if "state" in row:
        row["rank"] = (RANK[row["state"]], 0, name)
        return row
    applications = result.get("applications")
    store_known = bool(result.get("key_store_read")) and applications is not None
    applications = applications or []
    modules = [module for application in applications for module in application.get("modules") or []]
    # What the store holds, by name where it names it: "Valdro Studio: Designer, Renderer".
    row["names"] = "; ".join(
        "%s: %s" % (application.get("name") or application.get("id"),
                    ", ".join(str(m.get("name") or m.get("id")) for m in application.get("modules") or []))
        for application in applications)
    row["store_unknown"] = not store_known
    if store_known:
        # What a store that could not be read holds is not known: no count of it is 0.
        row.update(modules=len(modules), keys=sum(m.get("key_count", 0) for m in modules),
                   empty=len([m for m in modules if m.get("key_count", 0) == 0]),
                   undated=result.get("undated_keys") or 0)
    customer = result.get("customer")
    if customer is not None:
        row["missing"] = [detail for detail in DETAILS if not (customer.get(detail) or "").strip()]
    counts = result.get("import_counts")
    if counts:
        row.update(imported=counts.get("imported"), total=counts.get("total"))
    row["modified"] = result.get("import_modified")
    for key in result.get("exported_key_dates") or []:
        left = days_left(key.get("expiration_date"), today)
        row["exported"].append(dict(key, days_left=left))
        if not key.get("stored") or left is None:
            continue
        if left <= 0:
            row["expired"] += 1
        elif left <= SOON_DAYS:
            row["expiring"] += 1
        if row["days_left"] is None or left < row["days_left"]:
            row.update(days_left=left, next_expiry=key.get("expiration_date"))
    attention = []
    if row["missing"] is None:
        attention.append("customer details cannot be read")
    elif row["missing"]:
        attention.append("customer details missing")
    if row["imported"] is not None and row["imported"] < row["total"]:
        attention.append("import incomplete")
    if row["undated"]:
        attention.append("keys with no known expiry")
    row["import_incomplete"] = row["imported"] is not None and row["imported"] < row["total"]
    if row["expired"]:
        state = EXPIRED
    elif row["expiring"]:
        state = EXPIRING
    elif not result.get("key_store_read"):
        state = UNREADABLE
        row["message"] = "no key store could be read"
    elif attention:
        state = ATTENTION
    else:
        state = FINE
    if not row["message"]:
        row["message"] = "; ".join(attention)
    soonest = row["days_left"] if row["days_left"] is not None else float("inf")
    row.update(state=state, rank=(RANK[state], soonest if state in (EXPIRING, FINE) else 0, name))
    return row


def rows_of(results, today):
    """The rows of `results` ({workstation: korvel_info's result}), most urgent first."""
    return sorted((workstation(name, result, today) for name, result in results.items()),
                  key=lambda row: row["rank"])


def summary(rows):
    """The counts of the summary line."""
    return dict(
        workstations=len(rows),
        expired=len([r for r in rows if r["expired"]]),
        within_7=len([r for r in rows if r["days_left"] is not None and 0 < r["days_left"] <= WEEK_DAYS]),
        within_30=len([r for r in rows if r["expiring"]]),
        undated=sum(r["undated"] or 0 for r in rows),
        no_known_expiry=len([r for r in rows if r["undated"]]),
        unreachable=len([r for r in rows if r["state"] in (UNREACHABLE, FAILED)]),
        store_unreadable=len([r for r in rows if r["state"] not in (UNREACHABLE, FAILED) and r["store_unknown"]]),
        details_missing=len([r for r in rows if r["state"] not in (UNREACHABLE, FAILED)
                             and (r["missing"] is None or r["missing"])]),
        import_incomplete=len([r for r in rows if r["import_incomplete"]]),
    )


def _cell(text, sort=None, css=None):
    attributes = ' role="cell" data-sort="%s"' % html.escape(str(text if sort is None else sort), quote=True)
    if css:
        attributes += ' class="%s"' % css
    return "<td%s>%s</td>" % (attributes, html.escape(str(text), quote=True))


def _expiry_words(row):
    if row["state"] in (UNREACHABLE, FAILED):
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
        return "cannot be read" if row["state"] not in (UNREACHABLE, FAILED) else ""
    return "complete" if not row["missing"] else "missing: " + ", ".join(row["missing"])


def _import_words(row):
    if row["total"] is None:
        return "" if row["state"] in (UNREACHABLE, FAILED) else "no report"
    words = "%d of %d" % (row["imported"], row["total"])
    if row["modified"]:
        # "2026-12-01T09:30:12Z" as "2026-12-01 09:30 UTC".
        words += ", %s %s UTC" % (row["modified"][:10], row["modified"][11:16])
    return words


def _state_words(row):
    if row["state"] == EXPIRED:
        return "expired: %s" % plural(row["expired"], "key")
    if row["state"] == EXPIRING:
        return "expiring in %s" % plural(row["days_left"], "day")
    if row["message"] and row["state"] != FINE:
        return "%s: %s" % (row["state"], row["message"])
    return row["state"]


def page(rows, gathered):
    """The page, as text."""
    counts = summary(rows)
    style_hash = base64.b64encode(hashlib.sha256(STYLE.encode("utf-8")).digest()).decode("ascii")
    script_hash = base64.b64encode(hashlib.sha256(SCRIPT.encode("utf-8")).digest()).decode("ascii")
    policy = ("default-src 'none'; style-src 'sha256-%s'; script-src 'sha256-%s'; "
              "base-uri 'none'; form-action 'none'" % (style_hash, script_hash))
    body = []
    for row in rows:
        unreached = row["state"] in (UNREACHABLE, FAILED)

        def shown(value, unknown=row["store_unknown"], unreached=unreached):
            # Nothing for a workstation not reached; "unknown" for what a store not read holds.
            return "" if unreached else "unknown" if unknown else value

        modules = None if row["keys"] is None else "%s, %s%s" % (
            plural(row["modules"], "module"), plural(row["keys"], "key"), " (%s)" % row["names"] if row["names"] else "")
        body.append(
            '<tr role="row" class="%s">' % row["state"].split()[-1]
            + _cell(row["name"])
            + _cell(_state_words(row), RANK[row["state"]], "state")
            + _cell(_expiry_words(row), row["days_left"] if row["days_left"] is not None else 999999)
            + _cell(shown(row["expiring"]), row["expiring"], "number")
            + _cell(shown(modules), row["keys"] if row["keys"] is not None else -1)
            + _cell(shown(row["empty"]), row["empty"] if row["empty"] is not None else -1, "number")
            + _cell(shown(row["undated"]), row["undated"] if row["undated"] is not None else -1, "number")
            + _cell(_details_words(row))
            + _cell(_import_words(row))
            + "</tr>")
    # Every state the table shows, each counted in workstations.
    line = ("%s: %s with an expired key; %s with a key expiring within 7 days, %s within 30; "
            "%s unreachable or failed; %s whose key store cannot be read; %s with customer details "
            "missing; %s with an incomplete import; %s with keys of no known expiry. Gathered %s." % (
                plural(counts["workstations"], "workstation"), counts["expired"], counts["within_7"],
                counts["within_30"], counts["unreachable"], counts["store_unreadable"],
                counts["details_missing"], counts["import_incomplete"], counts["no_known_expiry"], gathered))
    headers = "".join('<th role="columnheader" scope="col"><button type="button">%s</button></th>'
                      % html.escape(c) for c in COLUMNS)
    return (
        '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
        '<meta http-equiv="Content-Security-Policy" content="%s">\n'
        '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
        "<title>Key data of the fleet</title>\n<style>%s</style>\n</head>\n<body>\n"
        "<h1>Key data of the fleet</h1>\n"
        '<p class="summary" id="summary">%s</p>\n'
        '<input id="filter" type="search" placeholder="Filter the rows" aria-label="Filter the rows" hidden>\n'
        '<table id="fleet" role="table">\n<thead role="rowgroup"><tr role="row">%s</tr></thead>\n'
        '<tbody role="rowgroup">\n%s\n</tbody>\n</table>\n'
        "<script>%s</script>\n</body>\n</html>\n"
        % (html.escape(policy, quote=True), STYLE, html.escape(line), headers, "\n".join(body), SCRIPT))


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


def fleet_csv(rows):
    records = [FLEET_CSV]
    for row in rows:
        records.append([
            _csv_text(row["name"]), row["state"], _csv_text(row["next_expiry"]), _count(row["days_left"]),
            _count(None if row["store_unknown"] else row["expiring"]), _count(row["modules"]), _count(row["keys"]), _count(row["empty"]),
            _count(row["undated"]), _csv_text(_details_words(row)), _count(row["imported"]),
            _count(row["total"]), _csv_text(row["modified"]), _csv_text(row["message"]),
        ])
    return _csv(records)


def keys_csv(rows):
    records = [KEYS_CSV]
    for row in sorted(rows, key=lambda r: r["name"]):
        for key in row["exported"]:
            records.append([
                _csv_text(row["name"]), _csv_text(key.get("file")), key.get("key_number"),
                _csv_text(key.get("application")), _csv_text(key.get("module")),
                _csv_text(key.get("start_date")), _csv_text(key.get("expiration_date")),
                _count(key["days_left"]), {True: "yes", False: "no"}.get(key.get("stored"), ""),
            ])
    return _csv(records)


def write(folder, results, now=None):
    """Writes fleet.html, fleet.csv and keys.csv into `folder` (made when missing), each whole:
    into a new file there, renamed over the old one. Returns the summary counts."""
    now = now or datetime.datetime.now(datetime.timezone.utc)
    rows = rows_of(results, now.date())
    gathered = now.strftime("%Y-%m-%d %H:%M UTC")
    os.makedirs(folder, exist_ok=True)
    for name, content in (("fleet.html", page(rows, gathered)), ("fleet.csv", fleet_csv(rows)),
                          ("keys.csv", keys_csv(rows))):
        handle, new = tempfile.mkstemp(prefix="." + name + ".", dir=folder)
        try:
            with os.fdopen(handle, "w", encoding="utf-8", newline="") as out:
                out.write(content)
            os.chmod(new, 0o644)
            os.replace(new, os.path.join(folder, name))
        except BaseException:
            os.unlink(new)
            raise
    return summary(rows)
