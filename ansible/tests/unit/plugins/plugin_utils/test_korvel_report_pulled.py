# The results workstations leave themselves (ansible-pull), as the fleet report reads them: each
# file is outside input, so each way it can be wrong has a row, a file is taken only signed by its
# own workstation's host key, and a taken result counts its days left from the day it was written.
#   python3 -m pytest ansible/tests/unit
import atexit
import base64
import datetime
import hashlib
import hmac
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
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_signature as signature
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


# Each simulated workstation's SSH host key, made once.
KEYS = tempfile.mkdtemp(prefix="korvel-host-keys.")
atexit.register(shutil.rmtree, KEYS, True)


def host_key(name):
    path = os.path.join(KEYS, name)
    if not os.path.exists(path):
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", path], check=True)
    return path


def public_key(name):
    with open(host_key(name) + ".pub", encoding="ascii") as public:
        return " ".join(public.read().split()[:2])


def sign(path, name, namespace=signature.NAMESPACE):
    """Signs the file `path` with `name`'s host key into path.sig, as leave_result does."""
    if os.path.lexists(str(path) + ".sig"):
        os.unlink(str(path) + ".sig")
    subprocess.run(["ssh-keygen", "-q", "-Y", "sign", "-n", namespace, "-f", host_key(name), str(path)], check=True,
                   capture_output=True)


def known_hosts(names):
    return "".join("%s %s\n" % (name, public_key(name)) for name in names)


def signers_of(names=("ws1", "ws2", "ws3")):
    """The allowed signers the report makes from a controller's known hosts holding `names`."""
    return signature.Signers(signature.allowed_signers_from_known_hosts(known_hosts(names), {n: n for n in names}),
                             "as the test's known hosts hold it")


SIGNERS = signers_of()
atexit.register(SIGNERS.close)


def lay(folder, name, content):
    """The file `name`.json with `content`, signed by `name`'s host key when it is a regular file."""
    path = folder / (name + ".json")
    if isinstance(content, str):
        path.write_text(content, encoding="utf-8")
    else:
        content(path)
    if os.path.isfile(path) and not os.path.islink(path):
        sign(path, name)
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
    ("nested 65 deep", "[" * 65 + "]" * 65, "nests deeper than 64 levels"),
    ("nested 1,000,000 deep", "[" * 10**6, "nests deeper than 64 levels"),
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
    results, written = pulled.read(str(tmp_path), ["ws1", "ws2"], NOW, SIGNERS)
    assert results["ws1"]["unreachable"] is True
    assert words in results["ws1"]["msg"] and str(tmp_path) in results["ws1"]["msg"], kind
    assert "ws1" not in written
    # The other workstation's result is taken as it stands.
    assert results["ws2"] == info((40,)) and written["ws2"] == NOW - datetime.timedelta(hours=1)


def test_a_file_of_exactly_4_mib_is_taken(tmp_path):
    lay(tmp_path, "ws1", left().ljust(pulled.LARGEST))
    assert pulled.one(str(tmp_path), "ws1", NOW, SIGNERS)[1] is not None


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
    os.chmod(tmp_path / "ws2.json.sig", 0o644)
    allowed = tmp_path / "allowed_signers"
    allowed.write_text(signature.allowed_signers_from_known_hosts(known_hosts(["ws1", "ws2"]), {"ws1": "ws1", "ws2": "ws2"}))
    os.chmod(allowed, 0o644)
    # The collection, for that user to import as the report does.
    here = tmp_path / "collections"
    (here / "ansible_collections" / "tarn").mkdir(parents=True)
    os.symlink(os.path.realpath(COLLECTION), here / "ansible_collections" / "tarn" / "korvel")
    script = ("import datetime, json, sys; sys.path.insert(0, %r); "
              "from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_pulled as p; "
              "from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_signature as s; "
              "now = datetime.datetime(2026, 12, 14, 6, 0, tzinfo=datetime.timezone.utc); "
              "signers = s.Signers(open(%r).read(), 'the allowed signers'); "
              "results, written = p.read(%r, ['ws1', 'ws2'], now, signers); signers.close(); "
              "print(json.dumps([results['ws1'].get('msg'), sorted(written)]))" % (str(here), str(allowed),
                                                                                  str(tmp_path)))
    said = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", sys.executable, "-c",
                           script], capture_output=True, text=True, check=True).stdout
    return json.loads(said)


