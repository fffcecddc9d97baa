# A result shown on a later day than it was gathered, judged for the day shown by the console's
# rule: each stored key's days left counted down and its state by the result's bounds, the other
# findings as the console gave them, the verdict the worst. The console itself, run on the later
# day, is compared with this in tests/fleet/VerdictTest.py.
#   python3 -m pytest ansible/tests/unit
import datetime

import pytest
from test_korvel_report import TODAY, info

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_row as report_rows
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_summary import needing


def with_bounds(result, warning, critical):
    return dict(result, bounds=dict(warning=warning, critical=critical), findings=[], state="OK")


def with_unread_file(result):
    unread = dict(what="file_unreadable", state="UNKNOWN", words="no exported key file could be read at /d/x.xml")
    return dict(result, findings=result["findings"] + [unread], state="UNKNOWN")


# Each row: what it is, the result as gathered (a key's days left are its last day + 1), the days
# since, then the verdict, the findings' kinds and the days left of the day shown.
ROWS = [
    ("shown the day it was gathered: the console's own", info([8]), 0, "WARNING", ["key_expiring"], 9),
    ("a warning key one day short of the critical bound", info([8]), 1, "WARNING", ["key_expiring"], 8),
    ("a warning key on the critical bound", info([8]), 2, "CRITICAL", ["key_expiring"], 7),
    ("a key on its last day, a day later", info([0]), 1, "CRITICAL", ["key_expired"], 0),
    ("an OK key just outside the warning bound", info([35]), 5, "OK", [], 31),
    ("an OK key on the warning bound", info([35]), 6, "WARNING", ["key_expiring"], 30),
    ("an OK key run out, 40 days later", info([35]), 40, "CRITICAL", ["key_expired"], -4),
    ("a key not stored runs out", info([3], stored=False), 10, "OK", [], None),
    ("bounds of its own, just outside", with_bounds(info([12]), 10, 2), 2, "OK", [], 11),
    ("bounds of its own, on the warning", with_bounds(info([12]), 10, 2), 3, "WARNING", ["key_expiring"], 10),
    ("bounds of its own, on the critical", with_bounds(info([12]), 10, 2), 11, "CRITICAL", ["key_expiring"], 2),
    ("an unreadable file stands beside a key come within the warning", with_unread_file(info([35])), 6, "UNKNOWN",
     ["file_unreadable", "key_expiring"], 30),
    ("a store unreadable: no key is judged", info([1], stored=None, readable=False), 5, "UNKNOWN", ["store_unreadable"], None),
]


@pytest.mark.parametrize("gathered, elapsed, verdict, kinds, days_left",
                         [row[1:] for row in ROWS], ids=[row[0] for row in ROWS])
def test_a_result_is_judged_for_the_day_it_is_shown(gathered, elapsed, verdict, kinds, days_left):
    shown_on = TODAY + datetime.timedelta(days=elapsed)
    gathered_at = datetime.datetime(TODAY.year, TODAY.month, TODAY.day, 6, tzinfo=datetime.timezone.utc)
    row = report_rows.rows_of({"ws1": gathered}, shown_on, gathered_at={"ws1": gathered_at})[0]
    assert (row.verdict, sorted(f["what"] for f in row.findings), row.days_left) == (verdict, kinds, days_left)
    assert needing([row], "critical") == (["ws1: %s - %s" % (verdict, "; ".join(
        f["words"] for f in row.findings if f["state"] == verdict))] if verdict in ("CRITICAL", "UNKNOWN") else [])


def test_a_key_judged_again_is_said_in_the_console_s_words_for_that_day():
    gathered = info([8])
    gathered["findings"][0]["words"] = "key 1 of '/d/k.xml' (Valdro, Renderer) has 9 days left, to the end of 2026-12-21"
    later = datetime.datetime(2026, 12, 13, 6, tzinfo=datetime.timezone.utc)
    words = [f["words"] for f in report_rows.rows_of({"ws1": gathered}, TODAY + datetime.timedelta(days=2),
                                                     gathered_at={"ws1": later})[0].findings]
    assert words == ["key 1 of '/d/k.xml' (Valdro, Renderer) has 7 days left, to the end of 2026-12-21"]
    run_out = report_rows.rows_of({"ws1": gathered}, TODAY + datetime.timedelta(days=10), gathered_at={"ws1": later})
    assert [f["words"] for f in run_out[0].findings] == [
        "key 1 of '/d/k.xml' (Valdro, Renderer) expired 1 day ago (expiration date 2026-12-21)"]
    first_warned = report_rows.rows_of({"ws1": info([35])}, TODAY + datetime.timedelta(days=6),
                                       gathered_at={"ws1": later})
    assert [f["words"] for f in first_warned[0].findings] == [
        "key 1 of /d/k.xml (71, 11) has 30 days left, to the end of 2027-01-17"]


# The console's own moment (korvel_info's gathered) sets the day its days left count from: a
# workstation whose clock is off is judged for the controller's day, and past the bound its row
# and the run's failure say so. Each row: the workstation's clock against the controller's, then
# the days left shown and what the row says of the clock.
@pytest.mark.parametrize("offset, days_left, said", [
    (datetime.timedelta(days=-2), 7, "its clock is 2 days behind the controller's"),
    (datetime.timedelta(days=2), 11, "its clock is 2 days ahead of the controller's"),
    (datetime.timedelta(hours=-3, seconds=-1), 9, "its clock is 3 hours behind the controller's"),
    (datetime.timedelta(hours=-3), 9, None),
    (datetime.timedelta(0), 9, None),
])
def test_a_clock_off_the_controller_s_is_judged_for_the_controller_s_day(offset, days_left, said):
    now = datetime.datetime(2026, 12, 13, 12, tzinfo=datetime.timezone.utc)
    result = dict(info([8]), gathered=(now + offset).strftime("%Y-%m-%dT%H:%M:%SZ"))
    row = report_rows.rows_of({"ws1": result}, now.date(), now=now)[0]
    assert row.days_left == days_left
    assert (said in row.message) if said else ("clock" not in row.message)
    assert any(line == "ws1: " + said for line in needing([row], "critical")) if said else True
