# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The deletion loop of korvel_keys: -d until -k shows no key of the module left, each key
counted once, whatever a run reports or fails to.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import re

from ansible_collections.tarn.korvel.plugins.module_utils import korvel, korvel_store

# Said in place of a run's lines when the key strings they might hold could not be read.
WITHHELD = "(the console's lines are withheld: the key store's key strings could not be read to replace them)"


FAILED_KEY = re.compile(rb"^Error, can not delete key \d+ of (\d+), ")
INTERRUPTED_AT = re.compile(rb"^Interrupted (?:after|at) key (\d+) of \d+; ")


def reported_deleted(rc, out, taken):
    """The keys a run of -d deleted, as its exit status and lines tell: for when the key store
    cannot be read to count them. `taken` is how many keys the run was to take."""
    failed = [FAILED_KEY.match(line) for line in korvel.raw_lines(out)]
    failed = [match for match in failed if match]
    if failed:
        taken = int(failed[0].group(1))
    for line in korvel.raw_lines(out):
        interrupted = INTERRUPTED_AT.match(line)
        if interrupted:
            return max(int(interrupted.group(1)) - len(failed), 0)
    if rc in (0, 3):
        return max(taken - len(failed), 0)
    return 0


def delete_module_keys(console, application, module, check_mode, store=None):
    """Runs -d until -k shows no key of the module left, and returns the task's result.

    Reads the count with -k first: with no key nothing runs, and with no key store that can be
    read the task fails before anything runs. In check mode nothing runs and `deleted` is the
    count that would go, `left` 0. Otherwise a run that fails, passes its time or deletes nothing ends
    the loop with a ConsoleError that says how many keys did go: by -k's count before and after
    each run, or, when the store cannot be read after a run, by what the runs reported. There
    are at most ceil(count / 16) + 1 runs.

    The module's key strings are read from the key store at `store` (the console's): check mode
    predicts the keys -d would refuse (a NUL byte) as not deleted, and every line returned, or
    quoted in a message, has each key string replaced by "key N", its place in the module; when
    they cannot be read, the lines are withheld.
    """
    read, applications = console.overview()
    if not read:
        raise korvel.ConsoleError(
            korvel.sentence(console.unread_store_line, " Nothing was run"),
            changed=False,
            deleted=0,
            left=None,
            runs=0,
        )
    before = korvel.keys_of(applications, application, module)
    result = {"changed": False, "deleted": 0, "left": before, "runs": 0, "stdout_lines": [], "stderr_lines": []}
    result["diff"] = {"before": "keys: %d\n" % before, "after": "keys: 0\n"}
    if before == 0:
        return result
    keys = korvel_store.module_keys(application, module, store or korvel_store.KEY_STORE)
    if check_mode:
        return _predicted(result, keys, before)
    _Deletion(console, application, module, keys, result).run_until_empty(before)
    return result


def _predicted(result, keys, before):
    """What a run would give, in check mode: every key gone, none left, but for those -d would
    refuse."""
    deleted, refused = (before, []) if keys is None or len(keys) != before else \
        korvel_store.refused_in_check_mode(keys, korvel.KEYS_PER_RUN)
    result.update(changed=deleted > 0, deleted=deleted, left=before - deleted)
    result["diff"]["after"] = "keys: %d\n" % (before - deleted)
    if refused:
        result["msg"] = (
            "-d would refuse %s (a NUL byte, which no command line can carry) and stop there: "
            "%d keys deleted, %d left." % (
                ", ".join("key %d" % number for number in refused), deleted, before - deleted))
    return result


class _Deletion(object):
    """The runs of -d on one module, and the task's result they make (`result`, updated as they
    go). `keys` are the module's key strings, None when they could not be read."""

    def __init__(self, console, application, module, keys, result):
        self.console, self.application, self.module, self.keys, self.result = (
            console, application, module, keys, result)
        self.command = "KorvelDisplayData -d %d %d" % (application, module)

    def shown(self, data):
        """A run's lines as the result may hold them: no key string in them."""
        if self.keys is None:
            return [WITHHELD] if data else []
        return korvel_store.without_key_strings(korvel.lines(data), self.keys)

    def run_until_empty(self, before):
        left = before
        most_runs = -(-before // korvel.KEYS_PER_RUN) + 1
        while left > 0:
            if self.result["runs"] == most_runs:
                raise korvel.ConsoleError(
                    "%d keys of module %d of application %d are left after %d runs of -d."
                    % (left, self.module, self.application, most_runs),
                    **self.result
                )
            left = self._run_once(left)

    def _run_once(self, left):
        """One run of -d, counted; returns the keys left. Raises ConsoleError when the loop must
        end."""
        result = self.result
        timed_out = None
        try:
            rc, out, err = self.console.run(["-d", str(self.application), str(self.module)])
        except korvel.TimedOut as error:
            timed_out, rc, out, err = error, None, error.out, error.err
        result["runs"] += 1
        result["stdout_lines"] += self.shown(out)
        result["stderr_lines"] += self.shown(err)
        now, gone = self._counted(rc, out, left)
        result["deleted"] += gone
        result["left"] = now
        result["changed"] = result["deleted"] > 0
        result["diff"]["after"] = "keys: %s\n" % ("unknown" if now is None else now)
        done = "%d keys deleted, %s left" % (result["deleted"], "an unknown number" if now is None else now)
        if timed_out is not None:
            said = timed_out.msg if self.keys is not None else \
                re.sub(r"(process \d+) \(.*?\)(,|$)", r"\1\2", timed_out.msg)
            said = korvel_store.without_key_strings([said], self.keys or [])[0]
            raise korvel.ConsoleError(korvel.sentence(said, "; ", done), **result)
        self._stop_unless_well(rc, out, now, gone, done)
        return now

    def _counted(self, rc, out, left):
        """The keys left after a run (None when the store cannot be read) and those it deleted:
        by -k's count, or, without it, by what the run reported."""
        read, applications = self.console.overview()
        if not read:
            return None, reported_deleted(rc, out, min(left, korvel.KEYS_PER_RUN))
        now = korvel.keys_of(applications, self.application, self.module)
        # Exit status 1: the console found no key to delete, so none that went is its doing.
        return now, 0 if rc == 1 else max(left - now, 0)

    def _stop_unless_well(self, rc, out, now, gone, done):
        result = self.result
        if now is None:
            raise korvel.ConsoleError(
                korvel.sentence(
                    self.console.unread_store_line.rstrip("."),
                    " after run %d of -d, which ended with exit status %d; " % (result["runs"], rc),
                    "%d keys deleted as the runs reported" % result["deleted"],
                ),
                rc=rc,
                **result
            )
        if rc not in korvel.DELETION_STATUSES:
            raise korvel.ConsoleError(
                korvel.sentence(self.command, " ended with exit status %d, which it does not give; " % rc, done),
                rc=rc,
                **result
            )
        if rc not in (0, 1) or (rc == 1 and now > 0) or (rc == 0 and gone == 0):
            why = " ".join(self.shown(out)) or "it deleted no key."
            raise korvel.ConsoleError(
                korvel.sentence(self.command, " ended with exit status %d (%s): %s" % (rc, done, why)),
                rc=rc,
                **result
            )
