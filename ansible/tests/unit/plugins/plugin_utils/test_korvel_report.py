# The collection's fleet report, without Ansible: the order of the rows and the edges of
# "expiring", the escaping and the policy of the page, the CSV cells, and the collector's
# settings read as the shell reads them.
#   python3 -m pytest ansible/tests/unit
import base64
import csv
import datetime
import hashlib
import html
import io
import re
from html.parser import HTMLParser

import pytest

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_files as files
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_page
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_row as report_rows
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_summary import needing, summary
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import DETAILS

TODAY = datetime.date(2026, 12, 13)
COMPLETE = dict(company_name="A", last_name="B", first_name="C", email="d@e.example", phone="1")


def info(last_days=(), stored=True, readable=True, customer=COMPLETE, imported=(2, 2), undated=0, modules=None):
    """A korvel_info result: one key per entry of `last_days`, its last day that many days from
    TODAY, with the findings the console makes of it (the console's own judgement is tested
    against these states by VerdictAgreementTest)."""
    keys = [dict(file="/d/k.xml", key_number=i + 1, application="71", module="11", computer="WS",
                 start_date="2026-01-01", expiration_date=(TODAY + datetime.timedelta(days=d)).isoformat(),
                 stored=stored, days_left=d + 1) for i, d in enumerate(last_days)]
    modules = modules or [dict(id=11, name="R", key_count=2)]
    customer = dict(customer) if customer is not None else None
    findings = []
    for key in keys:
        left = key["days_left"]
        if stored and readable and left <= 30:
            findings.append(dict(what="key_expired" if left <= 0 else "key_expiring",
                                 state="CRITICAL" if left <= 7 else "WARNING", words="key %d" % key["key_number"],
                                 file=key["file"], key_number=key["key_number"], days_left=left))
    if not readable:
        findings.append(dict(what="store_unreadable", state="UNKNOWN", words="no key store could be read"))
    findings += [dict(what="module_empty", state="WARNING", words="module %s holds no key" % m["id"],
                      application=71, module=m["id"]) for m in modules if readable and m["key_count"] == 0]
    if undated:
        findings.append(dict(what="keys_undated", state="WARNING", words="%d keys have no known expiry" % undated))
    if customer is None:
        findings.append(dict(what="details_unreadable", state="WARNING", words="no customer details file"))
    elif any(not (customer.get(d) or "").strip() for d in DETAILS):
        findings.append(dict(what="details_missing", state="WARNING", words="customer details missing"))
    if imported[0] < imported[1]:
        findings.append(dict(what="import_incomplete", state="WARNING", words="import incomplete"))
    order = {"CRITICAL": 0, "UNKNOWN": 1, "WARNING": 2}
    findings.sort(key=lambda f: (order[f["state"]], f.get("days_left") if f.get("days_left") is not None else 1e9))
    return dict(key_store_read=readable, customer=customer,
                applications=[dict(id=71, name="Valdro", modules=modules)],
                import_counts=dict(imported=imported[0], total=imported[1]), import_modified="2026-12-01T09:30:12Z",
                exported_key_dates=keys, undated_keys=undated, bounds=dict(warning=30, critical=7),
                state=findings[0]["state"] if findings else "OK", findings=findings)


def aged(result, days):
    """`result` as the console gives it `days` days later: each key has that many fewer days left,
    and a key that had some and has none now has expired."""
    if "exported_key_dates" not in result:
        return result
    keys = [dict(key, days_left=key["days_left"] - days) for key in result["exported_key_dates"]]
    findings = [dict(f, days_left=f["days_left"] - days,
                     what="key_expired" if f["days_left"] - days <= 0 else f["what"])
                if f["what"] in ("key_expired", "key_expiring") else f for f in result["findings"]]
    return dict(result, exported_key_dates=keys, findings=findings)


