# korvel_request's finding of the file -w had the manager console write: the one new or changed
# file of the folder, by name and content, and -w's own failures in its words.
#   python3 -m pytest ansible/tests/unit
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import hashlib
import os

import pytest

from ansible_collections.tarn.korvel.plugins.module_utils.korvel import ConsoleError
from ansible_collections.tarn.korvel.plugins.modules import korvel_request

MISSING_EMAIL = "email is not filled in, please run option 1 before generating the request file."


class Console(object):
    """-w as a manager console carries it out: `does(folder)` to the folder, then `said` and
    `rc`."""

    def __init__(self, folder, does, said=b"", rc=0):
        self.folder, self.does, self.said, self.rc = folder, does, said, rc

    def run(self, args):
        assert args == ["-w"]
        self.does(self.folder)
        return self.rc, self.said, b""


def write(name, content):
    def does(folder):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
            out.write(content)
    return does


def both(*steps):
    def does(folder):
        for step in steps:
            step(folder)
    return does


def nothing(_folder):
    pass


# The folder already holds KorvelRequest.txt ("old") and notes.txt.
FOUND = [
    ("a new file", write("KorvelRequest-ws1.txt", "Key request of ws1"), "KorvelRequest-ws1.txt"),
    ("the old file, its content changed", write("KorvelRequest.txt", "Key request, again"), "KorvelRequest.txt"),
    ("the old file rewritten as it was, and a new one", both(write("KorvelRequest.txt", "old"),
                                                             write("R.txt", "Key request of R")), "R.txt"),
]


@pytest.fixture
def folder(tmp_path):
    (tmp_path / "KorvelRequest.txt").write_text("old")
    (tmp_path / "notes.txt").write_text("notes")
    return tmp_path


@pytest.mark.parametrize("kind, does, name", FOUND, ids=[row[0] for row in FOUND])
def test_the_file_the_export_made_is_found_by_name_and_content(folder, kind, does, name):
    result = {}
    korvel_request.export(Console(str(folder), does), str(folder), result)
    content = (folder / name).read_bytes()
    assert (result["path"], result["size"], result["sha256"], result["checksum"]) == (
        str(folder / name), len(content), hashlib.sha256(content).hexdigest(), hashlib.sha1(content).hexdigest()), kind
    # What the file holds is never returned.
    assert content.decode() not in repr(result)


def link_out(folder):
    os.symlink("/etc/hostname", os.path.join(folder, "KorvelRequest-link.txt"))


REFUSED = [
    ("nothing new", nothing, b"", 0, "no file is new or changed in"),
    ("rewritten as it was", write("KorvelRequest.txt", "old"), b"", 0, "no file is new or changed in"),
    ("a link, never followed", link_out, b"", 0, "no file is new or changed in"),
    ("two new files", both(write("a.txt", "a"), write("b.txt", "b")), b"", 0, "2 files are new or changed in"),
    ("the manager console failed: exit status 0, as -w ends then", write("half.txt", "x"),
     b"export return 256\n", 0, "KorvelDisplayData -w: export return 256"),
    ("a detail missing", nothing, (MISSING_EMAIL + "\n").encode(), 252, "KorvelDisplayData -w: " + MISSING_EMAIL),
    ("an exit status alone", nothing, b"", 1, "KorvelDisplayData -w: exit status 1"),
]


@pytest.mark.parametrize("kind, does, said, rc, words", REFUSED, ids=[row[0] for row in REFUSED])
def test_an_export_that_made_no_one_file_fails_with_words(folder, kind, does, said, rc, words):
    with pytest.raises(ConsoleError) as raised:
        korvel_request.export(Console(str(folder), does, said, rc), str(folder), {})
    assert words in raised.value.msg, kind


def test_a_folder_past_its_bound_of_entries_is_not_searched(tmp_path, monkeypatch):
    monkeypatch.setattr(korvel_request, "MOST_FILES", 3)
    for number in range(4):
        (tmp_path / ("f%d" % number)).write_text("x")
    with pytest.raises(ConsoleError) as raised:
        korvel_request.contents(str(tmp_path))
    assert "holds more than 3 entries" in raised.value.msg
