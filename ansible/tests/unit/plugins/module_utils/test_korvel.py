# The collection's shared code, without Ansible: reading what the console prints, from the
# console's own output; running it, with its time limit and the host's lock; and the deletion
# loop's decisions against a console that answers as told.
#   python3 -m pytest ansible/tests/unit
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import importlib
import os
import signal
import threading
import time

import pytest

from ansible_collections.tarn.korvel.plugins.module_utils import (
    korvel, korvel_console, korvel_deletion, korvel_details, korvel_lock, korvel_store)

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
                {"id": 10, "name": "Designer", "key_count": 1},
                {"id": 11, "name": "Render\ner", "key_count": 2},
            ],
        },
        {"id": 0, "name": None, "modules": [{"id": 2, "name": "Zero", "key_count": 0}]},
        {"id": 255, "name": None, "modules": [{"id": 255, "name": None, "key_count": 17}]},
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
    assert korvel_details.parse_customer(out) == {
        "company_name": "Nord & Co 'AB'",
        "last_name": "Lindqvist",
        "first_name": "",
        "email": "asa@nord.example",
        "phone": "+46 8 555",
    }
    # A value whose closing tag is missing runs over its line, line end and all.
    assert korvel_details.parse_customer(
        b"company_name=Acme\n\nlast name(<empty>)\nfirst name(<empty>)\nemail(<empty>)\n"
        b"phone=1\n"
    )["company_name"] == "Acme\n"
    # The last detail ran over its line (a phone line without its closing tag): -c ends with an
    # empty line, and the line end stays in the value.
    assert korvel_details.parse_customer(
        b"company name(<empty>)\nlast name(<empty>)\nfirst name(<empty>)\nemail(<empty>)\n"
        b"phone=1\n\n"
    )["phone"] == "1\n"
    with pytest.raises(korvel.ParseError):
        korvel_details.parse_customer(b"company_name=Acme\n")


def test_exported_keys():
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
    # A block that is only a separator is a key with nothing shown; the others keep their places.
    assert korvel.parse_exported_keys(b"key ID:A\n" + SEPARATOR + SEPARATOR + b"key ID:C\n" + SEPARATOR) == [
        {"key_id": "A"},
        {},
        {"key_id": "C"},
    ]


@pytest.mark.parametrize(
    "name, value, why",
    [
        ("company_name", "Nord & Co 'AB'", None),
        ("first_name", "Åsa", None),
        ("phone", " ", None),
        ("email", "", "is empty"),
        ("last_name", "a\nb", "holds a line end"),
        ("last_name", "a\r", "holds a line end"),
        ("last_name", "a\0b", "holds a NUL byte"),
        # The longest each detail's line can hold in -c's first 255 bytes, and one byte more.
        ("company_name", "x" * 224, None),
        ("company_name", "x" * 225, "has 225 bytes, and -c shows at most 224 of it whole"),
        ("company_name", "x" * 222 + "å", None),  # two bytes in UTF-8
        ("company_name", "x" * 223 + "å", "has 225 bytes, and -c shows at most 224 of it whole"),
        ("last_name", "x" * 230, None),
        ("last_name", "x" * 231, "has 231 bytes, and -c shows at most 230 of it whole"),
        ("first_name", "x" * 228, None),
        ("first_name", "x" * 229, "has 229 bytes, and -c shows at most 228 of it whole"),
        ("email", "x" * 238, None),
        ("email", "x" * 239, "has 239 bytes, and -c shows at most 238 of it whole"),
        ("phone", "x" * 238, None),
        ("phone", "x" * 239, "has 239 bytes, and -c shows at most 238 of it whole"),
    ],
)
def test_answers_the_console_cannot_take(name, value, why):
    assert korvel_details.unusable_answer(name, value) == why


@pytest.mark.parametrize("number, refused", [(-1, True), (0, False), (255, False), (256, True)])
def test_deletion_numbers_are_those_k_shows(number, refused):
    why = korvel.number_refused("module", number)
    assert (why is not None) == refused
    if refused:
        assert "would reach module %d." % (number % 256) in why


def test_prompts_of_s_come_back_line_by_line():
    before = {"company_name": "Acme (Nord)", "first_name": "", "last_name": "Doe", "email": "e", "phone": ""}
    out = (
        b"Company name (Acme (Nord)):First name (<empty>):Last name (Doe):Email (e):"
        b"Phone (<empty>):[manager console] stored\n"
    )
    assert korvel_details.split_prompts(out, before) == [
        "Company name (Acme (Nord)):",
        "First name (<empty>):",
        "Last name (Doe):",
        "Email (e):",
        "Phone (<empty>):",
        "[manager console] stored",
    ]
    # Output that does not begin with those prompts stays as it is.
    assert korvel_details.split_prompts(b"Company name (Other):x\n", before) == ["Company name (Other):x"]


