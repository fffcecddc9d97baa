# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The customer details as the console shows them (-c) and asks for them (-S): its lines read,
and what an answer to -S may hold."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.tarn.korvel.plugins.module_utils.korvel import DETAILS_ASKED, ParseError, lines, raw_lines, text

# The prompts of -S, in the order it asks.
PROMPT_LABELS = (b"Company name", b"First name", b"Last name", b"Email", b"Phone")

# -c reads each line of the customer details file in pieces of 255 bytes and shows only what
# stands in the first. The manager console stores a detail as two blanks, its opening tag, the
# value and its closing tag on one line, so a value of more bytes than this cannot be shown whole.
LINE_PIECE = 255
STORED_INDENT = 2
LONGEST_DETAIL = dict(
    (name, LINE_PIECE - STORED_INDENT - len("<%s></%s>" % (name, name))) for name in DETAILS_ASKED
)
# -c's lines in the order it prints them: the label of a value, and the form of a missing one.
DETAILS_SHOWN = (
    ("company_name", b"company_name=", b"company name(<empty>)"),
    ("last_name", b"last name=", b"last name(<empty>)"),
    ("first_name", b"first name=", b"first name(<empty>)"),
    ("email", b"email=", b"email(<empty>)"),
    ("phone", b"phone=", b"phone(<empty>)"),
)


def parse_customer(out):
    """The five details of -c's output, "" for one shown empty. A value that ran over its line
    (a file without its closing tag) keeps its line ends."""
    details = {}
    expected = list(DETAILS_SHOWN)
    last = None
    for line in raw_lines(out):
        if expected and line.startswith(expected[0][1]):
            last, label = expected.pop(0)[:2]
            details[last] = text(line[len(label):])
        elif expected and line == expected[0][2]:
            last = expected.pop(0)[0]
            details[last] = ""
        elif last is not None:
            details[last] += "\n" + text(line)
        else:
            raise ParseError("-c printed a line this module does not know: %r" % line)
    if expected:
        raise ParseError("-c did not show %s" % ", ".join(entry[0] for entry in expected))
    return details


def unusable_answer(name, value):
    """Why -S cannot take `value` as the answer for the detail `name` (it reads one line each,
    and an empty one keeps the stored value), or -c could not show it whole once stored; None
    when it can."""
    if value == "":
        return "is empty"
    if "\n" in value or "\r" in value:
        return "holds a line end"
    if "\0" in value:
        return "holds a NUL byte"
    size = len(value.encode("utf-8"))
    if size > LONGEST_DETAIL[name]:
        return "has %d bytes, and -c shows at most %d of it whole" % (size, LONGEST_DETAIL[name])
    return None


def split_prompts(out, before):
    """The output of -S with each of its five prompts on a line of its own: the prompts end in
    a colon without a line end, so they run together with what follows. `before` holds the
    details the prompts show. Output that does not begin with those prompts is left as it is."""
    shown = []
    rest = out
    for name, label in zip(DETAILS_ASKED, PROMPT_LABELS):
        value = before[name].encode("utf-8") if before[name] else b"<empty>"
        prompt = label + b" (" + value + b"):"
        if not rest.startswith(prompt):
            return lines(out)
        shown.append(text(prompt))
        rest = rest[len(prompt):]
    return shown + lines(rest)
