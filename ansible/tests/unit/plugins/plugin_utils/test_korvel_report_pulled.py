# The results workstations leave themselves (ansible-pull), as the fleet report reads them: each
# file is outside input, so each way it can be wrong has a row, and a taken result counts its days
# left from the day it was written.
#   python3 -m pytest ansible/tests/unit
import datetime
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import pytest

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_pulled as pulled
from test_korvel_report import info

# The collection's folder in this checkout.
COLLECTION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..")

NOW = datetime.datetime(2026, 12, 14, 6, 0, tzinfo=datetime.timezone.utc)


def stamp(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def left(written=NOW - datetime.timedelta(hours=1), result=None, odd=None):
    """A file as a workstation leaves it, with the values of `odd` in place of its own."""
    document = dict(format=1, written=stamp(written), result=result if result is not None else info((40,)))
    document.update(odd or {})
    return json.dumps(document)


def lay(folder, name, content):
    path = folder / (name + ".json")
    if isinstance(content, str):
        path.write_text(content, encoding="utf-8")
    else:
        content(path)
    return path


# Each way a file can fail to be a result, and the words the row says it with.
NOT_TAKEN = [
    ("missing", None, "is missing"),
    ("a link to a good one", lambda p: (p.with_name("elsewhere").write_text(left()), os.symlink("elsewhere", p)),
     "is a link, which is not followed"),
    ("a folder", lambda p: p.mkdir(), "not a regular file"),
    ("a pipe, never opened for a writer", lambda p: os.mkfifo(p), "not a regular file"),
    ("larger than 4 MiB", lambda p: p.write_text(left(odd={"padding": "x" * (4 * 2**20)})), "larger than 4 MiB"),
    ("one byte over 4 MiB", lambda p: p.write_text(left().ljust(pulled.LARGEST + 1)), "larger than 4 MiB"),
    ("nested 1,000,000 deep", "[" * 10**6, "nests deeper than JSON is read"),
    ("not JSON", "{\"format\": 1,", "could not be read"),
    ("not UTF-8", lambda p: p.write_bytes(b"\xff\xfe{}"), "could not be read"),
    ("a list", "[]", "is not one"),
    ("format 2", left(odd={"format": 2}), "is not one"),
    ("format \"1\"", left(odd={"format": "1"}), "is not one"),
    ("written missing", json.dumps(dict(format=1, result=info((40,)))), "is not one"),
    ("written not a moment", left(odd={"written": "yesterday"}), "is not one"),
    ("written a number", left(odd={"written": 1765692000}), "is not one"),
    ("result a list", left(odd={"result": [info((40,))]}), "is not one"),
    ("result a string", left(odd={"result": "ok"}), "is not one"),
    ("written 11 minutes ahead", left(written=NOW + datetime.timedelta(minutes=11)), "later than now"),
    ("written 26 hours and a second ago", left(written=NOW - datetime.timedelta(hours=26, seconds=1)),
     "more than 26 hours ago"),
]


@pytest.mark.parametrize("kind, content, words", NOT_TAKEN, ids=[row[0] for row in NOT_TAKEN])
def test_a_file_that_is_no_result_is_a_workstation_not_reached_saying_why(tmp_path, kind, content, words):
    if content is not None:
        lay(tmp_path, "ws1", content)
    lay(tmp_path, "ws2", left())
    results, written = pulled.read(str(tmp_path), ["ws1", "ws2"], NOW)
    assert results["ws1"]["unreachable"] is True
    assert words in results["ws1"]["msg"] and str(tmp_path) in results["ws1"]["msg"], kind
    assert "ws1" not in written
    # The other workstation's result is taken as it stands.
    assert results["ws2"] == info((40,)) and written["ws2"] == NOW - datetime.timedelta(hours=1)


def test_a_file_of_exactly_4_mib_is_taken(tmp_path):
    lay(tmp_path, "ws1", left().ljust(pulled.LARGEST))
    assert pulled.one(str(tmp_path), "ws1", NOW)[1] is not None


@pytest.mark.skipif(os.geteuid() != 0 or shutil.which("setpriv") is None, reason="needs root and setpriv")
def test_the_timers_user_reads_what_it_may_and_says_what_it_may_not():
    """The report's user is not root: a file it may not read is said so, and its neighbour that
    it may read is taken, read as that user (setpriv), in a folder it may search."""
    with tempfile.TemporaryDirectory(dir="/var/tmp") as shared:
        os.chmod(shared, 0o755)
        message, taken = read_as_nobody(pathlib.Path(shared))
    assert "ws1.json could not be read: Permission denied" in message
    assert taken == ["ws2"]


def read_as_nobody(tmp_path):
    lay(tmp_path, "ws1", left())
    os.chmod(tmp_path / "ws1.json", 0o640)
    lay(tmp_path, "ws2", left())
    os.chmod(tmp_path / "ws2.json", 0o644)
    # The collection, for that user to import as the report does.
    here = tmp_path / "collections"
    (here / "ansible_collections" / "tarn").mkdir(parents=True)
    os.symlink(os.path.realpath(COLLECTION), here / "ansible_collections" / "tarn" / "korvel")
    script = ("import datetime, json, sys; sys.path.insert(0, %r); "
              "from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_pulled as p; "
              "now = datetime.datetime(2026, 12, 14, 6, 0, tzinfo=datetime.timezone.utc); "
              "results, written = p.read(%r, ['ws1', 'ws2'], now); "
              "print(json.dumps([results['ws1'].get('msg'), sorted(written)]))" % (str(here), str(tmp_path)))
    said = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", sys.executable, "-c",
                           script], capture_output=True, text=True, check=True).stdout
    return json.loads(said)


