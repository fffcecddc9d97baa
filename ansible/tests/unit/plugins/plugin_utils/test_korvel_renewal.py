# The renewal round's choices and manifest: which workstations need their request file, why one
# got none, and the manifest's cells guarded as the report's are.
#   python3 -m pytest ansible/tests/unit
import csv
import datetime
import io
import json
import os
import re
import stat

import pytest

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_renewal as renewal
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_files import csv_text
from test_korvel_report import TODAY, info

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report

EXPORTED = dict(changed=True, path="/home/valdro/Desktop/KorvelRequest-ws1.txt", size=120, checksum="a" * 40,
                sha256="b" * 64, modified="2026-12-16T06:00:01Z", would_export=True, missing=[])
FETCHED = dict(changed=True, dest="/c/korvel-renewal/r/ws1/KorvelRequest-ws1.txt", checksum="a" * 40)
SKIPPED = dict(skipped=True, changed=False)


# A stored key needs renewal from the bound's days left down; one no longer stored never. The
# bound is the console's warning bound (30 here) unless the round gives its own. info([d]) is a
# key whose last day is d days from today: d + 1 days left.
@pytest.mark.parametrize("last_day, stored, days, needed", [
    (28, True, None, True),     # 29 days left: just inside the bound of 30
    (29, True, None, True),     # 30: on it
    (30, True, None, False),    # 31: just outside it
    (-1, True, None, True),     # 0: expired yesterday
    (-10, False, None, False),  # expired, but deleted from the store: nothing to renew
    (44, True, 45, True),       # 45 left, the round's own bound of 45
    (45, True, 45, False),      # 46 left
    (0, True, 0, False),        # 1 left: the bound 0 takes only what has expired
    (-1, True, 0, True),
    (44, True, "45", True),     # the bound as -e gives it, text
])
def test_a_stored_key_needs_renewal_within_the_bound(last_day, stored, days, needed):
    assert bool(renewal.keys_running_out(info([last_day], stored=stored), days)) is needed


def test_the_bound_is_the_one_the_console_judged_by():
    result = dict(info([39]), bounds=dict(warning=45, critical=7))
    assert renewal.keys_running_out(result) == [dict(application="71", module="11", days_left=40,
                                                     expiration_date=result["exported_key_dates"][0]["expiration_date"])]
    assert renewal.keys_running_out(dict(result, bounds=dict(warning=30, critical=7))) == []


@pytest.mark.parametrize("result", [None, "text", [], dict(unreachable=True, msg="no route"),
                                    dict(failed=True, msg="console missing"),
                                    dict(info([1]), exported_key_dates="x"),
                                    dict(info([1]), exported_key_dates=[dict(stored="yes", days_left=1)]),
                                    dict(info([1]), exported_key_dates=[dict(stored=True, days_left="1")])])
def test_a_result_that_is_no_reading_needs_nothing(result):
    assert renewal.keys_running_out(result) == []


# Why a workstation that needs renewal got no file: each task's outcome, in its own words.
WHY = [
    ("gathered", info([3]), EXPORTED, FETCHED, False, None),
    ("not reached", dict(unreachable=True, msg="ssh: connection refused"), None, None, False,
     "not reached: ssh: connection refused"),
    ("details missing", info([3]), dict(failed=True, msg="KorvelDisplayData -w: email is not filled in, please run "
                                        "option 1 before generating the request file.", rc=252), None, False,
     "KorvelDisplayData -w: email is not filled in, please run option 1 before generating the request file."),
    ("export failed", info([3]), dict(failed=True, msg="KorvelDisplayData -w: export return 256"), SKIPPED, False,
     "KorvelDisplayData -w: export return 256"),
    ("reached for the export no more", info([3]), dict(unreachable=True, msg="timed out"), None, False,
     "not reached: timed out"),
    ("check mode, would export", info([3]), dict(EXPORTED, changed=False, path=None, sha256=None), SKIPPED, False,
     None),
    ("check mode, details missing", info([3]), dict(path=None, would_export=False, missing=["email"],
                                                    msg="email is not filled in, please run option 1 before "
                                                        "generating the request file."), SKIPPED, False,
     "details missing: email is not filled in, please run option 1 before generating the request file."),
    ("the fetch failed", info([3]), EXPORTED, dict(failed=True, msg="checksum mismatch"), False,
     "not fetched: checksum mismatch"),
    ("picked by hand, nothing running out", info([200]), EXPORTED, FETCHED, True, None),
    ("picked by hand, its export skipped", info([200]), SKIPPED, None, True, "not exported"),
]


@pytest.mark.parametrize("kind, result, exported, fetched, picked, why", WHY, ids=[row[0] for row in WHY])
def test_each_workstation_that_needs_renewal_says_what_it_got(kind, result, exported, fetched, picked, why):
    records = renewal.manifest({"ws1": (result, exported, fetched), "ws2": (info([200]), None, None)},
                               {"ws1"} if picked else set())
    assert [entry["workstation"] for entry in records] == ["ws1"], kind
    assert records[0]["why_none"] == why, kind
    gathered = why is None and exported.get("path") is not None
    assert (records[0]["request_file"], records[0]["request_sha256"]) == (
        ("KorvelRequest-ws1.txt", "b" * 64) if gathered else (None, None)), kind
    assert renewal.lacking(records) == ([] if why is None else ["ws1: " + why])
    # What is not known of a workstation not reached is null, never an empty list.
    assert records[0]["keys"] == (None if kind == "not reached" else renewal.keys_running_out(result)), kind


