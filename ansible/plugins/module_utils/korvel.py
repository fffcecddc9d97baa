# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""What KorvelDisplayData prints, read: the one place that knows the console's text (the blocks
of -k, the exported key listing), the exit statuses it documents, and the options every module
has. The customer details' lines (-c, -S) are korvel_details', running the console
korvel_console's, the host's lock korvel_lock's, the deletion loop korvel_deletion's, the --json
document korvel_document's. The exported key files to read are the console's settings' unless a
task names them. The fleet report runs on the controller alone (plugins/plugin_utils).
The modules decide and report; they never read or write the product's files themselves.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import re

DEFAULT_CONSOLE = "/opt/tarn/tarn-korvel/bin/KorvelDisplayData"
# The options every module has (doc fragment tarn.korvel.korvel): the console, and how long one
# run of it may take.
DEFAULT_TIMEOUT = 300
CONSOLE_OPTIONS = dict(
    console=dict(type="path", default=DEFAULT_CONSOLE),
    timeout=dict(type="int", default=DEFAULT_TIMEOUT),
)
# How long a run that was sent SIGTERM for passing its time gets before its group is killed.
END_GRACE_SECONDS = 2

# The tasks that change something take turns on a host: each holds an exclusive lock on this
# file for its whole run, so that it counts only its own deletions. The console's -d, -S and -w
# take the same lock; a task hands the lock it holds to the consoles it starts by passing the
# descriptor and naming it in LOCK_FD_VARIABLE, so that they do not wait for their own task.
# The file and its folder are root's and writable by no one else (the package's tmpfiles.d line
# makes them at boot, group LOCK_GROUP); a lock that others may change is refused.
LOCK_PATH = "/run/korvel-display-data/lock"
LOCK_GROUP = "korvel"
LOCK_FD_VARIABLE = "KORVEL_LOCK_FD"

SEPARATOR = b"-" * 28
# A deletion takes at most this many keys a run.
KEYS_PER_RUN = 16

# 128 + SIGHUP, SIGINT, SIGQUIT, SIGTERM: a run the operator's signal interrupted.
INTERRUPTED = frozenset((129, 130, 131, 143))
# The exit statuses the console gives for each action that only shows something.
SHOWING_STATUSES = {
    "-k": frozenset((0, 1)),
    "-c": frozenset((0,)),
    "-r": frozenset((0,)),
    "-file": frozenset((0,)),
    "--json": frozenset((0,)),
}
DELETION_STATUSES = frozenset((0, 1, 2, 3)) | INTERRUPTED

NO_KEY_STORE = b"No key store could be read at "
# The console's lines on standard error for a file it could not read.
NOT_READ = {
    "customer": b"KorvelDisplayData: no customer details file could be read at ",
    "exported": b"KorvelDisplayData: no exported key file could be read at ",
}
NO_KEYS_LINE = re.compile(rb"^KorvelDisplayData: .* holds no <keys> line; nothing was listed\.$")


# The customer details in the order -S asks for them.
DETAILS_ASKED = ("company_name", "first_name", "last_name", "email", "phone")


# The labels of the exported key listing, and the names the results give their values.
LISTING_LABELS = (
    (b"key number:", "key_number"),
    (b"Application Name:", "application_name"),
    (b"Application ID:", "application_id"),
    (b"module ID:", "module_id"),
    (b"module:", "module"),
    (b"start date:", "start_date"),
    (b"computer name:", "computer_name"),
    (b"expiration date:", "expiration_date"),
    (b"key ID:", "key_id"),
)


class ConsoleError(Exception):
    """A run of the console that the module cannot accept: it fails the task.

    `result` holds what the task reports with the failure (rc, the console's lines, and what
    a deletion did before it failed).
    """

    def __init__(self, msg, **result):
        super(ConsoleError, self).__init__(msg)
        self.msg = msg
        self.result = result


class ParseError(ConsoleError):
    """Output the console does not print as documented."""


class TimedOut(ConsoleError):
    """A run that passed its time and was ended with its whole process group; `out` and `err`
    hold what it printed until then."""

    def __init__(self, msg, out, err):
        super(TimedOut, self).__init__(msg)
        self.out = out
        self.err = err


def sentence(*parts):
    """`parts` joined as one sentence that ends in exactly one full stop."""
    joined = "".join(parts).rstrip()
    return joined if joined.endswith(".") else joined + "."


