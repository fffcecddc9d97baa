# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The results workstations leave themselves, for a fleet report that reaches none of them:
each workstation plays korvel_info from a timer (ansible-pull) and writes what it returned,
with when, as <folder>/<workstation>.json - {"format": 1, "written": "2026-12-14T06:00:00Z",
"result": {...}} - signed with its SSH host key in <workstation>.json.sig. The files are written
by the workstations, so each is read as outside input: a regular file, not followed through a
link, of at most 4 MiB, signed for that workstation by its own key, of that shape, written
within the last hours the report allows and not later than now."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import concurrent.futures
import datetime
import errno
import os
import stat

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_memory as memory
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_signature import LARGEST_SIGNATURE, PRINCIPAL
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import LARGEST, parsed

FORMAT = 1
MAX_AGE_HOURS = 26
# A name that is a file name of the folder, never a path out of it or a hidden file.
NAME = PRINCIPAL
# A workstation's clock a little ahead of the controller's is no fault of the result.
AHEAD = datetime.timedelta(minutes=10)


def bounded_bytes(path, largest=LARGEST):
    """The bytes of the regular file `path`, not followed through a link and never waited on (a
    named pipe), of at most `largest` bytes; raises OSError, or ValueError saying why not."""
    fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise ValueError("it is not a regular file")
        chunks, size = [], 0
        while size <= largest:
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
    finally:
        os.close(fd)
    if size > largest:
        bound = "%d MiB" % (largest >> 20) if largest >= 2**20 else "%d KiB" % (largest >> 10)
        raise ValueError("it is larger than " + bound)
    return b"".join(chunks)


def _not_reached(words):
    return {"unreachable": True, "msg": words}


def _unreadable(path, error):
    """Why the file `path` could not be read, in words."""
    if isinstance(error, OSError):
        if error.errno == errno.ENOENT:
            return "%s is missing" % path
        if error.errno == errno.ELOOP:
            return "%s is a link, which is not followed" % path
        return "%s could not be read: %s" % (path, error.strerror)
    return "%s could not be read: %s" % (path, error)


def one(folder, name, now, signers, max_age_hours=MAX_AGE_HOURS):
    """(korvel_info's result, the moment it was written) of workstation `name`, its file signed
    for it as `signers` (korvel_report_signature.Signers) allow; when there is none to take, (a
    result not reached that says why, None)."""
    if not NAME.fullmatch(name):
        return _not_reached("no pulled result: the name %r is not a file name of %s" % (name, folder)), None
    path = os.path.join(folder, name + ".json")
    try:
        data = bounded_bytes(path)
    except (OSError, ValueError) as error:
        return _not_reached("no pulled result: " + _unreadable(path, error)), None
    try:
        signature = bounded_bytes(path + ".sig", LARGEST_SIGNATURE)
    except (OSError, ValueError) as error:
        return _not_reached("no pulled result: %s is not signed: %s" % (path, _unreadable(path + ".sig", error))), None
    refusal = signers.refusal(name, data, signature)
    if refusal:
        return _not_reached("no pulled result: %s is not taken: %s" % (path, refusal)), None
    try:
        document = memory.as_text(parsed(data.decode("utf-8")))
    except (ValueError, UnicodeDecodeError) as error:
        return _not_reached("no pulled result: %s could not be read: %s" % (path, error)), None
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


def read(folder, names, now, signers, max_age_hours=MAX_AGE_HOURS):
    """The results of the workstations `names` that `folder` holds ({name: result}, each not
    reached when it holds none to take, saying why) and when each taken one was gathered, as
    its file says it was written ({name: moment}). The files are checked side by side, one
    ssh-keygen a processor at a time."""
    results, gathered_at = {}, {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        taken = pool.map(lambda name: one(folder, name, now, signers, max_age_hours), names)
        for name, (result, moment) in zip(names, taken):
            results[name] = result
            if moment is not None:
                gathered_at[name] = moment
    return results, gathered_at