def test_rows_most_urgent_first_ties_by_name():
    results = {
        "fine-far": info([300]),
        "fine-near": info([40]),
        "a-fine-near": info([40]),
        "soon-20": info([19]),
        "soon-5": info([4, 100]),
        "expired": info([-1]),
        "gone": dict(unreachable=True, msg="ssh: no route"),
        "broken": dict(failed=True, msg="KorvelDisplayData -k ended with 2"),
        "unread": info([], readable=False),
        "details": info([200], customer=dict(COMPLETE, email="  ")),
        "import": info([200], imported=(1, 2)),
        "undated": info([200], undated=1),
        "not-stored": info([-5, 3], stored=False),
    }
    order = [row.name for row in report_rows.rows_of(results, TODAY)]
    assert order == ["expired", "soon-5", "broken", "gone", "unread", "soon-20", "details", "import",
                     "undated", "a-fine-near", "fine-near", "fine-far", "not-stored"]


@pytest.mark.parametrize(
    "last_day, state, days",
    [
        (-1, "expired", 0),  # it ran out at the end of yesterday
        (0, "expiring", 1),  # its last day is today
        (28, "expiring", 29),
        (29, "expiring", 30),  # the last of the 30 days
        (30, "ok", 31),
    ],
)
def test_the_edges_of_expiring(last_day, state, days):
    row = report_rows.rows_of({"ws": info([last_day])}, TODAY)[0]
    assert (row.category, row.days_left) == (state, days)


def test_the_page_escapes_every_value_and_allows_only_its_own_style_and_script():
    hostile = "<img src=x onerror=alert(1)>"
    results = {'ws"1<': info([10], modules=[dict(id=11, name=hostile, key_count=1)]),
               "ws2": dict(unreachable=True, msg="<script>alert(2)</script>")}
    page = files.page(report_rows.rows_of(results, TODAY), "now")
    assert hostile not in page and "<script>alert(2)" not in page
    assert "&lt;img src=x onerror=alert(1)&gt;" in page
    assert len(re.findall(r"<script>", page)) == 1 and "<img" not in page
    policy = html.unescape(re.search(r'http-equiv="Content-Security-Policy" content="([^"]*)"', page).group(1))
    for text, kind in ((korvel_report_page.STYLE, "style-src"), (korvel_report_page.SCRIPT, "script-src")):
        digest = base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii")
        assert "%s 'sha256-%s'" % (kind, digest) in policy
        assert ("<%s>%s</%s>" % (kind[:-4], text, kind[:-4])) in page
    assert policy.startswith("default-src 'none';")


class Cells(HTMLParser):
    """The body's cells as a browser parses them: (data-sort, text) of each <td>, and every tag."""

    def __init__(self):
        super().__init__()
        self.cells, self.tags, self._open = [], [], None

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "td":
            self._open = [dict(attrs).get("data-sort"), ""]

    def handle_data(self, data):
        if self._open is not None:
            self._open[1] += data

    def handle_endtag(self, tag):
        if tag == "td" and self._open is not None:
            self.cells.append(tuple(self._open))
            self._open = None


# A value that would close an attribute or open an element stays one cell's value, in its
# data-sort attribute as in its text, whichever cell it is in.
@pytest.mark.parametrize("hostile", ['ws1"><b>x</b>', "ws1'><b>x</b>", "a&b&amp;<c"])
def test_every_cell_keeps_its_value_in_its_sort_key(hostile):
    results = {hostile: info([10], customer=dict(COMPLETE, email=""),
                             modules=[dict(id=11, name=hostile, key_count=1)]),
               "ws2": dict(unreachable=True, msg=hostile), "ws3": dict(failed=True, msg=hostile)}
    parsed = Cells()
    parsed.feed(files.page(report_rows.rows_of(results, TODAY), "now"))
    assert "b" not in parsed.tags
    names = [cell for cell in parsed.cells if cell[1] == hostile]
    assert names == [(hostile, hostile)]
    for sort, text in parsed.cells:
        if hostile in text:
            assert sort in (text, "1") + tuple("%d%d" % (report_rows.NOT_REACHED_RANK, report_rows.RANK[category])
                                               for category in (report_rows.UNREACHABLE, report_rows.FAILED)), (
                sort, text)