@pytest.mark.parametrize("name", ["../ws1", "a/b", ".hidden", "", "ws1\n"])
def test_a_name_that_is_no_file_name_of_the_folder_reads_nothing(tmp_path, name):
    (tmp_path / "inner").mkdir()
    lay(tmp_path, "ws1", left())
    result, written = pulled.one(str(tmp_path / "inner"), name, NOW, SIGNERS)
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
    result, written = pulled.one(str(tmp_path), "ws1", NOW, SIGNERS)
    assert (written is not None) is taken and ("unreachable" not in result) is taken


def test_the_allowed_hours_are_the_callers(tmp_path):
    lay(tmp_path, "ws1", left(written=NOW - datetime.timedelta(hours=2)))
    assert pulled.one(str(tmp_path), "ws1", NOW, SIGNERS, max_age_hours=1)[1] is None
    assert pulled.one(str(tmp_path), "ws1", NOW, SIGNERS, max_age_hours=2)[1] is not None


def test_the_report_counts_days_from_the_day_a_result_was_written(tmp_path):
    """ws1 wrote yesterday evening, on its key's last day (1 day left): this morning the key has
    expired. ws2 wrote this morning, 12 days left. Both were last reached when they wrote."""
    pulled_dir, report_dir = tmp_path / "pulled", tmp_path / "report"
    pulled_dir.mkdir()
    yesterday = NOW - datetime.timedelta(hours=10)
    lay(pulled_dir, "ws1", left(written=yesterday, result=info((0,))))
    lay(pulled_dir, "ws2", left(written=NOW - datetime.timedelta(minutes=5), result=info((11,))))
    results, written = pulled.read(str(pulled_dir), ["ws1", "ws2", "ws3"], NOW, SIGNERS)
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
    results, written = pulled.read(str(pulled_dir), ["ws1", "ws2", "ws3"], later, SIGNERS)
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
    results, written = pulled.read(str(pulled_dir), ["ws1", "ws2"], NOW, SIGNERS)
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
    allowed = tmp_path / "allowed_signers"
    allowed.write_text("ws1 %s\n" % public_key("ws1"))
    results, gathered_at = _results(dict(pulled=str(tmp_path), workstations={"ws1": None}, pulled_max_age=max_age,
                                         pulled_signers=str(allowed), pulled_known_hosts=None), NOW, {})
    assert ("unreachable" not in results["ws1"], "ws1" in gathered_at) == (taken, taken)
    if not taken:
        assert "more than 2 hours ago" in results["ws1"]["msg"]


# The action looks each workstation up in the known hosts as ssh would reach it: by the
# inventory's ansible_host and ansible_port, else by its name.
def test_the_action_checks_each_file_against_the_key_the_known_hosts_hold_for_its_address(tmp_path):
    from ansible_collections.tarn.korvel.plugins.action.korvel_report import _results

    for name in ("ws1", "ws2", "ws3"):
        lay(tmp_path, name, left())
    known = tmp_path / "known_hosts"
    known.write_text("[10.0.0.5]:2222 %s\nws2 %s\n10.0.0.5 %s\n" % (public_key("ws1"), public_key("ws2"),
                                                                    public_key("ws3")))
    hostvars = {"ws1": {"ansible_host": "10.0.0.5", "ansible_port": 2222}, "ws2": {},
                "ws3": {"ansible_host": "10.0.0.9"}}
    results, gathered_at = _results(dict(pulled=str(tmp_path), workstations=dict.fromkeys(hostvars),
                                         pulled_max_age=26, pulled_signers=None, pulled_known_hosts=str(known)),
                                    NOW, hostvars)
    assert sorted(gathered_at) == ["ws1", "ws2"]
    assert "no key of ws3 is known (as %s holds it)" % known in results["ws3"]["msg"]


