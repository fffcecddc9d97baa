# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""Runs KorvelDisplayData on the managed host and reads what it prints.

This is the one place that knows the console's text: the blocks of -k, the lines of -c and -r,
the exported key listing, and the exit statuses the console documents. The modules decide and
report; they never read or write the product's files themselves.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os

DEFAULT_CONSOLE = "/opt/tarn/tarn-korvel/bin/KorvelDisplayData"
# The option `console` of every module (doc fragment tarn.korvel.korvel).
CONSOLE_OPTION = dict(type="path", default=DEFAULT_CONSOLE)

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
}
DELETION_STATUSES = frozenset((0, 1, 2, 3)) | INTERRUPTED

NO_KEY_STORE = b"No key store could be read at "

# The customer details in the order -S asks for them.
DETAILS_ASKED = ("company_name", "first_name", "last_name", "email", "phone")
# -c's lines in the order it prints them: the label of a value, and the form of a missing one.
DETAILS_SHOWN = (
    ("company_name", b"company_name=", b"company name(<empty>)"),
    ("last_name", b"last name=", b"last name(<empty>)"),
    ("first_name", b"first name=", b"first name(<empty>)"),
    ("email", b"email=", b"email(<empty>)"),
    ("phone", b"phone=", b"phone(<empty>)"),
)

# The labels of the exported key listing, and the names the facts give their values.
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
        byte = shown[i : i + 1]
        if byte == b"\\" and shown[i + 1 : i + 2] == b"\\":
            stored += b"\\"
            i += 2
        elif byte == b"\\" and shown[i + 1 : i + 2] == b"x" and len(shown) >= i + 4:
            try:
                stored.append(int(shown[i + 2 : i + 4].decode("ascii"), 16))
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
    {id, name, modules: [{id, name, keys}]}; a name is None when the store names nothing."""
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
                {"id": block["module"], "name": block.get("module_name"), "keys": block["keys"]}
            )
            block = {}
        elif line.startswith(b"Application Name:"):
            block["application_name"] = unescape_name(line[len(b"Application Name:") :])
        elif line.startswith(b"Application ID:"):
            block["application"] = _number(line[len(b"Application ID:") :], line)
        elif line.startswith(b"module:"):
            block["module_name"] = unescape_name(line[len(b"module:") :])
        elif line.startswith(b"module ID:"):
            block["module"] = _number(line[len(b"module ID:") :], line)
        elif line.startswith(b"keys:"):
            block["keys"] = _number(line[len(b"keys:") :], line)
        else:
            raise ParseError("-k printed a line this module does not know: %r" % line)
    if block:
        raise ParseError("-k ended inside a block: %r" % out[-200:])
    return applications


def keys_of(applications, application, module):
    """The key count -k shows for the module, 0 when it shows no such module."""
    for shown in applications:
        if shown["id"] == application:
            for shown_module in shown["modules"]:
                if shown_module["id"] == module:
                    return shown_module["keys"]
    return 0


def parse_customer(out):
    """The five details of -c's output, "" for one shown empty. A value that ran over its line
    (a file without its closing tag) keeps its line ends."""
    details = {}
    expected = list(DETAILS_SHOWN)
    last = None
    for line in raw_lines(out):
        if expected and line.startswith(expected[0][1]):
            last, label, _ = expected.pop(0)
            details[last] = text(line[len(label) :])
        elif expected and line == expected[0][2]:
            last = expected.pop(0)[0]
            details[last] = ""
        elif last is not None:
            details[last] += "\n" + text(line)
        else:
            raise ParseError("-c printed a line this module does not know: %r" % line)
    if expected:
        raise ParseError("-c did not show %s" % ", ".join(name for name, _, _ in expected))
    return details


def unusable_answer(value):
    """Why -S cannot take `value` as an answer (it reads one line each, and an empty one keeps
    the stored value), None when it can."""
    if value == "":
        return "is empty"
    if "\n" in value or "\r" in value:
        return "holds a line end"
    if "\0" in value:
        return "holds a NUL byte"
    return None


def parse_report(out):
    """The line of -r, None when it printed nothing."""
    shown = lines(out)
    return shown[0] if shown else None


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
                key[name] = text(line[len(label) :])
                break
        else:
            if last is None:
                raise ParseError("the listing printed a line this module does not know: %r" % line)
            key[last] += "\n" + text(line)
    if key:
        keys.append(key)
    return keys


class Console:
    """KorvelDisplayData on the managed host, run through the module's run_command."""

    def __init__(self, module, path=DEFAULT_CONSOLE):
        self.module = module
        self.path = path

    def run(self, args, data=None):
        """Runs the console with `args` (and `data` on standard input); returns rc and the
        bytes of standard output and standard error."""
        if not os.path.isfile(self.path) or not os.access(self.path, os.X_OK):
            raise ConsoleError(
                "KorvelDisplayData is not installed at %s (set the option console to where it is)"
                % self.path
            )
        rc, out, err = self.module.run_command(
            [self.path] + list(args),
            data=data,
            binary_data=True,
            encoding=None,
            environ_update={"LC_ALL": "C"},
        )
        return rc, out, err

    def show(self, args):
        """Runs an action that only shows something and checks its exit status."""
        rc, out, err = self.run(args)
        action = "-file" if args[0].startswith("-file") else args[0]
        if rc not in SHOWING_STATUSES[action]:
            raise ConsoleError(
                "KorvelDisplayData %s ended with exit status %d, which it does not give" % (action, rc),
                rc=rc,
                stdout_lines=lines(out),
                stderr_lines=lines(err),
            )
        return rc, out

    def overview(self):
        """-k: (whether a key store could be read, its applications)."""
        rc, out = self.show(["-k"])
        if rc == 1:
            if not out.startswith(NO_KEY_STORE):
                raise ConsoleError("KorvelDisplayData -k ended with 1: %s" % text(out).strip(), rc=rc)
            return False, []
        return True, parse_overview(out)

    def customer(self):
        """-c: the five details."""
        return parse_customer(self.show(["-c"])[1])


