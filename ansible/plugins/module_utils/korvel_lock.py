# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The host's lock: the tasks that change something on a host, and the console's own -d, -S and
-w, take turns.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import errno
import fcntl
import os
import time

try:
    from ansible_collections.tarn.korvel.plugins.module_utils import korvel
except ImportError:  # the unit tests, which import the files from their folder
    import korvel


class HostLock:
    """An exclusive lock on LOCK_PATH, held while the object is used as a context manager, so
    that the tasks that change something on a host take turns. Waits at most `timeout`
    seconds for another task, or a console run by hand, to let go. With `console`, the console
    is handed the lock for as long as it is held."""

    def __init__(self, timeout, path=korvel.LOCK_PATH, console=None):
        self.timeout = timeout
        self.path = path
        self.fd = None
        self.console = console

    def _open(self):
        # Read-only is enough for flock, and lets a file another user made serve as well. An
        # existing file is opened without O_CREAT, which fs.protected_regular refuses for a file
        # another user made in the sticky /run/lock; never through a link.
        flags = os.O_RDONLY | os.O_CLOEXEC | os.O_NOFOLLOW | os.O_NONBLOCK
        for _ in range(3):
            try:
                return os.open(self.path, flags)
            except FileNotFoundError:
                pass
            try:
                return os.open(self.path, flags | os.O_CREAT | os.O_EXCL, 0o644)
            except FileExistsError:
                pass
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT))

    def __enter__(self):
        try:
            self.fd = self._open()
        except OSError as error:
            raise korvel.ConsoleError("cannot open the lock %s: %s" % (self.path, error.strerror))
        deadline = time.monotonic() + self.timeout
        while True:
            try:
                fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                if self.console is not None:
                    self.console.lock = self
                return self
            except OSError as error:
                if error.errno not in (errno.EAGAIN, errno.EACCES):
                    raise
            if time.monotonic() > deadline:
                os.close(self.fd)
                raise korvel.ConsoleError(
                    "another task held the lock %s for more than %d seconds (the option timeout); "
                    "nothing was run" % (self.path, self.timeout)
                )
            time.sleep(0.1)

    def __exit__(self, *exc):
        if self.console is not None:
            self.console.lock = None
        os.close(self.fd)
        self.fd = None
        return False