# The summary's counts, each on its edges: a week is 1 to 7 days left (0 is expired, 8 is not
# within it); an unreachable and a failed workstation are two.
@pytest.mark.parametrize(
    "results, counted",
    [
        ({"a": info([0]), "b": info([6]), "c": info([7]), "d": info([-1])},
         dict(within_critical=2, within_warning=3, expired=1)),
        ({"a": info([29]), "b": info([30])}, dict(within_critical=0, within_warning=1, expired=0)),
        ({"a": dict(unreachable=True, msg="x"), "b": dict(failed=True, msg="y"), "c": info([40])},
         dict(unreachable=2, workstations=3)),
        ({"a": info([40], customer=None), "b": info([40], customer=dict(COMPLETE, phone=" ")),
          "c": dict(unreachable=True, msg="x")}, dict(details_missing=2)),
        ({"a": info([40], imported=(1, 2), undated=2), "b": info([40], undated=1), "c": info([40], imported=(2, 2)),
          "d": dict(unreachable=True, msg="x")}, dict(import_incomplete=1, no_known_expiry=2, undated=3)),
    ],
)
def test_the_summary_counts_on_their_edges(results, counted):
    counts = summary(report_rows.rows_of(results, TODAY))
    assert {name: counts[name] for name in counted} == counted


# What a key store that could not be read holds is unknown, never 0 or "no": empty cells in both
# files, "unknown" on the page, and the workstation counted as one whose store cannot be read.
def test_an_unreadable_store_is_unknown_never_empty():
    unread = dict(info([10, -3], readable=False), applications=None, undated_keys=None)
    for key in unread["exported_key_dates"]:
        key["stored"] = None
    rows = report_rows.rows_of({"ws5": unread, "ws1": info([200])}, TODAY)
    fleet_rows = {r["workstation"]: r for r in csv.DictReader(io.StringIO(files.fleet_csv(rows), newline=""))}
    assert [fleet_rows["ws5"][c] for c in ("state", "next_expiry", "days_left", "expiring_within_30_days",
                                           "modules", "keys", "empty_modules", "undated_keys")] == \
        [report_rows.UNREADABLE, "", "", "", "", "", "", ""]
    assert [fleet_rows["ws1"][c] for c in ("modules", "keys", "empty_modules", "undated_keys")] == ["1", "2", "0", "0"]
    key_rows = list(csv.DictReader(io.StringIO(files.keys_csv(rows), newline="")))
    assert [(r["workstation"], r["stored"]) for r in key_rows] == [("ws1", "yes"), ("ws5", ""), ("ws5", "")]
    parsed = Cells()
    parsed.feed(files.page(rows, "now"))
    ws5 = parsed.cells[[text for _, text in parsed.cells].index("ws5"):][:9]
    assert [text for _, text in ws5[2:7]] == ["unknown"] * 5
    counts = summary(rows)
    assert (counts["store_unreadable"], counts["expired"], counts["within_warning"]) == (1, 0, 0)


# Every text cell of both files, given a formula and a CR or an LF that would start a record of
# its own: read back with Python's csv, each file has one record per row and each cell holds
# its value, the formula kept text.
# A bare CR (which a writer that ends records with LF alone leaves unquoted), and an LF.
HOSTILE = "=1+2\r=3+4"
LINE_FEED = "@SUM(1)\n-2"


def with_key(field, value):
    key = dict(file="/d/k.xml", key_number=1, application="71", module="11", computer="WS",
               start_date="2026-01-01", expiration_date="2026-12-31", stored=True, days_left=19)
    key[field] = value
    return dict(info(), exported_key_dates=[key])