@pytest.mark.parametrize(
    "parts, said",
    [
        (("Error, can not delete key 1 of 16.",), "Error, can not delete key 1 of 16."),
        (("A", "; b"), "A; b."),
        (("ends in a stop. ",), "ends in a stop."),
    ],
)
def test_messages_end_in_one_full_stop(parts, said):
    assert korvel.sentence(*parts) == said


def test_a_missing_console_fails_with_its_path():
    with pytest.raises(korvel.ConsoleError) as failure:
        korvel_console.Console(path="/nonexistent/KorvelDisplayData").run(["-k"])
    assert "not installed at /nonexistent/KorvelDisplayData" in failure.value.msg


NO_STORE = "No key store could be read at /opt/tarn/tarn-korvel/etc/korvel-keys/keys.xml."


def store_text(keys):
    """A key store whose module 11 of application 71 holds `keys` (as XML text), after a module
    of another application with the same numbers."""
    softkeys = "".join("<softkey>%s</softkey>" % key for key in keys)
    return ("<TARN_KORVEL_DATA_KEYS><keys><application><id>70</id><module><id>11</id><softkey>OTHER"
            "</softkey></module></application><application><id>71</id><name>V</name><module><id>10</id>"
            "</module><module><id>11</id>%s</module></application></keys></TARN_KORVEL_DATA_KEYS>" % softkeys)


@pytest.fixture(autouse=True)
def key_store(tmp_path, monkeypatch):
    """The console's key store, for the deletion loop's reading of key strings: 40 keys."""
    path = tmp_path / "keys.xml"
    path.write_text(store_text(["KEY-%02d" % n for n in range(1, 41)]))
    monkeypatch.setattr(korvel_store, "KEY_STORE", str(path))
    return path


class FakeConsole:
    """A console whose module 71/11 holds `keys`; each -d run ends as the next of `runs` says:
    (exit status, keys it deletes, what it prints), and optionally whether -k can read the
    store afterwards. An exit status of None is a run that passed its time."""

    def __init__(self, keys, runs, readable=True):
        self.keys = keys
        self.runs = list(runs)
        self.readable = readable
        self.deletions = 0
        self.unread_store_line = NO_STORE

    def overview(self):
        if not self.readable:
            return False, []
        return True, [{"id": 71, "name": None, "modules": [{"id": 11, "name": None, "key_count": self.keys}]}]

    def run(self, args):
        assert args == ["-d", "71", "11"]
        self.deletions += 1
        run = self.runs.pop(0) if self.runs else (0, 0, b"")
        rc, gone, out = run[:3]
        if len(run) > 3:
            self.readable = run[3]
        self.keys -= gone
        if rc is None:
            raise korvel.TimedOut("KorvelDisplayData -d 71 11 did not end within 300 seconds", out, b"")
        return rc, out, b"sudo: said something\n"


def test_deletion_runs_until_no_key_is_left():
    console = FakeConsole(20, [(0, 16, b"Only 16 of the module's 20 keys were taken; ...\n"), (0, 4, b"")])
    result = korvel_deletion.delete_module_keys(console, 71, 11, check_mode=False)
    assert (result["changed"], result["deleted"], result["left"], result["runs"]) == (True, 20, 0, 2)
    assert result["diff"] == {"before": "keys: 20\n", "after": "keys: 0\n"}


def test_nothing_to_delete_and_check_mode_run_nothing():
    # Check mode predicts: `deleted` what would go, `left` what would remain.
    for keys, check_mode, changed, deleted, left in [
        (0, False, False, 0, 0), (0, True, False, 0, 0), (5, True, True, 5, 0), (40, True, True, 40, 0)
    ]:
        console = FakeConsole(keys, [])
        result = korvel_deletion.delete_module_keys(console, 71, 11, check_mode)
        assert (result["changed"], result["deleted"], result["left"], result["runs"]) == (changed, deleted, left, 0)
        assert console.deletions == 0