def text(data):
    """Bytes the console printed as text: UTF-8, a byte that is not UTF-8 as U+FFFD."""
    return data.decode("utf-8", "replace")


def lines(data):
    """The lines of `data` as text, without their line ends."""
    return [text(line) for line in raw_lines(data)]


def raw_lines(data):
    """The lines of `data` as bytes, without their line ends."""
    if not data:
        return []
    return (data[:-1] if data.endswith(b"\n") else data).split(b"\n")


def unescape_name(shown):
    """A name as -k shows it (backslash as \\\\, other bytes as \\xHH) back to its stored
    bytes, read as UTF-8."""
    stored = bytearray()
    i = 0
    while i < len(shown):
        byte = shown[i:i + 1]
        if byte == b"\\" and shown[i + 1:i + 2] == b"\\":
            stored += b"\\"
            i += 2
        elif byte == b"\\" and shown[i + 1:i + 2] == b"x" and len(shown) >= i + 4:
            try:
                stored.append(int(shown[i + 2:i + 4].decode("ascii"), 16))
            except ValueError:
                raise ParseError("-k showed a name with a broken escape: %r" % shown)
            i += 4
        elif byte == b"\\":
            raise ParseError("-k showed a name with a broken escape: %r" % shown)
        else:
            stored += byte
            i += 1
    return text(bytes(stored))


def _number(value, line):
    if not value.isdigit():
        raise ParseError("-k printed a line this module does not know: %r" % line)
    return int(value)


def parse_overview(out):
    """The applications of -k's output, in store order: a list of
    {id, name, modules: [{id, name, key_count}]}; a name is None when the store names nothing."""
    applications = []
    block = {}
    for line in raw_lines(out):
        if line == SEPARATOR:
            if "application" not in block or "module" not in block or "keys" not in block:
                raise ParseError("-k printed a block without its numbers: %r" % out[:200])
            if not applications or applications[-1]["id"] != block["application"]:
                applications.append(
                    {"id": block["application"], "name": block.get("application_name"), "modules": []}
                )
            applications[-1]["modules"].append(
                {"id": block["module"], "name": block.get("module_name"), "key_count": block["keys"]}
            )
            block = {}
        elif line.startswith(b"Application Name:"):
            block["application_name"] = unescape_name(line[len(b"Application Name:"):])
        elif line.startswith(b"Application ID:"):
            block["application"] = _number(line[len(b"Application ID:"):], line)
        elif line.startswith(b"module:"):
            block["module_name"] = unescape_name(line[len(b"module:"):])
        elif line.startswith(b"module ID:"):
            block["module"] = _number(line[len(b"module ID:"):], line)
        elif line.startswith(b"keys:"):
            block["keys"] = _number(line[len(b"keys:"):], line)
        else:
            raise ParseError("-k printed a line this module does not know: %r" % line)
    if block:
        raise ParseError("-k ended inside a block: %r" % out[-200:])
    return applications


def not_read(err, what):
    """Whether the console said on standard error that it could not read `what` (a key of
    NOT_READ)."""
    return any(line.startswith(NOT_READ[what]) for line in raw_lines(err))


def keys_of(applications, application, module):
    """The key count -k shows for the module, 0 when it shows no such module."""
    for shown in applications:
        if shown["id"] == application:
            for shown_module in shown["modules"]:
                if shown_module["id"] == module:
                    return shown_module["key_count"]
    return 0


def number_refused(name, number):
    """Why `number` cannot be the application or module (`name`) of a deletion: -k shows 0 to
    255, and -d would look up the low eight bits of any other. None when it can."""
    if 0 <= number <= 255:
        return None
    return (
        "%s must be a number from 0 to 255 as -k shows it, not %d: -d looks up its low eight "
        "bits, so %d would reach %s %d." % (name, number, number, name, number % 256)
    )


def parse_exported_keys(out):
    """The exported key listing as a list of keys, each a dict of its labelled values."""
    keys = []
    key = {}
    last = None
    for line in raw_lines(out):
        if line == SEPARATOR:
            keys.append(key)
            key, last = {}, None
            continue
        for label, name in LISTING_LABELS:
            if line.startswith(label):
                last = name
                key[name] = text(line[len(label):])
                break
        else:
            if last is None:
                raise ParseError("the listing printed a line this module does not know: %r" % line)
            key[last] += "\n" + text(line)
    if key:
        keys.append(key)
    return keys
