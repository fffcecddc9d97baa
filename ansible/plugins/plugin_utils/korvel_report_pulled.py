# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The results workstations leave themselves, for a fleet report that reaches none of them:
each workstation plays korvel_info from a timer (ansible-pull) and writes what it returned,
with when, as <folder>/<workstation>.json - {"format": 1, "written": "2026-12-14T06:00:00Z",
"result": {...}}. The files are written by the workstations, so each is read as outside input:
a regular file, not followed through a link, of at most 4 MiB, of that shape, written within
the last hours the report allows and not later than now."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import datetime
import errno
import json
import os
import re
import stat

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_memory as memory
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import LARGEST

FORMAT = 1
MAX_AGE_HOURS = 26
# A name that is a file name of the folder, never a path out of it or a hidden file.
NAME = re.compile(r"[A-Za-z0-9_][A-Za-z0-9._-]*")
# A workstation's clock a little ahead of the controller's is no fault of the result.
AHEAD = datetime.timedelta(minutes=10)


def _bytes(path):
    fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise ValueError("it is not a regular file")
        chunks, size = [], 0
        while size <= LARGEST:
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
    finally:
        os.close(fd)
    if size > LARGEST:
        raise ValueError("it is larger than %d MiB" % (LARGEST >> 20))
    return b"".join(chunks)


def _not_reached(words):
    return {"unreachable": True, "msg": words}


def one(folder, name, now, max_age_hours=MAX_AGE_HOURS):
    """(korvel_info's result, the moment it was written) of workstation `name`; when there is
    none to take, (a result not reached that says why, None)."""
    if not NAME.fullmatch(name):
        return _not_reached("no pulled result: the name %r is not a file name of %s" % (name, folder)), None
    path = os.path.join(folder, name + ".json")
    try:
        document = memory.as_text(json.loads(_bytes(path).decode("utf-8")))
    except OSError as error:
        if error.errno == errno.ENOENT:
            return _not_reached("no pulled result: %s is missing" % path), None
        if error.errno == errno.ELOOP:
            return _not_reached("no pulled result: %s is a link, which is not followed" % path), None
        return _not_reached("no pulled result: %s could not be read: %s" % (path, error.strerror)), None
    except (ValueError, UnicodeDecodeError) as error:
        return _not_reached("no pulled result: %s could not be read: %s" % (path, error)), None
    except RecursionError:
        return _not_reached("no pulled result: %s could not be read: it nests deeper than JSON is read" % path), None
    if not (isinstance(document, dict) and document.get("format") == FORMAT and memory.is_moment(document.get("written"))
            and isinstance(document.get("result"), dict)):
        return _not_reached("no pulled result: %s is not one (format %d, written, result)" % (path, FORMAT)), None
    written = memory.moment_of(document["written"])
    if written > now + AHEAD:
        return _not_reached("no pulled result: %s says it was written %s, later than now"
                            % (path, memory.words_of(document["written"]))), None
    if now - written > datetime.timedelta(hours=max_age_hours):
        return _not_reached("no pulled result: the last, in %s, was written %s, more than %d hours ago"
                            % (path, memory.words_of(document["written"]), max_age_hours)), None
    return document["result"], written


def read(folder, names, now, max_age_hours=MAX_AGE_HOURS):
    """The results of the workstations `names` that `folder` holds ({name: result}, each not
    reached when it holds none to take, saying why) and when each taken one was gathered, as
    its file says it was written ({name: moment})."""
    results, gathered_at = {}, {}
    for name in names:
        results[name], moment = one(folder, name, now, max_age_hours)
        if moment is not None:
            gathered_at[name] = moment
    return results, gathered_at