# Check mode predicts the keys that -d would refuse (a NUL byte: no command line carries one) as
# not deleted, and says so: the first run that meets one refuses it and the task stops there.
@pytest.mark.parametrize(
    "nul_at, written, deleted, refused",
    [(None, "", 40, []), (1, "&#0;", 15, [1]), (2, "A&#0;B", 15, [2]), (16, "&#x0;", 15, [16]),
     (17, "&#00;", 31, [17]), (40, "&#x00;", 39, [40]), (2, "&#48;", 40, [])],
)
def test_check_mode_predicts_the_keys_d_refuses(key_store, nul_at, written, deleted, refused):
    keys = ["KEY-%02d" % n for n in range(1, 41)]
    if nul_at is not None:
        keys[nul_at - 1] = written
    key_store.write_text(store_text(keys))
    result = korvel_deletion.delete_module_keys(FakeConsole(40, []), 71, 11, check_mode=True)
    assert (result["changed"], result["deleted"], result["left"]) == (True, deleted, 40 - deleted)
    assert result["diff"]["after"] == "keys: %d\n" % (40 - deleted)
    if refused:
        assert result["msg"] == "-d would refuse key %d (a NUL byte, which no command line can carry) and stop " \
            "there: %d keys deleted, %d left." % (refused[0], deleted, 40 - deleted)
    else:
        assert "msg" not in result


# No key string leaves the host: the manager console's lines, on both outputs and in a failure's
# message, have each key string of the module replaced by its number; where the key strings
# cannot be read, the lines are withheld.
def test_the_lines_returned_hold_no_key_string(key_store):
    said = b"deleting KEY-02 and KEY-40\nKEY-01 refused\n"
    console = FakeConsole(40, [(3, 1, said)])
    console.run = lambda args, run=console.run: (lambda rc, out, err: (rc, out, said))(*run(args))
    with pytest.raises(korvel.ConsoleError) as failure:
        korvel_deletion.delete_module_keys(console, 71, 11, check_mode=False)
    result = failure.value.result
    assert result["stdout_lines"] == result["stderr_lines"] == ["deleting key 2 and key 40", "key 1 refused"]
    assert "KEY-" not in failure.value.msg and "deleting key 2 and key 40" in failure.value.msg
    key_store.write_text("<not xml")
    with pytest.raises(korvel.ConsoleError) as failure:
        korvel_deletion.delete_module_keys(FakeConsole(40, [(3, 1, said)]), 71, 11, check_mode=False)
    assert failure.value.result["stdout_lines"] == [korvel_deletion.WITHHELD]
    assert "KEY-" not in failure.value.msg


def test_the_module_keys_as_the_console_reads_the_store(key_store):
    key_store.write_text(store_text(["A&amp;B", " C ", "A&amp;B"]))
    assert korvel_store.module_keys(71, 11, str(key_store)) == ["A&B", " C ", "A&B"]
    assert korvel_store.module_keys(70, 11, str(key_store)) == ["OTHER"]
    assert korvel_store.module_keys(71, 10, str(key_store)) == []
    assert korvel_store.module_keys(72, 11, str(key_store)) == []
    assert korvel_store.module_keys(71, 11, str(key_store) + ".missing") is None
    assert korvel_store.without_key_strings(["A&B, C", "A&"], ["A&B", "A&"]) == ["key 1, C", "key 2"]


# No piece of a key string in what the console's lines become, however the console showed it:
# whole, escaped as its one-line names are (a backslash, a control), cut at the line's limit,
# a key that is the start of a longer one, and in the words of every field a deletion returns.
LONG_KEY = "SECRET-LONG-" + "ABCDEF0123" * 18
BACKSLASHED = "SECRET\\BACK\tSLASH"


