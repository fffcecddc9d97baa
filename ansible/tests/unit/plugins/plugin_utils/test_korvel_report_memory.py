# What the fleet report remembers, without Ansible: each test writes the report twice into one
# folder, as two runs a day or more apart, and reads what a person or a program reads: the rows,
# changes.csv, the CSV files' last_reached, the history and the page's link to the previous run.
#   python3 -m pytest ansible/tests/unit
import csv
import datetime
import json
import os
import re
import stat

import jsonschema
import pytest

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_memory as memory
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_values as values
from test_korvel_report import COMPLETE, TODAY, Cells, aged, info

# The project's checkout, which holds the collection in ansible/.
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "..")

FIRST = datetime.datetime(2026, 12, 13, 6, 0, tzinfo=datetime.timezone.utc)
NEXT_DAY = FIRST + datetime.timedelta(days=1)
GONE = dict(unreachable=True, msg="ssh: connect to host ws1 port 22: Connection refused\r\n")
BROKEN = dict(failed=True, msg="KorvelDisplayData -k ended with 2")


def records(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8", newline="") as written:
        return list(csv.DictReader(written))


def two_runs(folder, before, after, second=NEXT_DAY, **options):
    """Two runs: `after` is given as of the first run's day, and aged to the second's."""
    korvel_report.write(str(folder), before, FIRST, **options)
    days = (second.date() - FIRST.date()).days
    return korvel_report.write(str(folder), {name: aged(result, days) for name, result in after.items()},
                               second, **options)


def two_files(days_a, days_b):
    result = info([days_a, days_b])
    result["exported_key_dates"][1]["file"] = "/d/b.xml"
    return result


def modules(*counts):
    return [dict(id=10 + n, name="M%d" % n, key_count=count) for n, count in enumerate(counts)]


# A key still stored whose last day was yesterday's last but one (it had 1 day left on the first
# run) has run out by the second; one with 2 days left has not.
@pytest.mark.parametrize(
    "before, after, words",
    [
        (info([200]), info([200]), []),
        (info([200, 0]), info([200, 0]), ["key 2 expired"]),
        (info([1, 0]), info([1, 0]), ["key 2 expired"]),
        (info([-3, 0]), info([-3, 0]), ["key 2 expired"]),  # key 1 had run out already
        (two_files(0, 200), two_files(0, 200), ["key 1 of /d/k.xml expired"]),
        (two_files(200, 0), two_files(200, 0), ["key 2 of /d/b.xml expired"]),
        (dict(info([0]), exported_key_dates=[]), info([0]), []),  # a key not known before
        (info([0], stored=False), info([0], stored=False), []),  # not in the store
        (info([200], modules=modules(3, 2)), info([200], modules=modules(1, 1)), ["3 keys deleted"]),
        (info([200], modules=modules(1)), info([200], modules=modules(1, 1)), ["1 key added"]),
        (info([200], customer=dict(COMPLETE, email=" ")), info([200]), ["details filled in"]),
        (info([200]), info([200], customer=dict(COMPLETE, email="", phone="")), ["details missing: email, phone"]),
        (info([200], customer=None), info([200]), []),  # unknown before: nothing to compare
        (info([200]), dict(info([200]), key_store_read=False, applications=None), ["key store unreadable"]),
        (dict(info([200]), key_store_read=False, applications=None), info([200]), ["key store readable again"]),
        (info([200]), dict(info([200]), import_modified="2026-12-13T09:00:00Z"), ["new import: 2 of 2"]),
        (info([200]), GONE, ["went silent"]),
        (info([200]), BROKEN, ["failed"]),
        (info([200, 0]), GONE, ["went silent", "key 2 expired"]),
        (GONE, info([200]), ["back"]),
        (GONE, GONE, []),
        (BROKEN, info([200], modules=modules(5)), ["back"]),  # never reached: nothing to compare
    ],
)
def test_what_changed_in_words(tmp_path, before, after, words):
    two_runs(tmp_path, {"ws1": before, "ws2": info([300])}, {"ws1": after, "ws2": info([300])})
    assert [(r["workstation"], r["what"], r["when"]) for r in records(tmp_path, "changes.csv")] == \
        [("ws1", what, "2026-12-14T06:00:00Z") for what in words]
    fleet = {r["workstation"]: r for r in records(tmp_path, "fleet.csv")}
    assert (fleet["ws1"]["changes"], fleet["ws2"]["changes"]) == ("; ".join(words), "")


def test_the_first_run_and_a_new_workstation(tmp_path):
    first = korvel_report.write(str(tmp_path), {"ws1": info([200])}, FIRST)
    assert (first["summary"]["changed"], records(tmp_path, "changes.csv")) == (0, [])
    second = korvel_report.write(str(tmp_path), {"ws1": info([200]), "ws2": info([200])}, NEXT_DAY)
    assert [(r["workstation"], r["what"]) for r in records(tmp_path, "changes.csv")] == [("ws2", "new")]
    assert second["summary"]["changed"] == 1


# Two workstations not reached now, each with what it gave a week before: the one whose last
# known key has run out since ranks first of all, the other among the unreachable; one never
# reached has no such data. A workstation the run did not target keeps its memory.
def test_a_workstation_not_reached_keeps_its_last_known_row(tmp_path):
    week_later = FIRST + datetime.timedelta(days=7)
    korvel_report.write(str(tmp_path), {"ws1": info([3]), "ws2": info([300]), "ws4": info([200])}, FIRST)
    korvel_report.write(str(tmp_path), {"ws1": GONE, "ws2": BROKEN, "ws3": GONE}, FIRST + datetime.timedelta(days=1))
    written = korvel_report.write(str(tmp_path), {"ws1": GONE, "ws2": BROKEN, "ws3": GONE, "ws5": aged(info([100]), 7),
                                                  "ws0": aged(info([20]), 7)}, week_later)
    rows = {r["workstation"]: r for r in records(tmp_path, "fleet.csv")}
    assert list(rows) == ["ws1", "ws2", "ws3", "ws0", "ws5"]
    assert rows["ws1"]["state"] == "unreachable"
    assert rows["ws1"]["message"] == (
        "unreachable since 2026-12-14 06:00 UTC; last reached 2026-12-13 06:00 UTC; last known: CRITICAL - expired: 1 key; "
        "ssh: connect to host ws1 port 22: Connection refused")
    assert (rows["ws1"]["next_expiry"], rows["ws1"]["days_left"], rows["ws1"]["keys"]) == (
        (TODAY + datetime.timedelta(days=3)).isoformat(), "-3", "2")
    assert rows["ws1"]["last_reached"] == "2026-12-13T06:00:00Z"
    assert rows["ws1"]["changes"] == "key 1 expired"  # in the week since the second run
    assert rows["ws2"]["message"].startswith("failed since 2026-12-14 06:00 UTC; last reached 2026-12-13 06:00 UTC; ")
    assert (rows["ws3"]["message"], rows["ws3"]["keys"], rows["ws3"]["last_reached"]) == (
        "ssh: connect to host ws1 port 22: Connection refused", "", "")
    keys = records(tmp_path, "keys.csv")
    assert {(r["workstation"], r["days_left"], r["last_reached"]) for r in keys} == {
        ("ws1", "-3", "2026-12-13T06:00:00Z"), ("ws2", "294", "2026-12-13T06:00:00Z"),
        ("ws5", "94", "2026-12-20T06:00:00Z"), ("ws0", "14", "2026-12-20T06:00:00Z")}
    assert (written["summary"]["expired"], written["summary"]["unreachable"]) == (1, 3)
    with open(os.path.join(tmp_path, "state.json"), encoding="utf-8") as state:
        remembered = json.load(state)["workstations"]
    assert sorted(remembered) == ["ws0", "ws1", "ws2", "ws3", "ws4", "ws5"]
    assert remembered["ws4"]["last_reached"] == "2026-12-13T06:00:00Z"
    assert "stdout_lines" not in json.dumps(remembered)
    # fleet.json says the same rows, as the shipped schema allows.
    with open(os.path.join(SOURCE, "docs", "korvel-fleet.schema.json"),
              encoding="utf-8") as source:
        schema = json.load(source)
    with open(os.path.join(tmp_path, "fleet.json"), encoding="utf-8") as written:
        fleet = json.load(written)
    jsonschema.Draft202012Validator(schema).validate(fleet)
    assert [(w["name"], w["state"], w["category"], w["verdict"], w["days_left"]) for w in fleet["workstations"]] == [
        ("ws1", "unreachable", "unreachable", "CRITICAL", -3), ("ws2", "failed", "failed", "OK", 294),
        ("ws3", "unreachable", "unreachable", None, None), ("ws0", "WARNING", "expiring", "WARNING", 14),
        ("ws5", "OK", "ok", "OK", 94)]
    assert fleet["workstations"][0]["changes"] == ["key 1 expired"]
    parsed = Cells()
    parsed.feed(open(os.path.join(tmp_path, "fleet.html"), encoding="utf-8").read())
    texts = [text for _, text in parsed.cells]
    ws1 = texts[texts.index("ws1"):][:10]
    assert ws1[1].startswith("unreachable since 2026-12-14 06:00 UTC; last reached 2026-12-13 06:00 UTC")
    assert ws1[4] == "1 module, 2 keys (Valdro: R)"


# A value from a workstation in the words of a change or of a last known row stays text.
def test_remembered_words_are_escaped(tmp_path):
    hostile = '"><b>x</b>'
    before = two_files(200, 0)
    before["exported_key_dates"][1]["file"] = hostile
    two_runs(tmp_path, {"ws1": before}, {"ws1": dict(GONE, msg=hostile)})
    parsed = Cells()
    parsed.feed(open(os.path.join(tmp_path, "fleet.html"), encoding="utf-8").read())
    assert "b" not in parsed.tags
    assert ("2", "went silent; key 2 of %s expired" % hostile) in parsed.cells


# history/ keeps the last keep_runs runs, each named by its time (a second within the same
# minute numbered); the page links the previous run's page, the copy in the history too; a
# folder the report did not name is left alone.
@pytest.mark.parametrize("keep_runs, kept", [(1, []), (2, ["2026-12-14T0600Z"]),
                                             (3, ["2026-12-13T0600Z", "2026-12-14T0600Z"]),
                                             (4, ["2026-12-13T0600Z", "2026-12-14T0600Z"])])
def test_the_history_keeps_the_last_runs(tmp_path, keep_runs, kept):
    os.makedirs(os.path.join(tmp_path, "history", "notes"))
    results = {"ws1": info([200])}
    for moment in (FIRST, NEXT_DAY):
        korvel_report.write(str(tmp_path), results, moment, keep_runs=keep_runs)
    last = korvel_report.write(str(tmp_path), results, NEXT_DAY + datetime.timedelta(seconds=30), keep_runs=keep_runs)
    assert last["history"] == os.path.join(str(tmp_path), "history", "2026-12-14T0600Z-2")
    assert sorted(os.listdir(os.path.join(tmp_path, "history"))) == sorted(kept + ["2026-12-14T0600Z-2", "notes"])
    assert sorted(os.listdir(last["history"])) == ["changes.csv", "fleet.csv", "fleet.html", "fleet.json", "keys.csv"]
    for page, link in ((os.path.join(tmp_path, "fleet.html"), "history/2026-12-14T0600Z/fleet.html"),
                       (os.path.join(last["history"], "fleet.html"), "../2026-12-14T0600Z/fleet.html")):
        with open(page, encoding="utf-8") as shown:
            found = re.findall(r'<p class="runs" id="runs">(.*?)</p>', shown.read())
        if kept:
            assert found == ['<a href="%s" rel="prev">The previous run, 2026-12-14 06:00 UTC</a>' % link]
            assert os.path.exists(os.path.join(os.path.dirname(page), link))
        else:
            assert found == ["No previous run is kept."]


# A state as the report writes it but for a value of a result nested to 65 levels in all.
DEEP_STATE = (b'{"format": 1, "gathered": null, "runs": [], "workstations": {"ws1": {"last_reached": '
              b'"2026-12-13T06:00:00Z", "result": {"x": ' + b"[" * 61 + b"]" * 61 + b"}}}}")


# A state file that cannot be read is kept beside, never lost, and the run goes on as a first.
@pytest.mark.parametrize("content", [b"{not json", b'{"format": 99, "runs": [], "workstations": {}}', b"\xff\xfe",
                                     DEEP_STATE, b'{"a":' * 200000 + b"1" + b"}" * 200000],
                         ids=["not JSON", "format 99", "not UTF-8", "nested 65 deep", "nested 200,000 deep"])
def test_a_state_that_cannot_be_read_is_set_aside(tmp_path, content):
    (tmp_path / "state.json").write_bytes(content)
    written = korvel_report.write(str(tmp_path), {"ws1": info([200])}, NEXT_DAY)
    aside = tmp_path / "state.json.unreadable-20261214T060000Z"
    assert aside.read_bytes() == content
    assert written["warnings"] == ["%s; kept as %s, and this run remembers nothing before it." % (
        written["warnings"][0].split(";")[0], aside)]
    assert written["summary"]["changed"] == 0
    assert json.loads((tmp_path / "state.json").read_text())["runs"] == ["2026-12-14T0600Z"]


# The state the report writes, and the deepest result it keeps, nest well within the bound a
# state is refused past before it is parsed.
def test_a_state_as_written_nests_within_the_bound(tmp_path):
    korvel_report.write(str(tmp_path), {"ws1": info([200, 3, 40]), "ws2": GONE}, FIRST)
    state = (tmp_path / "state.json").read_text()
    assert 5 < values.nesting(state) <= values.DEEPEST // 4
    assert memory.read_state(str(tmp_path))["workstations"]["ws1"]["result"]["applications"]


# In check mode the report is worked out against the state as it is, and nothing is written or
# moved: not the files, not the state, not a state that cannot be read.
def test_check_mode_reads_the_state_and_writes_nothing(tmp_path):
    korvel_report.write(str(tmp_path), {"ws1": info([200])}, FIRST)
    files = sorted(os.listdir(tmp_path))
    state = (tmp_path / "state.json").read_bytes()
    rows, _, warnings = korvel_report.report(str(tmp_path), {"ws1": GONE}, NEXT_DAY, check_mode=True)
    assert ([row.changes for row in rows], warnings) == ([["went silent"]], [])
    assert (sorted(os.listdir(tmp_path)), (tmp_path / "state.json").read_bytes()) == (files, state)
    (tmp_path / "state.json").write_bytes(b"{not json")
    rows, _, warnings = korvel_report.report(str(tmp_path), {"ws1": GONE}, NEXT_DAY, check_mode=True)
    assert warnings[0].endswith("; it would be set aside, and the run would remember nothing before it.")
    assert (sorted(os.listdir(tmp_path)), (tmp_path / "state.json").read_bytes()) == (files, b"{not json")


# A state file that is not as the report writes it, down to each value the report reads of it,
# is set aside with a warning and the run goes on as the first: one bad state never fails every
# later run.
WHEN = "2026-12-13T06:00:00Z"


@pytest.mark.parametrize("state", [
    dict(format=1, gathered=None, runs=[1], workstations={}),
    dict(format=1, gathered=None, runs=[None], workstations={}),
    dict(format=1, gathered=None, runs=["../keep-me"], workstations={}),
    dict(format=1, gathered=None, runs={}, workstations={}),
    dict(format=1, gathered=5, runs=[], workstations={}),
    dict(format=1, gathered="yesterday", runs=[], workstations={}),
    dict(format=1, gathered=None, runs=[], workstations=[]),
    dict(format=1, gathered=None, runs=[], workstations={"ws1": "an entry"}),
    dict(format=1, gathered=None, runs=[], workstations={"ws1": None}),
    dict(format=1, gathered=None, runs=[], workstations={"ws1": dict(result=[1], last_reached=WHEN)}),
    dict(format=1, gathered=None, runs=[], workstations={"ws1": dict(result="x", last_reached=WHEN)}),
    dict(format=1, gathered=None, runs=[], workstations={"ws1": dict(result={}, last_reached=5)}),
    dict(format=1, gathered=None, runs=[], workstations={"ws1": dict(result={}, last_reached=None)}),
    dict(format=1, gathered=None, runs=[], workstations={"ws1": dict(result={}, last_reached="yesterday")}),
    dict(format=1, gathered=None, runs=[], workstations={"ws1": dict(result={}, last_reached=WHEN,
                                                                     unreachable_since=[])}),
])
def test_a_state_of_other_types_is_set_aside(tmp_path, state):
    (tmp_path / "state.json").write_text(json.dumps(state))
    written = korvel_report.write(str(tmp_path), {"ws1": info([200])}, NEXT_DAY)
    assert len(written["warnings"]) == 1 and "; kept as " in written["warnings"][0]
    assert json.loads((tmp_path / "state.json.unreadable-20261214T060000Z").read_text()) == state
    assert korvel_report.write(str(tmp_path), {"ws1": GONE}, NEXT_DAY + datetime.timedelta(days=1))["warnings"] == []


# Two states set aside within one second are both kept, and the run after a set-aside takes a
# history folder of its own, not the one a run before it wrote.
def test_what_was_kept_is_never_written_over(tmp_path):
    korvel_report.write(str(tmp_path), {"ws1": info([200])}, NEXT_DAY)
    for content in (b"{one", b"{two"):
        (tmp_path / "state.json").write_bytes(content)
        korvel_report.write(str(tmp_path), {"ws1": info([200])}, NEXT_DAY)
    asides = sorted(name for name in os.listdir(tmp_path) if name.startswith("state.json.unreadable-"))
    assert [(tmp_path / name).read_bytes() for name in asides] == [b"{one", b"{two"]
    assert sorted(os.listdir(tmp_path / "history")) == ["2026-12-14T0600Z", "2026-12-14T0600Z-2", "2026-12-14T0600Z-3"]


# A history/ that is a link, or a run's folder in it that is one: nothing is written or removed
# through it. A run cut off before its state was written leaves a folder that a later run prunes.
def test_pruning_never_follows_a_link_and_takes_what_a_cut_off_run_left(tmp_path):
    elsewhere = tmp_path / "elsewhere"
    (elsewhere / "2026-12-01T0600Z").mkdir(parents=True)
    (elsewhere / "2026-12-01T0600Z" / "keep-me").write_text("x")
    linked = tmp_path / "linked"
    linked.mkdir()
    os.symlink(elsewhere, linked / "history")
    written = korvel_report.write(str(linked), {"ws1": info([200])}, FIRST, keep_runs=1)
    assert (written["history"], os.listdir(elsewhere)) == (None, ["2026-12-01T0600Z"])
    assert "is a link or not a folder" in written["warnings"][0] and (linked / "fleet.html").exists()

    report = tmp_path / "report"
    korvel_report.write(str(report), {"ws1": info([200])}, FIRST, keep_runs=2)
    os.symlink(elsewhere / "2026-12-01T0600Z", report / "history" / "2026-12-01T0600Z")
    os.makedirs(report / "history" / "2026-12-13T0700Z")  # cut off before its state was written
    for days in (1, 2, 3):
        korvel_report.write(str(report), {"ws1": info([200])}, FIRST + datetime.timedelta(days=days), keep_runs=2)
    assert sorted(os.listdir(report / "history")) == ["2026-12-01T0600Z", "2026-12-15T0600Z", "2026-12-16T0600Z"]
    assert (elsewhere / "2026-12-01T0600Z" / "keep-me").read_text() == "x"


def _write_one(folder, name, now, done):
    korvel_report.write(folder, {name: info([200])}, now)
    done.put(name)


# Two reports into one folder at once, 20 times: the second waits for the first, so both
# workstations are remembered and each run has a history folder of its own.
def test_two_reports_at_once_lose_nothing(tmp_path):
    import multiprocessing

    context = multiprocessing.get_context("fork")
    for trial in range(20):
        folder = str(tmp_path / str(trial))
        os.makedirs(folder)
        done = context.Queue()
        plays = [context.Process(target=_write_one, args=(folder, name, FIRST, done)) for name in ("wsA", "wsB")]
        for play in plays:
            play.start()
        for play in plays:
            play.join(30)
        assert sorted(done.get(timeout=5) for _ in plays) == ["wsA", "wsB"]
        with open(os.path.join(folder, "state.json"), encoding="utf-8") as state:
            kept = json.load(state)
        assert (sorted(kept["workstations"]), len(kept["runs"])) == (["wsA", "wsB"], 2), trial
        assert sorted(os.listdir(os.path.join(folder, "history"))) == ["2026-12-13T0600Z", "2026-12-13T0600Z-2"]


# A value of another type in one workstation's result is not known for it, and its row says so;
# the other workstations, and the run, go on. Every text cell of every file stays text.
def _set(path, value):
    def change(result):
        target = result
        for step in path[:-1]:
            target = target[step]
        target[path[-1]] = value
    return change


FORMULA = '=HYPERLINK("http://x")'


@pytest.mark.parametrize("field, change", [
    ("key_store_read", _set(["key_store_read"], "yes")),
    ("applications", _set(["applications"], "x")),
    ("key_count", _set(["applications", 0, "modules", 0, "key_count"], "2")),
    ("undated_keys", _set(["undated_keys"], "=3+3")),
    ("customer", _set(["customer"], ["x"])),
    ("customer details", _set(["customer", "email"], 5)),
    ("import_counts", _set(["import_counts"], "2 of 2")),
    ("import counts", _set(["import_counts", "imported"], "2")),
    ("import_modified", _set(["import_modified"], 5)),
    ("exported_key_dates", _set(["exported_key_dates"], {"a": 1})),
    ("key_number", _set(["exported_key_dates", 0, "key_number"], FORMULA)),
    ("days_left", _set(["exported_key_dates", 0, "days_left"], "3")),
    ("stored", _set(["exported_key_dates", 0, "stored"], "yes")),
    ("file", _set(["exported_key_dates", 0, "file"], ["a"])),
    ("expiration_date", _set(["exported_key_dates", 0, "expiration_date"], 5)),
    ("findings", _set(["findings"], "x")),
    ("findings' words", _set(["findings", 0, "words"], 5)),
    ("state", _set(["state"], 5)),
])
def test_an_odd_result_is_unknown_for_its_workstation_alone(tmp_path, field, change):
    odd = info([10, 100])
    change(odd)
    korvel_report.write(str(tmp_path), {"ws1": info([10, 100]), "ws2": info([20])}, FIRST)
    korvel_report.write(str(tmp_path), {"ws1": odd, "ws2": info([20])}, FIRST + datetime.timedelta(hours=1))
    # The odd result remembered, a day later: read as any result is.
    korvel_report.write(str(tmp_path), {"ws1": GONE, "ws2": info([20])}, NEXT_DAY)
    for name in ("fleet.csv", "keys.csv", "changes.csv"):
        for record in records(tmp_path, name):
            assert not any(str(cell).startswith(("=", "+", "@")) for cell in record.values()), (name, record)
    rows = {r["workstation"]: r for r in records(tmp_path / "history" / "2026-12-13T0700Z", "fleet.csv")}
    assert "values of another type, read as not known: " in rows["ws1"]["message"]
    assert field in rows["ws1"]["message"].split("read as not known: ")[1].split(", ")
    assert "another type" not in rows["ws2"]["message"]


# A result with neither flag and nothing read is a failure, not silence.
def test_a_result_with_no_reading_failed(tmp_path):
    two_runs(tmp_path, {"ws1": info([200])}, {"ws1": {"msg": "no reading"}})
    assert [r["what"] for r in records(tmp_path, "changes.csv")] == ["failed"]


# Run names in the state that point elsewhere (a parent, an absolute path) remove nothing: the
# state is set aside, and only history/'s own run folders are ever pruned.
@pytest.mark.parametrize("named", ["../keep-me", "/keep-me", "2026-12-01T0600Z/../../keep-me"])
def test_pruning_removes_nothing_the_state_names_outside_history(tmp_path, named):
    outside = tmp_path / "keep-me"
    outside.mkdir()
    (outside / "file").write_text("x")
    report = tmp_path / "report"
    korvel_report.write(str(report), {"ws1": info([200])}, FIRST, keep_runs=1)
    state = json.loads((report / "state.json").read_text())
    state["runs"] = [named.replace("/keep-me", str(outside)) if named.startswith("/") else named] + state["runs"]
    (report / "state.json").write_text(json.dumps(state))
    korvel_report.write(str(report), {"ws1": info([200])}, NEXT_DAY, keep_runs=1)
    assert (outside / "file").read_text() == "x"


# A run that fails while it writes its files leaves the state as it was: the next run still
# compares against the run before, and says what changed since.
def test_a_run_cut_off_while_writing_leaves_the_state(tmp_path, monkeypatch):
    korvel_report.write(str(tmp_path), {"ws1": info([200], modules=modules(3))}, FIRST)
    state = (tmp_path / "state.json").read_bytes()
    real = korvel_report.memory.write_file

    def failing(folder, name, content, group=None):
        if name == "keys.csv":
            raise OSError(28, "No space left on device")
        real(folder, name, content, group)

    monkeypatch.setattr(korvel_report.memory, "write_file", failing)
    with pytest.raises(OSError):
        korvel_report.write(str(tmp_path), {"ws1": info([200], modules=modules(2))}, NEXT_DAY)
    assert (tmp_path / "state.json").read_bytes() == state
    monkeypatch.setattr(korvel_report.memory, "write_file", real)
    korvel_report.write(str(tmp_path), {"ws1": info([200], modules=modules(2))}, NEXT_DAY + datetime.timedelta(hours=1))
    assert [r["what"] for r in records(tmp_path, "changes.csv")] == ["1 key deleted"]


# A state whose remembered result holds a lone surrogate (a byte that is no UTF-8, as JSON says
# it): read as U+FFFD, the run goes on and remembers it so.
def test_a_lone_surrogate_in_the_state_is_text(tmp_path):
    korvel_report.write(str(tmp_path), {"ws1": info([200])}, FIRST)
    path = os.path.join(str(tmp_path), "state.json")
    with open(path, encoding="utf-8") as kept:
        text = kept.read()
    assert '"company_name":"A"' in text
    with open(path, "w", encoding="utf-8") as kept:
        kept.write(text.replace('"company_name":"A"', '"company_name":"A\\udcff"'))
    written = korvel_report.write(str(tmp_path), {"ws1": GONE}, NEXT_DAY)
    assert written["warnings"] == []
    with open(path, encoding="utf-8") as kept:
        assert '"company_name":"A\ufffd"' in kept.read()


# The action in a real play with --check, on a folder whose state.json cannot be read: nothing
# is set aside, written or removed there, byte for byte.
def test_a_check_mode_play_leaves_a_folder_with_an_unreadable_state_as_it_was(tmp_path):
    import shutil
    import subprocess

    playbook = shutil.which("ansible-playbook") or "/usr/bin/ansible-playbook"
    if not os.path.exists(playbook):
        pytest.skip("needs ansible-playbook")
    collections = tmp_path / "collections"
    (collections / "ansible_collections" / "tarn").mkdir(parents=True)
    os.symlink(os.path.realpath(os.path.join(SOURCE, "ansible")),
               collections / "ansible_collections" / "tarn" / "korvel")
    folder = tmp_path / "report"
    korvel_report.write(str(folder), {"ws1": info([200])}, FIRST)
    with open(folder / "state.json", "w", encoding="utf-8") as state:
        state.write("{not json")

    def snapshot():
        return {os.path.relpath(os.path.join(where, name), str(folder)):
                open(os.path.join(where, name), "rb").read()
                for where, _, names in os.walk(str(folder)) for name in names}

    before = snapshot()
    play = tmp_path / "report.yml"
    play.write_text(
        "- hosts: localhost\n  gather_facts: false\n  tasks:\n"
        "    - tarn.korvel.korvel_report:\n        dest: %s\n        workstations: {ws1: %s}\n"
        % (folder, json.dumps(info([200]))), encoding="utf-8")
    played = subprocess.run(
        [playbook, "-i", "localhost,", "-c", "local", "--check", str(play)], capture_output=True, text=True,
        env=dict(os.environ, ANSIBLE_COLLECTIONS_PATH=str(collections), HOME=str(tmp_path),
                 ANSIBLE_LOCAL_TEMP=str(tmp_path / "tmp"), ANSIBLE_NOCOLOR="1"))
    assert played.returncode == 0, played.stdout + played.stderr
    assert "it would be set aside" in played.stdout + played.stderr
    assert snapshot() == before


# A folder of history/ whose name is a run's but for a line end at its end is no run of the
# report's: left alone, and the state is written.
def test_a_history_name_with_a_line_end_is_no_run(tmp_path):
    odd = tmp_path / "history" / "2026-01-01T0000Z\n"
    odd.mkdir(parents=True)
    korvel_report.write(str(tmp_path), {"ws1": info([100])}, FIRST, keep_runs=1)
    korvel_report.write(str(tmp_path), {"ws1": info([100])}, FIRST + datetime.timedelta(days=1), keep_runs=1)
    with open(tmp_path / "state.json", encoding="utf-8") as state:
        assert json.load(state)["runs"] == ["2026-12-14T0600Z"]
    assert odd.is_dir()


# What is not a regular file where the state or the lock belongs is said, never waited on or
# crashed over: a state that is a folder or a named pipe is set aside and the run goes on; a lock
# that is one ends the run with words.
@pytest.mark.parametrize("make", [os.mkdir, os.mkfifo], ids=["folder", "named pipe"])
def test_a_state_that_is_no_regular_file_is_set_aside(tmp_path, make):
    make(str(tmp_path / "state.json"))
    written = korvel_report.write(str(tmp_path), {"ws1": info([100])}, FIRST)
    assert "is not a regular file" in written["warnings"][0]
    aside = [name for name in os.listdir(tmp_path) if name.startswith("state.json.unreadable-")]
    assert len(aside) == 1 and not os.path.isfile(tmp_path / aside[0])
    assert json.loads((tmp_path / "state.json").read_text())["workstations"]["ws1"]["last_reached"]


@pytest.mark.parametrize("make", [os.mkdir, os.mkfifo], ids=["folder", "named pipe"])
def test_a_lock_that_is_no_regular_file_is_said(tmp_path, make):
    make(str(tmp_path / ".korvel-report.lock"))
    with pytest.raises(korvel_report.memory.Busy, match="report's lock"):
        korvel_report.write(str(tmp_path), {"ws1": info([100])}, FIRST)
    assert not (tmp_path / "fleet.html").exists()


# A run killed midway leaves its new files; the next run removes them, and nothing else.
def test_the_new_files_of_a_killed_run_are_removed_by_the_next(tmp_path):
    korvel_report.write(str(tmp_path), {"ws1": info([100])}, FIRST)
    left = [".fleet.json.vzgqlb5r", ".state.json.w51jgqe3", ".fleet.html.a_b_c_d_"]
    kept = [".fleet.json.toolongname", ".other.csv.abcdefgh", "fleet.json.abcdefgh"]
    for name in left + kept:
        (tmp_path / name).write_text("x")
    korvel_report.write(str(tmp_path), {"ws1": info([100])}, NEXT_DAY)
    assert sorted(name for name in os.listdir(tmp_path) if name in left + kept) == sorted(kept)


# The report's folder and files hold every workstation's customer details: its owner's and the
# group's alone.
def test_the_report_is_its_owners_and_its_groups_alone(tmp_path):
    folder = tmp_path / "report"
    korvel_report.write(str(folder), {"ws1": info([100])}, FIRST, group=os.getgid())
    assert stat.S_IMODE(os.stat(folder).st_mode) == 0o750
    assert {stat.S_IMODE(os.stat(folder / name).st_mode) for name in korvel_report.FILES + ("state.json",)} == {0o640}
    run = folder / "history" / os.listdir(folder / "history")[0]
    assert stat.S_IMODE(os.stat(run).st_mode) == 0o750
    assert {stat.S_IMODE(os.stat(run / name).st_mode) for name in korvel_report.FILES} == {0o640}
