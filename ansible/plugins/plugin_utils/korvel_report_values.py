# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The values of a korvel_info result as the fleet report reads them: each of the type
korvel_info returns it as, or not known. A result comes from a workstation, over SSH or left in
a shared folder, so nothing of it is taken on trust."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import re

DETAILS = ("company_name", "last_name", "first_name", "email", "phone")
# The console's default bounds, for results that carry none.
SOON_DAYS = 30
WEEK_DAYS = 7


# The most a result may hold, as JSON: a pulled file's bound, for results over SSH too.
LARGEST = 4 * 2**20


def bounded(result):
    """`result` when its JSON is LARGEST or less; else a failed result saying why, so that no one
    workstation fills the report's files and its failure with megabytes."""
    try:
        size = len(json.dumps(result, ensure_ascii=False).encode("utf-8", "replace"))
    except (TypeError, ValueError, RecursionError):
        return dict(failed=True, msg="its result cannot be read as JSON")
    if size <= LARGEST:
        return result
    return dict(failed=True, msg="its result holds %.1f MiB, more than the %d MiB a result may hold, and is not read"
                % (size / 2.0**20, LARGEST >> 20))


# The deepest a result or the state nests, as JSON: the real shapes nest about ten deep. A
# document deeper is refused before it is parsed, so that no file can exhaust the parser.
DEEPEST = 64
_STRING = re.compile(r'"[^"\\]*(?:\\.[^"\\]*)*"', re.S)
_NOT_BRACKET = re.compile(r"[^\[\]{}]+")


def nesting(document):
    """How deep the JSON text `document` nests its arrays and objects (0 for a scalar), counted
    before it is parsed: brackets inside strings are not counted."""
    depth = deepest = 0
    for bracket in _NOT_BRACKET.sub("", _STRING.sub("", document)):
        if bracket in "[{":
            depth += 1
            deepest = max(deepest, depth)
        else:
            depth -= 1
    return deepest


def parsed(document):
    """The JSON text `document` parsed; ValueError, saying why, for one that is no JSON or that
    nests deeper than DEEPEST."""
    if nesting(document) > DEEPEST:
        raise ValueError("it nests deeper than %d levels" % DEEPEST)
    return json.loads(document)


def number(value):
    """A count or a number of days as a result gives it; None for one of another type, which
    is not known."""
    return value if isinstance(value, int) and not isinstance(value, bool) else None


def dicts(value):
    """The dicts of a list a result gives; none for a value of another type."""
    return [item for item in value if isinstance(item, dict)] if isinstance(value, list) else []


def text(value):
    return value if isinstance(value, str) else None


def _of_type(value, kinds, none=True):
    return (none and value is None) or (isinstance(value, kinds) and not (isinstance(value, bool) and bool not in kinds))


def odd_values(result):
    """The names of the values of `result` that are not of the type korvel_info returns them as:
    each is read as not known, and the workstation's row says so."""
    odd = []
    for name, kinds in (("key_store_read", (bool,)), ("applications", (list,)), ("undated_keys", (int,)),
                        ("customer", (dict,)), ("import_counts", (dict,)), ("import_modified", (str,)),
                        ("exported_key_dates", (list,)), ("findings", (list,)), ("state", (str,))):
        if not _of_type(result.get(name), kinds):
            odd.append(name)
    for application in dicts(result.get("applications")):
        if any(not _of_type(m.get("key_count"), (int,), none=False) for m in dicts(application.get("modules"))):
            odd.append("key_count")
            break
    if isinstance(result.get("customer"), dict) and not all(
            _of_type(result["customer"].get(detail), (str,)) for detail in DETAILS):
        odd.append("customer details")
    if isinstance(result.get("import_counts"), dict) and not all(
            _of_type(result["import_counts"].get(count), (int,), none=False) for count in ("imported", "total")):
        odd.append("import counts")
    for field, kinds in (("key_number", (int,)), ("days_left", (int,)), ("stored", (bool,)), ("file", (str,)),
                         ("expiration_date", (str,))):
        if not all(_of_type(key.get(field), kinds) for key in dicts(result.get("exported_key_dates"))):
            odd.append(field)
    if not all(_of_type(f.get(field), (str,), none=False) for f in dicts(result.get("findings"))
               for field in ("what", "state", "words")):
        odd.append("findings' words")
    return odd


def default_bounds():
    return dict(warning=SOON_DAYS, critical=WEEK_DAYS)


def plural(count, one, many=None):
    return "%d %s" % (count, one if count == 1 else (many or one + "s"))


def bounds_in(result):
    """The bounds the console judged `result` by, when it says them whole; else None."""
    bounds = result.get("bounds") if isinstance(result, dict) else None
    if isinstance(bounds, dict) and number(bounds.get("warning")) is not None \
            and number(bounds.get("critical")) is not None:
        return dict(warning=bounds["warning"], critical=bounds["critical"])
    return None


def bounds_of(results):
    """The bounds the report's headings and summary name: those the console judged most of the
    results by (each workstation's settings may hold its own), the console's defaults on a tie or
    when none says any, so that no one workstation renames the columns of all."""
    counts = {}
    for result in results.values():
        bounds = bounds_in(result)
        if bounds is not None:
            pair = (bounds["warning"], bounds["critical"])
            counts[pair] = counts.get(pair, 0) + 1
    default = default_bounds()
    default_pair = (default["warning"], default["critical"])
    if not counts:
        return default
    most = max(counts.values())
    pairs = sorted(pair for pair, count in counts.items() if count == most)
    warning, critical = default_pair if default_pair in pairs else pairs[0]
    return dict(warning=warning, critical=critical)