@pytest.mark.parametrize("line, shown", [
    ("-k %s" % LONG_KEY, "-k key 1"),
    ("process 7 (mc -k %s...), left behind" % LONG_KEY[:150], "process 7 (mc -k key 1 (cut)...), left behind"),
    ("process 7 (mc -k %s...), left behind" % LONG_KEY[:1], "process 7 (mc -k key 1 (cut)...), left behind"),
    ("-k SECRET\\\\BACK\\x09SLASH", "-k key 2"),
    ("-k %s" % BACKSLASHED, "-k key 2"),
    ("deleting key 1-9B0E-5D44 then 1-9B0E", "deleting key key 4 then key 3"),
    ("nothing of a key... here", "nothing of a key... here"),
])
def test_no_piece_of_a_key_string_is_left(line, shown):
    keys = [LONG_KEY, BACKSLASHED, "1-9B0E", "1-9B0E-5D44"]
    assert korvel_store.without_key_strings([line], keys) == [shown]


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
        (2, [(1, 0, b"No key of module 11 of application 71 is stored; -k shows what the store holds.\n")], 0, 2, 1),
        # An exit status the console does not give.
        (2, [(42, 2, b"")], 2, 0, 42),
        # SIGHUP and SIGQUIT are interruptions, as SIGINT and SIGTERM are.
        (3, [(129, 1, b"Interrupted after key 1 of 3; -k shows the keys that are left.\n")], 1, 2, 129),
        (3, [(131, 2, b"Interrupted after key 2 of 3; -k shows the keys that are left.\n")], 2, 1, 131),
    ],
)
def test_a_run_that_fails_or_deletes_nothing_ends_the_task(keys, runs, deleted, left, rc):
    console = FakeConsole(keys, runs)
    with pytest.raises(korvel.ConsoleError) as failure:
        korvel_deletion.delete_module_keys(console, 71, 11, check_mode=False)
    result = failure.value.result
    assert (result["deleted"], result["left"], result["rc"], result["runs"]) == (deleted, left, rc, 1)
    assert result["changed"] == (deleted > 0)
    assert "%d keys deleted" % deleted in failure.value.msg
    assert ".;" not in failure.value.msg and ".." not in failure.value.msg
    # Only 42 is an exit status the console does not give; 129 to 143 are interruptions.
    assert ("which it does not give" in failure.value.msg) == (rc == 42)
    assert result["stdout_lines"] == korvel.lines(runs[0][2])
    assert result["stderr_lines"] == ["sudo: said something"]


def test_the_loop_is_bounded():
    # 17 keys: at most ceil(17 / 16) + 1 = 3 runs, each deleting one key.
    console = FakeConsole(17, [(0, 1, b"")] * 10)
    with pytest.raises(korvel.ConsoleError) as failure:
        korvel_deletion.delete_module_keys(console, 71, 11, check_mode=False)
    assert console.deletions == 3
    assert failure.value.result["deleted"] == 3
    assert failure.value.result["left"] == 14


def test_keys_another_hand_deleted_are_not_counted():
    # -d found no key (exit status 1): the keys -k no longer shows went by another hand.
    console = FakeConsole(2, [(1, 2, b"No key of module 11 of application 71 is stored; -k shows what the store holds.\n")])
    result = korvel_deletion.delete_module_keys(console, 71, 11, check_mode=False)
    assert (result["changed"], result["deleted"], result["left"], result["runs"]) == (False, 0, 0, 1)


def test_a_store_that_cannot_be_read_runs_nothing():
    console = FakeConsole(5, [], readable=False)
    with pytest.raises(korvel.ConsoleError) as failure:
        korvel_deletion.delete_module_keys(console, 71, 11, check_mode=False)
    assert failure.value.msg == NO_STORE + " Nothing was run."
    assert (failure.value.result["runs"], failure.value.result["left"]) == (0, None)
    assert console.deletions == 0


@pytest.mark.parametrize(
    "keys, run, deleted",
    [
        # The manager console deleted the one key and left a store that cannot be read.
        (1, (0, 1, b"", False), 1),
        # Of 16 keys taken, 15 were refused by a manager console that could not read the store.
        (20, (3, 1, b"".join(b"Error, can not delete key %d of 16, the manager console ended with exit code 1.\n" % i
                             for i in range(2, 17)), False), 1),
        # Interrupted after the third key, the second refused.
        (20, (143, 2, b"Error, can not delete key 2 of 16, the manager console ended with exit code 1.\n"
                      b"Interrupted after key 3 of 16; -k shows the keys that are left.\n", False), 2),
        # The console found no key: it deleted none.
        (4, (1, 0, b"No key of module 11 of application 71 is stored; -k shows what the store holds.\n", False), 0),
    ],
)
def test_after_a_run_a_store_that_cannot_be_read_is_never_counted(keys, run, deleted):
    console = FakeConsole(keys, [run])
    with pytest.raises(korvel.ConsoleError) as failure:
        korvel_deletion.delete_module_keys(console, 71, 11, check_mode=False)
    result = failure.value.result
    assert (result["deleted"], result["left"], result["runs"]) == (deleted, None, 1)
    assert failure.value.msg.startswith(NO_STORE[:-1] + " after run 1 of -d")


