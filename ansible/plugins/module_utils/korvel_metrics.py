# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""What KorvelDisplayData --metrics prints, read back for korvel_info: each exported key's dates
and whether it is still stored, each file named and whether it could be read, the dated keys of
each module, when the last import was. No sample holds a key string, so nothing read here does.

Also the settings of the metrics collector (/etc/default/korvel-metrics), whose form the
option exported_files of korvel_info shares, and the expansion of their patterns.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import datetime
import glob
import re
import shlex

try:
    from ansible_collections.tarn.korvel.plugins.module_utils.korvel import ParseError, unescape_name
except ImportError:  # the unit tests, which import the file from its folder
    from korvel import ParseError, unescape_name

SETTINGS_PATH = "/etc/default/korvel-metrics"
SETTING = "KORVEL_METRICS_FILES"
DAY = 86400

_SAMPLE = re.compile(r"^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (-?[0-9]+)$")
_LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"(,|$)')


def label_value(escaped):
    """A label value as --metrics writes it (the name as -k shows it, then \\\\ and \\" escaped
    for the format) back to its text."""
    shown = re.sub(r"\\(.)", lambda match: "\n" if match.group(1) == "n" else match.group(1), escaped)
    return unescape_name(shown.encode("utf-8"))


def samples(text):
    """The samples of the exposition text `text`: (family, {label: value}, integer value)."""
    found = []
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        match = _SAMPLE.match(line)
        if match is None:
            raise ParseError("--metrics printed a line that is no sample: %r" % line)
        labels = {}
        rest = match.group(2) or ""
        while rest:
            label = _LABEL.match(rest)
            if label is None:
                raise ParseError("--metrics printed labels that do not read: %r" % line)
            labels[label.group(1)] = label_value(label.group(2))
            rest = rest[label.end():]
        found.append((match.group(1), labels, int(match.group(3))))
    return found


def moment(seconds):
    """A timestamp as a UTC datetime; None for one that no date of the years 1970 to 9999 shows
    (any user can plant an import report whose time is past 9999)."""
    if seconds < 0:
        return None
    try:
        return datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=seconds)
    except OverflowError:
        return None


def day(seconds):
    """The UTC day of a timestamp, as YYYY-MM-DD; None when it cannot be shown (moment)."""
    shown = moment(seconds)
    return None if shown is None else shown.date().isoformat()


def exported(text):
    """The exported key data of --metrics: (keys, files, undated keys, import time).

    keys: one dict per exported key (file, key_number, application, module, computer,
    start_date, expiration_date, stored), in the order of the files; the expiration date is the
    day the expiry timestamp ends (the day before it). files: one dict per file named (file,
    readable, dates_unreadable). undated: the stored keys no exported key dates, summed over the
    modules. The import time is the report's modification time, ISO 8601 in UTC, or None. A time
    that cannot be shown (before 1970, past 9999) is None, and the rest is read as ever."""
    keys = {}
    files = {}
    module_keys = {}
    dated = {}
    imported = None
    for family, labels, value in samples(text):
        if family in ("korvel_exported_key_expiry_timestamp_seconds",
                      "korvel_exported_key_start_timestamp_seconds", "korvel_exported_key_stored"):
            key = keys.setdefault((labels["file"], labels["key_number"]), dict(
                file=labels["file"], key_number=int(labels["key_number"]),
                application=labels["application"], module=labels["module"],
                computer=labels.get("computer"), start_date=None, expiration_date=None, stored=False))
            if "computer" in labels:
                key["computer"] = labels["computer"]
            if family.endswith("expiry_timestamp_seconds"):
                key["expiration_date"] = day(value - DAY)
            elif family.endswith("start_timestamp_seconds"):
                key["start_date"] = day(value)
            else:
                key["stored"] = value == 1
        elif family == "korvel_exported_key_file_readable":
            files.setdefault(labels["file"], dict(file=labels["file"], dates_unreadable=None))["readable"] = value == 1
        elif family == "korvel_exported_key_dates_unreadable":
            files.setdefault(labels["file"], dict(file=labels["file"], readable=True))["dates_unreadable"] = value
        elif family == "korvel_module_keys":
            module_keys[(labels["application"], labels["module"])] = value
        elif family == "korvel_module_keys_dated":
            dated[(labels["application"], labels["module"])] = value
        elif family == "korvel_import_report_modified_timestamp_seconds":
            shown = moment(value)
            imported = None if shown is None else shown.isoformat() + "Z"
    undated = sum(count - dated.get(module, 0) for module, count in module_keys.items())
    return list(keys.values()), list(files.values()), undated, imported


def settings_files(path=SETTINGS_PATH):
    """The paths and patterns KORVEL_METRICS_FILES holds in the collector's settings file, read as
    the shell reads it; None when the file does not exist."""
    try:
        with open(path, encoding="utf-8", errors="surrogateescape") as settings:
            text = settings.read()
    except FileNotFoundError:
        return None
    value = ""
    for word in shlex.split(text, comments=True):
        if word.startswith(SETTING + "="):
            value = word[len(SETTING) + 1:]
    return split_files(value)


def split_files(value):
    """The collector's rule: one path or pattern per line when the value holds a line end
    (blanks around each dropped, blanks inside kept), else blank-separated ones."""
    if "\n" in value:
        return [line.strip(" \t") for line in value.split("\n") if line.strip(" \t")]
    return value.split()


def expand(patterns):
    """The files `patterns` name, as the collector finds them: a path as it is, a pattern (with
    *, ? or [) as the files it matches, in order; and the number of matches of each pattern."""
    files = []
    matches = {}
    for pattern in patterns:
        if re.search(r"[*?[]", pattern):
            found = sorted(glob.glob(pattern))
            files.extend(found)
            matches.setdefault(pattern, len(found))
        else:
            files.append(pattern)
    return files, matches