def signed_by(other=None, namespace=signature.NAMESPACE, edit=None):
    """A file of ws1 signed by `other`'s key (ws1's own when None) for `namespace`, then changed
    by `edit`."""
    def make(path):
        path.write_text(left(), encoding="utf-8")
        sign(path, other or "ws1", namespace)
        if edit:
            edit(path)
    return make


def signature_link(path):
    path.write_text(left(), encoding="utf-8")
    sign(path, "ws1")
    os.rename(str(path) + ".sig", str(path) + ".real-sig")
    os.symlink(path.name + ".real-sig", str(path) + ".sig")


# Each way a file is not its workstation's own: the workstation is not reached, saying why, and
# the neighbour signed by its own key is taken.
NOT_SIGNED = [
    ("no signature", lambda p: p.write_text(left(), encoding="utf-8"), "ws1.json is not signed: %s/ws1.json.sig is "
     "missing"),
    ("signed by ws2's key (copied to ws1's name)", signed_by("ws2"), "it is not signed by ws1's host key"),
    ("edited after it was signed", signed_by(edit=lambda p: p.write_text(left().replace("T05:00:00Z", "T05:00:01Z"))),
     "it is not signed by ws1's host key"),
    ("a byte added after it was signed", signed_by(edit=lambda p: p.write_text(left() + " ")),
     "it is not signed by ws1's host key"),
    ("signed for another use (namespace file)", signed_by(namespace="file"), "it is not signed by ws1's host key"),
    ("the signature a link", signature_link, "ws1.json.sig is a link, which is not followed"),
    ("the signature over 64 KiB", signed_by(edit=lambda p: open(str(p) + ".sig", "a").write("x" * 65536)),
     "ws1.json.sig could not be read: it is larger than 64 KiB"),
    ("the signature no signature", signed_by(edit=lambda p: open(str(p) + ".sig", "w").write("ok\n")),
     "it is not signed by ws1's host key"),
]


@pytest.mark.parametrize("kind, make, words", NOT_SIGNED, ids=[row[0] for row in NOT_SIGNED])
def test_a_file_not_signed_by_its_workstation_is_a_workstation_not_reached(tmp_path, kind, make, words):
    make(tmp_path / "ws1.json")
    lay(tmp_path, "ws2", left())
    results, written = pulled.read(str(tmp_path), ["ws1", "ws2"], NOW, SIGNERS)
    assert results["ws1"]["unreachable"] is True and "ws1" not in written, kind
    assert (words % tmp_path if "%s" in words else words) in results["ws1"]["msg"], kind
    assert sorted(written) == ["ws2"]


def test_a_workstation_the_known_hosts_do_not_hold_is_not_taken(tmp_path):
    lay(tmp_path, "ws1", left())
    with signers_of(["ws2"]) as signers:
        result, written = pulled.one(str(tmp_path), "ws1", NOW, signers)
    assert written is None and "no key of ws1 is known (as the test's known hosts hold it)" in result["msg"]