def test_a_run_that_passes_its_time_fails_with_what_is_known():
    console = FakeConsole(20, [(None, 3, b"Interrupted after key 3 of 16; -k shows the keys that are left.\n")])
    with pytest.raises(korvel.ConsoleError) as failure:
        korvel_deletion.delete_module_keys(console, 71, 11, check_mode=False)
    result = failure.value.result
    assert (result["deleted"], result["left"], result["runs"]) == (3, 17, 1)
    assert "did not end within 300 seconds" in failure.value.msg
    assert failure.value.msg.endswith("; 3 keys deleted, 17 left.")


def test_the_lock_lets_one_task_at_a_time(tmp_path):
    path = str(tmp_path / "lock")
    with korvel_lock.HostLock(5, path, owner=os.getuid()):
        with pytest.raises(korvel.ConsoleError) as failure:
            with korvel_lock.HostLock(0, path, owner=os.getuid()):
                pass
        assert "nothing was run" in failure.value.msg
    with korvel_lock.HostLock(0, path, owner=os.getuid()):
        pass


def lock_folder(tmp_path):
    folder = tmp_path / "run"
    folder.mkdir(mode=0o755)
    return folder


# A lock whose file or folder others may change is refused before anything runs: whoever could
# remove or replace it could let a second change run beside the first.
@pytest.mark.parametrize(
    "plant, why",
    [
        (lambda folder, path: os.chown(path, 65534, -1), "it is not root's"),
        (lambda folder, path: os.chmod(path, 0o660), "it may be written by others than root"),
        (lambda folder, path: os.chmod(path, 0o602), "it may be written by others than root"),
        (lambda folder, path: os.chown(folder, 65534, -1), "its folder is not root's"),
        (lambda folder, path: os.chmod(folder, 0o1777), "its folder may be written by others than root"),
        (lambda folder, path: os.chmod(folder, 0o775), "its folder may be written by others than root"),
    ],
)
def test_a_lock_that_others_may_change_is_refused(tmp_path, plant, why):
    folder = lock_folder(tmp_path)
    path = str(folder / "lock")
    os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o640))
    os.chmod(path, 0o640)
    plant(str(folder), path)
    with pytest.raises(korvel.ConsoleError) as failure:
        with korvel_lock.HostLock(0, path, owner=os.getuid()):
            pass
    assert failure.value.msg == "the lock %s is refused: %s; nothing was run" % (path, why)


def test_the_owner_makes_a_missing_lock_and_no_link_is_followed(tmp_path):
    folder = tmp_path / "run"
    path = str(folder / "lock")
    with korvel_lock.HostLock(0, path, owner=os.getuid()):
        pass
    assert (os.stat(str(folder)).st_mode & 0o7777, os.stat(path).st_mode & 0o7777) in (
        (0o755, 0o640),
        (0o755, 0o600),  # no group korvel on this machine
    )
    os.remove(path)
    os.symlink(str(tmp_path / "elsewhere"), path)
    with pytest.raises(korvel.ConsoleError) as failure:
        with korvel_lock.HostLock(0, path, owner=os.getuid()):
            pass
    assert failure.value.msg.startswith("cannot open the lock %s: " % path)
    assert not os.path.exists(str(tmp_path / "elsewhere"))


def test_a_lock_file_replaced_while_waiting_is_taken_again(tmp_path):
    # A holds the first file; it is removed and B takes a second one at the same path; when A
    # lets go, a task that waited on the first file must wait for B as well.
    path = str(lock_folder(tmp_path) / "lock")
    first = korvel_lock.HostLock(5, path, owner=os.getuid())
    first.__enter__()
    waited = {}

    def wait():
        with korvel_lock.HostLock(5, path, owner=os.getuid()):
            waited["at"] = time.monotonic()

    waiter = threading.Thread(target=wait)
    waiter.start()
    time.sleep(0.3)
    os.remove(path)
    second = korvel_lock.HostLock(0, path, owner=os.getuid())
    second.__enter__()
    first.__exit__(None, None, None)
    time.sleep(0.5)
    assert "at" not in waited
    released = time.monotonic()
    second.__exit__(None, None, None)
    waiter.join(5)
    assert waited["at"] >= released


def test_a_run_that_passes_its_time_is_ended_with_its_group(tmp_path):
    # A console that starts a child which ignores SIGTERM, and hangs.
    script = tmp_path / "console"
    pid_file = tmp_path / "child"
    script.write_text("#!/bin/sh\n(trap '' TERM; echo $$ > %s; exec sleep 60) &\nsleep 60\n" % pid_file)
    script.chmod(0o755)
    console = korvel_console.Console(path=str(script), timeout=1)
    with pytest.raises(korvel.TimedOut):
        console.run(["-d", "71", "11"])
    child = int(pid_file.read_text())
    with pytest.raises(ProcessLookupError):
        os.kill(child, 0)