# Every text column of fleet.csv and keys.csv that holds a value from a workstation, and how to
# put a value there.
TEXT_COLUMNS = [
    (lambda v: {v: info([40])}, "fleet.csv", "workstation"),
    (lambda v: {"ws1": dict(unreachable=True, msg=v)}, "fleet.csv", "message"),
    (lambda v: {"ws1": dict(info([40]), import_modified=v)}, "fleet.csv", "import_modified"),
    (lambda v: {"ws1": dict(info([40]), state=v)}, "fleet.csv", "verdict"),
    (lambda v: {"ws1": with_key("expiration_date", v)}, "fleet.csv", "next_expiry"),
    (lambda v: {v: info([40])}, "keys.csv", "workstation"),
    (lambda v: {"ws1": with_key("file", v)}, "keys.csv", "file"),
    (lambda v: {"ws1": with_key("application", v)}, "keys.csv", "application"),
    (lambda v: {"ws1": with_key("module", v)}, "keys.csv", "module"),
    (lambda v: {"ws1": with_key("start_date", v)}, "keys.csv", "start_date"),
    (lambda v: {"ws1": with_key("expiration_date", v)}, "keys.csv", "expiration_date"),
]


# Each character a spreadsheet starts a formula with (or that hides one behind it), first in
# every text column: the cell is guarded with a leading apostrophe.
@pytest.mark.parametrize("first", ["=", "+", "-", "@", "\t", "\r"], ids=repr)
@pytest.mark.parametrize("results, written, column", TEXT_COLUMNS, ids=lambda c: c if isinstance(c, str) else "")
def test_every_text_column_guards_each_formula_start(first, results, written, column):
    value = first + "2+3+cmd|' /C calc'!A0"
    rows = report_rows.rows_of(results(value), TODAY)
    text = (files.fleet_csv if written == "fleet.csv" else files.keys_csv)(rows)
    records = list(csv.DictReader(io.StringIO(text, newline="")))
    assert records[0][column] == "'" + value


@pytest.mark.parametrize(
    "results, written, column",
    TEXT_COLUMNS + [
        (lambda v: {"ws1": dict(unreachable=True, msg=v + "\r\n")}, "fleet.csv", "message"),
        (lambda v: {"ws1": dict(failed=True, msg=v)}, "fleet.csv", "message"),
    ],
)
def test_csv_cells_hold_their_values_as_text_and_never_split_a_record(results, written, column):
    for value in (HOSTILE, LINE_FEED):
        rows = report_rows.rows_of(results(value), TODAY)
        text = (files.fleet_csv if written == "fleet.csv" else files.keys_csv)(rows)
        records = list(csv.DictReader(io.StringIO(text, newline="")))
        assert len(records) == (1 if written == "fleet.csv" else sum(len(r.exported) for r in rows))
        assert records[0][column] == "'" + value, value


# A time no date shows is null, and never hides the rest: an expired key still ranks expired.
def test_an_unknown_import_time_hides_nothing():
    row = report_rows.rows_of({"ws1": dict(info([-5]), import_modified=None)}, TODAY)[0]
    assert (row.category, row.modified) == (report_rows.EXPIRED, None)


# What each korvel_report_fail_on level lets pass, a workstation of each kind: one the console
# judged UNKNOWN (its store cannot be read: not watched) fails a run at "warning" as a WARNING
# does; "critical" takes CRITICAL and those not reached; "unreachable" those alone. Most urgent
# first, as the page ranks them: CRITICAL, then UNKNOWN with those not reached, then WARNING.
@pytest.mark.parametrize("fail_on, named", [
    ("never", []),
    ("unreachable", ["gone"]),
    ("critical", ["expired", "gone", "unread"]),
    ("warning", ["expired", "gone", "unread", "undated"]),
])
def test_each_fail_on_level_names_the_workstations_it_takes(fail_on, named):
    results = {"fine": info([200]), "expired": info([-2]), "undated": info([200], undated=1),
               "unread": info([200], readable=False), "gone": dict(unreachable=True, msg="no route")}
    rows = report_rows.rows_of(results, TODAY)
    assert {row.name: row.verdict for row in rows if row.verdict} == dict(
        fine="OK", expired="CRITICAL", undated="WARNING", unread="UNKNOWN")
    assert [line.split(":")[0] for line in needing(rows, fail_on)] == named
