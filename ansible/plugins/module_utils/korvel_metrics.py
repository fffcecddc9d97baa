# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The exported key files the metrics collector names (/etc/default/korvel-metrics), whose form
the option exported_files of korvel_info shares, and the expansion of their patterns.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import glob
import re
import shlex

SETTINGS_PATH = "/etc/default/korvel-metrics"
SETTING = "KORVEL_METRICS_FILES"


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
