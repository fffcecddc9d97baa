# The collection's shared code, without Ansible: reading what the console prints, from the
# console's own output, and the deletion loop's decisions against a console that answers as told.
#   python3 -m pytest tests/fleet
import os
import sys

import pytest

sys.path.insert(
    0, os.path.join(os.path.dirname(__file__), "..", "..", "ansible", "plugins", "module_utils")
)

import korvel  # noqa: E402

SEPARATOR = b"-" * 28 + b"\n"


def block(application, module, keys, application_name=None, module_name=None):
    text = b""
    if application_name is not None:
        text += b"Application Name:" + application_name + b"\n"
    text += b"Application ID:%d\n" % application
    if module_name is not None:
        text += b"module:" + module_name + b"\n"
    return text + b"module ID:%d\nkeys:%d\n" % (module, keys) + SEPARATOR


@pytest.mark.parametrize(
    "shown, stored",
    [
        (b"Valdro Studio", "Valdro Studio"),
        (b"", ""),
        (b"Trial\\x0aApplication ID:71", "Trial\nApplication ID:71"),
        (b"C:\\\\keys", "C:\\keys"),
        (b"\\\\x0a", "\\x0a"),
        (b"N\xc3\xb8rd", "Nørd"),
        (b"a\\xe2\\x80\\xaeb", "a\u202eb"),
        (b"\\xff", "\ufffd"),
        (b"\\x1b[2J", "\x1b[2J"),
    ],
)
def test_names_are_read_back_to_what_is_stored(shown, stored):
    assert korvel.unescape_name(shown) == stored


@pytest.mark.parametrize("shown", [b"\\", b"\\x0", b"\\xzz", b"\\q"])
def test_a_broken_escape_is_no_name(shown):
    with pytest.raises(korvel.ParseError):
        korvel.unescape_name(shown)


def test_overview_in_store_order_with_names_only_when_stored():
    out = (
        block(71, 10, 1, b"Valdro Studio", b"Designer")
        + block(71, 11, 2, b"Valdro Studio", b"Render\\x0aer")
        + block(0, 2, 0, None, b"Zero")
        + block(255, 255, 17)
    )
    assert korvel.parse_overview(out) == [
        {
            "id": 71,
            "name": "Valdro Studio",
            "modules": [
                {"id": 10, "name": "Designer", "keys": 1},
                {"id": 11, "name": "Render\ner", "keys": 2},
            ],
        },
        {"id": 0, "name": None, "modules": [{"id": 2, "name": "Zero", "keys": 0}]},
        {"id": 255, "name": None, "modules": [{"id": 255, "name": None, "keys": 17}]},
    ]
    assert korvel.parse_overview(b"") == []


@pytest.mark.parametrize(
    "out",
    [
        b"Application ID:71\nmodule ID:10\n",  # no end of block
        b"Application ID:71\nkeys:1\n" + SEPARATOR,  # no module number
        b"Application ID:x\nmodule ID:1\nkeys:1\n" + SEPARATOR,
        b"Application ID:-1\nmodule ID:1\nkeys:1\n" + SEPARATOR,
        b"Something else\n",
    ],
)
def test_overview_that_is_not_the_documented_one_fails(out):
    with pytest.raises(korvel.ParseError):
        korvel.parse_overview(out)


def test_customer_details_as_c_shows_them():
    out = (
        b"company_name=Nord & Co 'AB'\nlast name=Lindqvist\nfirst name(<empty>)\n"
        b"email=asa@nord.example\nphone=+46 8 555\n"
    )
    assert korvel.parse_customer(out) == {
        "company_name": "Nord & Co 'AB'",
        "last_name": "Lindqvist",
        "first_name": "",
        "email": "asa@nord.example",
        "phone": "+46 8 555",
    }
    # A value whose closing tag is missing runs over its line, line end and all.
    assert korvel.parse_customer(
        b"company_name=Acme\n\nlast name(<empty>)\nfirst name(<empty>)\nemail(<empty>)\n"
        b"phone=1\n"
    )["company_name"] == "Acme\n"
    with pytest.raises(korvel.ParseError):
        korvel.parse_customer(b"company_name=Acme\n")


def test_report_and_exported_keys():
    assert korvel.parse_report(b"2 out of 3 keys imported.\n") == "2 out of 3 keys imported."
    assert korvel.parse_report(b"") is None
    out = (
        b"key number:1\nApplication Name:Valdro Studio\nApplication ID:71\nmodule:Designer\n"
        b"module ID:10\nstart date:2026-01-15\ncomputer name:WS-ATELIER-04\n"
        b"expiration date:2027-01-15\nkey ID:7F3A-22C1-9B0E-5D44\n" + SEPARATOR + b"key number:2\n"
    )
    assert korvel.parse_exported_keys(out) == [
        {
            "key_number": "1",
            "application_name": "Valdro Studio",
            "application_id": "71",
            "module": "Designer",
            "module_id": "10",
            "start_date": "2026-01-15",
            "computer_name": "WS-ATELIER-04",
            "expiration_date": "2027-01-15",
            "key_id": "7F3A-22C1-9B0E-5D44",
        },
        {"key_number": "2"},
    ]
    assert korvel.parse_exported_keys(b"") == []  # a file that cannot be opened lists nothing