# A daemon that the run started outside its process group is not ended with it: the message says
# so and names it, never that every process it started was ended.
def test_a_run_past_its_time_names_what_it_left_running(tmp_path):
    script = tmp_path / "console"
    pid_file = tmp_path / "daemon"
    script.write_text("#!/bin/sh\nsetsid sh -c 'echo $$ > %s; exec sleep 60' &\nsleep 60\n" % pid_file)
    script.chmod(0o755)
    console = korvel_console.Console(path=str(script), timeout=1)
    try:
        with pytest.raises(korvel.TimedOut) as ended:
            console.run(["-d", "71", "11"])
        daemon = int(pid_file.read_text())
        assert ended.value.msg == (
            "KorvelDisplayData -d 71 11 did not end within 1 seconds (the option timeout) and was "
            "ended with its process group; still running outside it: process %d (sleep 60)" % daemon
        )
    finally:
        if pid_file.exists():
            os.kill(int(pid_file.read_text()), signal.SIGKILL)


def test_the_task_hands_its_lock_to_the_consoles_it_starts(tmp_path):
    # A console that says whether the descriptor named in KORVEL_LOCK_FD is open on the lock and
    # holds it (flock -n on it succeeds only for the open file that holds the lock). flock is
    # given the descriptor alone: with a command after it, it would take the number for the name
    # of a file to make in the working folder.
    path = str(tmp_path / "lock")
    script = tmp_path / "console"
    script.write_text(
        '#!/bin/sh\n[ -n "$KORVEL_LOCK_FD" ] && [ "$(readlink "/proc/self/fd/$KORVEL_LOCK_FD")" = "%s" ] '
        '&& flock -n "$KORVEL_LOCK_FD" && echo handed\nexit 0\n' % path
    )
    script.chmod(0o755)
    console = korvel_console.Console(path=str(script), timeout=5)
    with korvel_lock.HostLock(5, path, console=console, owner=os.getuid()):
        assert console.run(["-d", "71", "11"])[1] == b"handed\n"
    assert console.run(["-d", "71", "11"])[1] == b""


def test_a_run_past_its_time_gets_sigterm_first_and_its_lines_come_back(tmp_path):
    # A console that, on SIGTERM, says where it stopped as the real one does, and ends.
    script = tmp_path / "console"
    script.write_text(
        "#!/bin/sh\n"
        "trap 'echo \"KorvelDisplayData: the manager console was ended by signal 15.\"; "
        "echo \"Interrupted at key 1 of 2; -k shows the keys that are left.\"; exit 143' TERM\n"
        "echo started\nsleep 60 &\nwait\n"
    )
    script.chmod(0o755)
    # Time enough for the console to start, even on a busy machine.
    console = korvel_console.Console(path=str(script), timeout=2)
    with pytest.raises(korvel.TimedOut) as ended:
        console.run(["-d", "71", "11"])
    assert korvel.lines(ended.value.out) == [
        "started",
        "KorvelDisplayData: the manager console was ended by signal 15.",
        "Interrupted at key 1 of 2; -k shows the keys that are left.",
    ]


def collection_module(tmp_path, name):
    """A module of the collection, imported as Ansible imports it: from ansible_collections."""
    del tmp_path  # the collection is importable already (conftest.py)
    return importlib.import_module("ansible_collections.tarn.korvel.plugins.modules." + name)


# A detail a manager console stored with XML's predefined entities reads back as the detail
# stored, an apostrophe (&apos;) among them; a double escape is another text.
@pytest.mark.parametrize("shown, wanted, same", [
    ("O&apos;Brien", "O'Brien", True),
    ("A &amp; B", "A & B", True),
    ("&lt;b&gt; &quot;x&quot;", '<b> "x"', True),
    ("O'Brien", "O'Brien", True),
    ("O&amp;apos;Brien", "O'Brien", False),
    ("O&apos;Brien", "OBrien", False),
])
def test_a_detail_stored_with_entities_reads_back_as_stored(tmp_path, shown, wanted, same):
    customer = collection_module(tmp_path, "korvel_customer")
    details = dict((name, "x") for name in customer.DETAILS_ASKED)
    assert customer.same(dict(details, last_name=shown), dict(details, last_name=wanted)) is same