@pytest.mark.parametrize("name", ["../ws1", "a/b", ".hidden", "", "ws1\n"])
def test_a_name_that_is_no_file_name_of_the_folder_reads_nothing(tmp_path, name):
    (tmp_path / "inner").mkdir()
    lay(tmp_path, "ws1", left())
    result, written = pulled.one(str(tmp_path / "inner"), name, NOW)
    assert result["unreachable"] is True and "is not a file name of" in result["msg"] and written is None


@pytest.mark.parametrize("age, taken", [
    (datetime.timedelta(hours=26), True),
    (datetime.timedelta(hours=25, minutes=59), True),
    (datetime.timedelta(hours=26, seconds=1), False),
    (-datetime.timedelta(minutes=10), True),
    (-datetime.timedelta(minutes=10, seconds=1), False),
])
def test_a_result_is_taken_from_its_writing_for_the_hours_allowed(tmp_path, age, taken):
    lay(tmp_path, "ws1", left(written=NOW - age))
    result, written = pulled.one(str(tmp_path), "ws1", NOW)
    assert (written is not None) is taken and ("unreachable" not in result) is taken


def test_the_allowed_hours_are_the_callers(tmp_path):
    lay(tmp_path, "ws1", left(written=NOW - datetime.timedelta(hours=2)))
    assert pulled.one(str(tmp_path), "ws1", NOW, max_age_hours=1)[1] is None
    assert pulled.one(str(tmp_path), "ws1", NOW, max_age_hours=2)[1] is not None