# Two workstations of one round, two keys of one workstation: a row a key, each with its file.
def test_the_manifest_has_a_row_a_key_and_a_record_a_workstation(tmp_path):
    two_keys = dict(info([3, -2]))
    records = renewal.manifest({"ws1": (two_keys, EXPORTED, FETCHED),
                                "ws2": (info([5]), dict(EXPORTED, path="/d/R2.txt", sha256="c" * 64), FETCHED)},
                               set())
    files = renewal.write(str(tmp_path / "round"), records)
    with open(files[0], encoding="utf-8", newline="") as written:
        rows = list(csv.DictReader(written))
    assert [(row["workstation"], row["days_left"], row["request_file"]) for row in rows] == [
        ("ws1", "4", "KorvelRequest-ws1.txt"), ("ws1", "-1", "KorvelRequest-ws1.txt"), ("ws2", "6", "R2.txt")]
    document = json.loads((tmp_path / "round" / "manifest.json").read_text())
    assert (document["round"], [len(w["keys"]) for w in document["workstations"]]) == ("round", [2, 1])
    assert [stat.S_IMODE(os.stat(path).st_mode) for path in files] == [0o640, 0o640]


# Every cell a workstation gives is guarded: a formula, a control or bidirectional character, and
# no key string reaches the manifest.
FIELDS = ["workstation", "application", "module", "expiration_date", "request_file", "why_none"]


@pytest.mark.parametrize("field", FIELDS)
@pytest.mark.parametrize("value", ["=HYPERLINK(\"x.example\")", "+1", "-1+2", "@SUM(A1)", "\u202e=1",
                                   "\tx", "a\x07b"])
def test_every_cell_from_a_workstation_is_guarded(tmp_path, field, value):
    result = info([3])
    result["exported_key_dates"][0]["key_id"] = "7F3A-22C1-9B0E-5D44"
    request, name = dict(EXPORTED), "ws1"
    if field in ("application", "module", "expiration_date"):
        result["exported_key_dates"][0][field] = value
    elif field == "request_file":
        request["path"] = "/home/valdro/Desktop/" + value
    elif field == "why_none":
        request = dict(failed=True, msg=value)
    else:
        name = value
    files = renewal.write(str(tmp_path), renewal.manifest({name: (result, request, FETCHED)}, set()))
    with open(files[0], encoding="utf-8", newline="") as written:
        cells = [cell for row in csv.reader(io.StringIO(written.read())) for cell in row]
    for cell in cells:
        assert not cell.startswith(("=", "+", "-", "@", "\t")) or cell.lstrip("-").isdigit(), (field, cell)
        assert not any(char in cell for char in "\u202e\x07"), (field, cell)
    # Each value is there, as the report's CSV files show it.
    assert csv_text(value) in cells, field
    for path in files:
        with open(path, encoding="utf-8") as written:
            assert "7F3A-22C1-9B0E-5D44" not in written.read()


# The fleet page links the day's last round: a row it took says whether its file was gathered;
# a round of another day, or a manifest that cannot be read, links nothing.
def round_of(folder, name, records):
    renewal.write(str(folder / "korvel-renewal" / name), records)


def page_states(folder):
    text = (folder / "report" / "fleet.html").read_text(encoding="utf-8")
    return {name: "renewal: " + said.split("<")[0] for name, said in re.findall(
        r"<td[^>]*>(ws\d)</td><td[^>]*class=\"state\">[^<]*?renewal: ([^<]*)", text)}


def test_the_page_says_what_the_days_round_gathered(tmp_path):
    now = datetime.datetime.combine(TODAY, datetime.time(9, 0), datetime.timezone.utc)
    results = {"ws1": info([3]), "ws2": info([5]), "ws3": info([200])}
    round_of(tmp_path, (TODAY - datetime.timedelta(days=1)).isoformat() + "T060000Z",
             renewal.manifest({"ws3": (info([3]), EXPORTED, FETCHED)}, set()))
    round_of(tmp_path, TODAY.isoformat() + "T060000Z", renewal.manifest(
        {"ws1": (info([3]), EXPORTED, FETCHED), "ws2": (info([5]), dict(failed=True, msg="export return 256"), None)},
        set()))
    korvel_report.write(str(tmp_path / "report"), results, now, renewal=str(tmp_path / "korvel-renewal"))
    round_name = TODAY.isoformat() + "T060000Z"
    assert page_states(tmp_path) == {
        "ws1": "renewal: request file gathered (KorvelRequest-ws1.txt, round %s)" % round_name,
        "ws2": "renewal: no request file (round %s): export return 256" % round_name}


@pytest.mark.parametrize("spoil", [
    lambda path: path.write_text("[" * 100 + "]" * 100),
    lambda path: path.write_text('{"workstations": [{"workstation": 1}, "x", {"workstation": ["ws1"]}]}'),
    lambda path: path.write_bytes(b"\xff\xfe"),
    lambda path: (path.unlink(), os.mkfifo(path)),
    lambda path: (path.unlink(), os.symlink("/etc/hostname", path)),
], ids=["nested past the bound", "of other types", "not UTF-8", "a named pipe", "a link"])
def test_a_manifest_that_cannot_be_read_links_nothing(tmp_path, spoil):
    name = TODAY.isoformat() + "T060000Z"
    round_of(tmp_path, name, renewal.manifest({"ws1": (info([3]), EXPORTED, FETCHED)}, set()))
    spoil(tmp_path / "korvel-renewal" / name / "manifest.json")
    now = datetime.datetime.combine(TODAY, datetime.time(9, 0), datetime.timezone.utc)
    korvel_report.write(str(tmp_path / "report"), {"ws1": info([3])}, now, renewal=str(tmp_path / "korvel-renewal"))
    assert page_states(tmp_path) == {}
