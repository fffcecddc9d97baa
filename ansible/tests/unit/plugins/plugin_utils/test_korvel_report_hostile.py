# A result from outside, hostile in any value, never stops the report nor changes another
# workstation's row: every member of a result's real shape, each given a value of every JSON type
# (and a lone surrogate, and markup), read through a pulled file, as the state remembers it, and
# a day later; then the same by Hypothesis, generating whole results. The property each time:
# the report is written, the other workstation's row is as without the odd one, the state reads
# back, and no file holds markup or a formula from a workstation.
#   python3 -m pytest ansible/tests/unit
import copy
import csv
import datetime
import io
import json
import os

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st
from test_korvel_report import info

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_memory as memory
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_values as values

NOW = datetime.datetime(2026, 12, 13, 6, 0, tzinfo=datetime.timezone.utc)
ODD = [{"x": 1}, [1], "yes", 7, -1, 1.5, True, False, None, "Ateli\udcffr", "<b>x</b>", "=1+1"]


def members(result):
    """Every path of `result`'s values: (member,), (member, index, key) of its lists' dicts, ..."""
    paths = []

    def walk(value, path):
        if isinstance(value, dict):
            for key, inner in value.items():
                paths.append(path + (key,))
                walk(inner, path + (key,))
        elif isinstance(value, list) and value:
            walk(value[0], path + (0,))

    walk(result, ())
    return paths


def with_value(result, path, value):
    changed = copy.deepcopy(result)
    at = changed
    for step in path[:-1]:
        at = at[step]
    at[path[-1]] = value
    return changed


def sample():
    result = info([3, 40], undated=1)
    result["gathered"] = "2026-12-13T05:00:00Z"
    return result


def written(folder):
    files = {}
    for name in korvel_report.FILES:
        with open(os.path.join(folder, name), encoding="utf-8") as text:
            files[name] = text.read()
    return files


def other_row(files):
    rows = [row for row in csv.DictReader(io.StringIO(files["fleet.csv"])) if row["workstation"] == "ws2"]
    return {name: value for name, value in rows[0].items() if name != "changes"}


def report_three_ways(folder, odd):
    """The report of `odd` beside ws2: reached, remembered a day later, and pulled (gathered a day
    before); the files of the last run."""
    korvel_report.write(folder, {"ws1": odd, "ws2": sample()}, NOW)
    korvel_report.write(folder, {"ws1": dict(unreachable=True, msg="gone"), "ws2": sample()},
                        NOW + datetime.timedelta(days=1))
    korvel_report.write(folder, {"ws1": odd, "ws2": sample()}, NOW + datetime.timedelta(days=2),
                        gathered_at={"ws1": NOW + datetime.timedelta(days=1)})
    return written(folder)


def holds_nothing_active(files):
    assert "<b>" not in files["fleet.html"]
    for name in ("fleet.csv", "keys.csv", "changes.csv"):
        for record in csv.reader(io.StringIO(files[name])):
            for cell in record:
                assert not cell.startswith(("=", "+", "@")) or cell.lstrip("+-").isdigit(), (name, cell)


@pytest.fixture(scope="module")
def alone(tmp_path_factory):
    return other_row(report_three_ways(str(tmp_path_factory.mktemp("alone")), sample()))


@pytest.mark.parametrize("path", members(sample()), ids=lambda path: ".".join(str(step) for step in path))
def test_every_member_of_every_type_leaves_the_report_whole(tmp_path, alone, path):
    for value in ODD:
        folder = str(tmp_path / str(ODD.index(value)))
        files = report_three_ways(folder, with_value(sample(), path, value))
        assert other_row(files) == alone, value
        holds_nothing_active(files)
        memory.read_state(folder)


JSON = st.recursive(
    st.none() | st.booleans() | st.integers(-10 ** 12, 10 ** 12) | st.floats(allow_nan=False) | st.text(),
    lambda inner: st.lists(inner, max_size=3) | st.dictionaries(st.text(max_size=8), inner, max_size=3),
    max_leaves=8)


# No example database: a run leaves nothing in the checkout.
@settings(max_examples=150, deadline=None, database=None,
          suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(st.data())
def test_a_generated_result_leaves_the_report_whole(tmp_path_factory, data):
    result = sample()
    for path in data.draw(st.lists(st.sampled_from(members(result)), max_size=4)):
        try:
            result = with_value(result, path, data.draw(JSON))
        except (KeyError, IndexError, TypeError):
            pass  # an earlier change took the path away
    folder = str(tmp_path_factory.mktemp("generated"))
    files = report_three_ways(folder, result)
    alone_files = report_three_ways(str(tmp_path_factory.mktemp("alone")), sample())
    assert other_row(files) == other_row(alone_files)
    holds_nothing_active(files)
    memory.read_state(folder)
    json.loads(files["fleet.json"])


ACTING = "\u202e\u2066\x00\x07"


def acting_everywhere():
    """Every text of a result holding the characters that act (a bidirectional override and
    isolate, NUL, BEL), the last import's time cut where an override would stay open."""
    result = sample()
    for path in members(result):
        value = result
        for step in path:
            value = value[step]
        if isinstance(value, str) and path[-1] not in ("state", "what", "gathered"):
            result = with_value(result, path, ACTING + value + ACTING)
    return with_value(result, ("import_modified",), "2026-12-01T09:3\u202e0:12Z")


def test_text_that_acts_is_shown_escaped_and_nothing_raw_reaches_the_files(tmp_path):
    results = {"ws1" + ACTING: acting_everywhere(), "ws2": sample(),
               "ws3": dict(unreachable=True, msg="ssh: " + ACTING)}
    korvel_report.write(str(tmp_path), results, NOW)
    files = written(str(tmp_path))
    for name, text in files.items():
        if name == "fleet.json":
            continue  # JSON writes each as its escape itself
        assert [ch for ch in text if (ord(ch) < 0x20 and ch not in "\r\n") or ch in ACTING] == [], name
    assert "ws1\\u202e\\u2066\\x00\\x07" in files["fleet.html"]
    for record in csv.reader(io.StringIO(files["fleet.csv"])):
        assert not any(cell.startswith(tuple(ACTING)) for cell in record)


# A result over SSH is bounded as a pulled file is: one just over 4 MiB is a failed row saying
# so, one just under is read; the other workstation's row is as without it.
@pytest.mark.parametrize("extra, taken", [(-64, True), (64, False)])
def test_a_result_over_4_mib_is_refused_with_words(tmp_path, alone, extra, taken):
    result = sample()
    padding = values.LARGEST - len(json.dumps(result, ensure_ascii=False).encode("utf-8")) + extra
    result["applications"][0]["name"] = "x" * (padding + len(result["applications"][0]["name"]))
    files = report_three_ways(str(tmp_path), result)
    rows = {row["workstation"]: row for row in csv.DictReader(io.StringIO(files["fleet.csv"]))}
    assert other_row(files) == alone
    assert ("more than the 4 MiB a result may hold" in rows["ws1"]["message"]) is not taken