def test_the_report_counts_days_from_the_day_a_result_was_written(tmp_path):
    """ws1 wrote yesterday evening, on its key's last day (1 day left): this morning the key has
    expired. ws2 wrote this morning, 12 days left. Both were last reached when they wrote."""
    pulled_dir, report_dir = tmp_path / "pulled", tmp_path / "report"
    pulled_dir.mkdir()
    yesterday = NOW - datetime.timedelta(hours=10)
    lay(pulled_dir, "ws1", left(written=yesterday, result=info((0,))))
    lay(pulled_dir, "ws2", left(written=NOW - datetime.timedelta(minutes=5), result=info((11,))))
    results, written = pulled.read(str(pulled_dir), ["ws1", "ws2", "ws3"], NOW)
    done = korvel_report.write(str(report_dir), results, NOW, fail_on="critical", gathered_at=written)
    with open(report_dir / "fleet.json", encoding="utf-8") as document:
        rows = {row["name"]: row for row in json.load(document)["workstations"]}
    assert rows["ws1"]["state"] == "CRITICAL" and rows["ws1"]["category"] == "expired" and rows["ws1"]["days_left"] == 0
    assert rows["ws1"]["last_reached"] == stamp(yesterday)
    assert rows["ws2"]["state"] == "WARNING" and rows["ws2"]["category"] == "expiring" and rows["ws2"]["days_left"] == 12
    assert rows["ws2"]["last_reached"] == stamp(NOW - datetime.timedelta(minutes=5))
    assert rows["ws3"]["state"] == "unreachable" and "ws3.json is missing" in rows["ws3"]["message"]
    assert [line.split(" - ")[0] for line in done["needing"]] == ["ws1: CRITICAL", "ws3: unreachable"]
    # Two days later nothing new was left: each is remembered from what it last left.
    later = NOW + datetime.timedelta(days=2)
    results, written = pulled.read(str(pulled_dir), ["ws1", "ws2", "ws3"], later)
    assert written == {}
    korvel_report.write(str(report_dir), results, later, gathered_at=written)
    with open(report_dir / "fleet.json", encoding="utf-8") as document:
        rows = {row["name"]: row for row in json.load(document)["workstations"]}
    assert rows["ws2"]["state"] == "unreachable" and rows["ws2"]["days_left"] == 10
    assert "more than 26 hours ago" in rows["ws2"]["message"]
    assert rows["ws2"]["last_reached"] == stamp(NOW - datetime.timedelta(minutes=5))


def surrogates_in(member, result):
    """`result` with a lone surrogate (a byte that is no UTF-8, as the console says it, "\\udcff")
    in the text of `member`, key and value."""
    result = dict(result)
    if member == "customer":
        result["customer"] = dict(result["customer"], company_name="Ateli\udcffr")
    elif member == "findings":
        result["findings"] = [dict(finding, words="key \udce9", file="/d/\udce9.xml") for finding in result["findings"]]
    elif member == "bounds":
        result["bounds"] = {"warning\ud800": 30, "critical": 7}
    else:
        result[member] = "\udcff"
    return result


# A pulled result, or one the report remembers, is outside input: a lone surrogate in any member
# reads as U+FFFD, the workstation's row is written with it, and the other workstations' rows
# are as they would be without it.
@pytest.mark.parametrize("member", ["customer", "findings", "bounds", "import_modified", "state", "key_store_read"])
def test_a_lone_surrogate_in_a_pulled_result_is_text_and_the_report_is_written(tmp_path, member):
    pulled_dir, report_dir = tmp_path / "pulled", tmp_path / "report"
    pulled_dir.mkdir()
    lay(pulled_dir, "ws1", left(result=surrogates_in(member, info((3,)))))
    lay(pulled_dir, "ws2", left(result=info((40,))))
    results, written = pulled.read(str(pulled_dir), ["ws1", "ws2"], NOW)
    assert "unreachable" not in results["ws1"]
    korvel_report.write(str(report_dir), results, NOW, gathered_at=written)
    with open(report_dir / "fleet.json", encoding="utf-8") as document:
        rows = {row["name"]: row for row in json.load(document)["workstations"]}
    assert rows["ws2"]["state"] == "OK"
    # The next run remembers it from the state, ws1 not reached now.
    korvel_report.write(str(report_dir), {"ws1": dict(unreachable=True, msg="gone"), "ws2": results["ws2"]},
                        NOW + datetime.timedelta(hours=1))
    with open(report_dir / "state.json", encoding="utf-8") as state:
        assert "\ufffd" in state.read()


# The action takes the bound it is given: a result 3 hours old is not taken under 2 hours, and
# is under 4.
@pytest.mark.parametrize("max_age, taken", [(2, False), (4, True)])
def test_the_action_passes_pulled_max_age_on(tmp_path, max_age, taken):
    from ansible_collections.tarn.korvel.plugins.action.korvel_report import _results

    lay(tmp_path, "ws1", left(written=NOW - datetime.timedelta(hours=3)))
    results, gathered_at = _results(dict(pulled=str(tmp_path), workstations={"ws1": None},
                                         pulled_max_age=max_age), NOW)
    assert ("unreachable" not in results["ws1"], "ws1" in gathered_at) == (taken, taken)
    if not taken:
        assert "more than 2 hours ago" in results["ws1"]["msg"]