def delete_module_keys(console, application, module, check_mode):
    """Runs -d until -k shows no key of the module left, and returns the task's result.

    Reads the count with -k first: with no key nothing runs. In check mode nothing runs and
    `deleted` is the count that would go. Otherwise a run that fails or deletes nothing ends
    the loop with a ConsoleError that says how many keys did go; there are at most
    ceil(count / 16) + 1 runs.
    """
    _, applications = console.overview()
    before = keys_of(applications, application, module)
    result = {"changed": False, "deleted": 0, "left": before, "runs": 0, "stdout_lines": []}
    result["diff"] = {"before": "keys: %d\n" % before, "after": "keys: 0\n"}
    if before == 0:
        return result
    if check_mode:
        result.update(changed=True, deleted=before)
        return result

    left = before
    most_runs = -(-before // KEYS_PER_RUN) + 1
    while left > 0:
        if result["runs"] == most_runs:
            raise ConsoleError(
                "%d keys of module %d of application %d are left after %d runs of -d"
                % (left, module, application, most_runs),
                **result
            )
        rc, out, err = console.run(["-d", str(application), str(module)])
        result["runs"] += 1
        result["stdout_lines"] += lines(out)
        now = keys_of(console.overview()[1], application, module)
        # Exit status 1: the console found no key to delete, so none that went is its doing.
        gone = 0 if rc == 1 else max(left - now, 0)
        result["deleted"] += gone
        result["left"] = now
        result["changed"] = result["deleted"] > 0
        result["diff"]["after"] = "keys: %d\n" % now
        left = now
        if rc not in DELETION_STATUSES:
            raise ConsoleError(
                "KorvelDisplayData -d ended with exit status %d, which it does not give; "
                "%d keys deleted" % (rc, result["deleted"]),
                rc=rc,
                stderr_lines=lines(err),
                **result
            )
        if rc not in (0, 1) or (rc == 1 and now > 0) or (rc == 0 and gone == 0):
            why = "\n".join(lines(out)) or "it deleted no key"
            raise ConsoleError(
                "KorvelDisplayData -d %d %d ended with exit status %d: %s; %d keys deleted, %d left"
                % (application, module, rc, why, result["deleted"], now),
                rc=rc,
                stderr_lines=lines(err),
                **result
            )
    return result