# The known hosts as ssh reads them: hashed names, [host]:port, patterns and negations, markers;
# each row the key types that the allowed signers give the name looked up.
KNOWN_HOSTS = [
    ("plain", "ws1 {ws1}", "ws1", ["ws1"]),
    ("another name", "ws2 {ws2}", "ws1", []),
    ("one of a list", "ws0,ws1,10.0.0.1 {ws1}", "ws1", ["ws1"]),
    ("names match whatever their case", "WS1 {ws1}", "ws1", ["ws1"]),
    ("a pattern", "ws? {ws1}", "ws1", ["ws1"]),
    ("a pattern, negated", "ws*,!ws1 {ws1}", "ws1", []),
    ("a pattern, not this one negated", "ws*,!ws2 {ws1}", "ws1", ["ws1"]),
    ("a port", "[ws1]:2222 {ws1}", "[ws1]:2222", ["ws1"]),
    ("a port, another", "[ws1]:2222 {ws1}", "[ws1]:2223", []),
    ("the port's brackets are no pattern", "[ws1]:2222 {ws1}", "w:2222", []),
    ("hashed", "{hashed_ws1} {ws1}", "ws1", ["ws1"]),
    ("hashed, another name", "{hashed_ws1} {ws1}", "ws2", []),
    ("hashed, broken", "|1|@@@|@@@ {ws1}", "ws1", []),
    ("revoked", "ws1 {ws1}\n@revoked * {ws1}", "ws1", []),
    ("revoked, another key", "ws1 {ws1}\n@revoked * {ws2}", "ws1", ["ws1"]),
    ("a certificate authority gives no signer", "@cert-authority ws1 {ws1}", "ws1", []),
    ("a comment", "# ws1 {ws1}", "ws1", []),
    ("a key type unknown", "ws1 ssh-dss AAAAB3Nz", "ws1", []),
    ("a key that is no base64", "ws1 ssh-ed25519 AAAA\"x", "ws1", []),
    ("two keys", "ws1 {ws1}\nws1 {ws2}", "ws1", ["ws1", "ws2"]),
    ("one key twice", "ws1 {ws1}\nws1,ws9 {ws1}", "ws1", ["ws1"]),
]


def hashed(name):
    salt = os.urandom(20)
    return "|1|%s|%s" % (base64.b64encode(salt).decode(), base64.b64encode(
        hmac.new(salt, name.encode(), hashlib.sha1).digest()).decode())


@pytest.mark.parametrize("kind, lines, looked_up, keys", KNOWN_HOSTS, ids=[row[0] for row in KNOWN_HOSTS])
def test_the_allowed_signers_are_the_keys_ssh_accepts_for_the_host(kind, lines, looked_up, keys):
    text = lines.format(ws1=public_key("ws1"), ws2=public_key("ws2"), hashed_ws1=hashed("ws1"))
    allowed = signature.allowed_signers_from_known_hosts(text, {"ws1": looked_up})
    assert allowed == "".join('ws1 namespaces="korvel-result" %s\n' % public_key(key) for key in keys), kind


# An inventory name is no allowed signers text: one holding a line end, a blank, a pattern or a
# list gives no line, so that it cannot give its key to every name.
@pytest.mark.parametrize("name", ["ws1\n*", "ws1 cert-authority", "ws*", "ws1,ws2", "\x1b[31mws1", ""])
def test_a_name_that_is_no_file_name_gives_no_signer(name):
    text = "ws1 %s\n" % public_key("ws1")
    assert signature.allowed_signers_from_known_hosts(text, {name: "ws1", "ws2": "ws1"}) == \
        'ws2 namespaces="korvel-result" %s\n' % public_key("ws1")


def test_ssh_keygen_finds_what_the_report_finds_in_hashed_known_hosts(tmp_path):
    """The report's reading of a hashed known_hosts file against ssh-keygen's own."""
    known = tmp_path / "known_hosts"
    known.write_text("ws1 %s\n[ws2]:2222 %s\n" % (public_key("ws1"), public_key("ws2")))
    subprocess.run(["ssh-keygen", "-q", "-H", "-f", str(known)], check=True, capture_output=True)
    for name, key in (("ws1", "ws1"), ("[ws2]:2222", "ws2")):
        found = subprocess.run(["ssh-keygen", "-F", name, "-f", str(known)], capture_output=True, text=True).stdout
        assert public_key(key) in found
        assert signature.allowed_signers_from_known_hosts(known.read_text(), {"ws": name}) == \
            'ws namespaces="korvel-result" %s\n' % public_key(key)