@pytest.mark.parametrize(
    "value, why",
    [
        ("Nord & Co 'AB'", None),
        ("Åsa", None),
        (" ", None),
        ("", "is empty"),
        ("a\nb", "holds a line end"),
        ("a\r", "holds a line end"),
        ("a\0b", "holds a NUL byte"),
    ],
)
def test_answers_the_console_cannot_take(value, why):
    assert korvel.unusable_answer(value) == why


def test_a_missing_console_fails_with_its_path():
    with pytest.raises(korvel.ConsoleError) as failure:
        korvel.Console(module=None, path="/nonexistent/KorvelDisplayData").run(["-k"])
    assert "not installed at /nonexistent/KorvelDisplayData" in failure.value.msg


class FakeConsole:
    """A console whose module 71/11 holds `keys`; each -d run ends as the next of `runs` says:
    (exit status, keys it deletes, what it prints)."""

    def __init__(self, keys, runs):
        self.keys = keys
        self.runs = list(runs)
        self.deletions = 0

    def overview(self):
        return True, [{"id": 71, "name": None, "modules": [{"id": 11, "name": None, "keys": self.keys}]}]

    def run(self, args):
        assert args == ["-d", "71", "11"]
        self.deletions += 1
        rc, gone, out = self.runs.pop(0) if self.runs else (0, 0, b"")
        self.keys -= gone
        return rc, out, b""


def test_deletion_runs_until_no_key_is_left():
    console = FakeConsole(20, [(0, 16, b"Only 16 of the module's 20 keys were taken; ...\n"), (0, 4, b"")])
    result = korvel.delete_module_keys(console, 71, 11, check_mode=False)
    assert (result["changed"], result["deleted"], result["left"], result["runs"]) == (True, 20, 0, 2)
    assert result["diff"] == {"before": "keys: 20\n", "after": "keys: 0\n"}


def test_nothing_to_delete_and_check_mode_run_nothing():
    for keys, check_mode, changed, deleted in [(0, False, False, 0), (0, True, False, 0), (5, True, True, 5)]:
        console = FakeConsole(keys, [])
        result = korvel.delete_module_keys(console, 71, 11, check_mode)
        assert (result["changed"], result["deleted"], result["runs"]) == (changed, deleted, 0)
        assert console.deletions == 0


@pytest.mark.parametrize(
    "keys, runs, deleted, left, rc",
    [
        # The second key refused: the run fails, 15 of 16 went.
        (16, [(3, 15, b"Error, can not delete key 2 of 16, the manager console ended with exit code 1.\n")], 15, 1, 3),
        # A run that says it succeeded yet deletes nothing ends the loop.
        (5, [(0, 0, b"")], 0, 5, 0),
        # Interrupted after the first key.
        (3, [(143, 1, b"Interrupted after key 1 of 3; -k shows the keys that are left.\n")], 1, 2, 143),
        # The console found no key, yet -k shows some.
        (2, [(1, 0, b"No key of module 11 of application 71 is stored; ...\n")], 0, 2, 1),
        # An exit status the console does not give.
        (2, [(42, 2, b"")], 2, 0, 42),
    ],
)
def test_a_run_that_fails_or_deletes_nothing_ends_the_task(keys, runs, deleted, left, rc):
    console = FakeConsole(keys, runs)
    with pytest.raises(korvel.ConsoleError) as failure:
        korvel.delete_module_keys(console, 71, 11, check_mode=False)
    result = failure.value.result
    assert (result["deleted"], result["left"], result["rc"], result["runs"]) == (deleted, left, rc, 1)
    assert result["changed"] == (deleted > 0)
    assert "%d keys deleted" % deleted in failure.value.msg
    assert result["stdout_lines"] == korvel.lines(runs[0][2])


def test_the_loop_is_bounded():
    # 17 keys: at most ceil(17 / 16) + 1 = 3 runs, each deleting one key.
    console = FakeConsole(17, [(0, 1, b"")] * 10)
    with pytest.raises(korvel.ConsoleError) as failure:
        korvel.delete_module_keys(console, 71, 11, check_mode=False)
    assert console.deletions == 3
    assert failure.value.result["deleted"] == 3
    assert failure.value.result["left"] == 14


def test_keys_another_hand_deleted_are_not_counted():
    # -d found no key (exit status 1): the keys -k no longer shows went by another hand.
    console = FakeConsole(2, [(1, 2, b"No key of module 11 of application 71 is stored; ...\n")])
    result = korvel.delete_module_keys(console, 71, 11, check_mode=False)
    assert (result["changed"], result["deleted"], result["left"], result["runs"]) == (False, 0, 0, 1)
