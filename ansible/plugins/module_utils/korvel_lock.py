# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The host's lock: the tasks that change something on a host, and the console's own -d, -S and
-w, take turns.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import errno
import fcntl
import grp
import os
import stat
import time

from ansible_collections.tarn.korvel.plugins.module_utils import korvel


# How often the lock is taken again when its path names another file once it is held: only root
# can replace it, and a file replaced that often is refused rather than chased for ever.
MOST_TAKES = 10


class HostLock:
    """An exclusive lock on LOCK_PATH, held while the object is used as a context manager, so
    that the tasks that change something on a host take turns. Waits at most `timeout`
    seconds for another task, or a console run by hand, to let go. With `console`, the console
    is handed the lock for as long as it is held.

    The file and its folder must be `owner`'s (root's) and writable by no one else: whoever
    could remove or replace the file could let a second change run beside the first. Such a
    lock is refused, as the console refuses it. A lock taken on a file that its path no longer
    names (removed or replaced while this task waited) is let go and taken again."""

    def __init__(self, timeout, path=korvel.LOCK_PATH, console=None, owner=0):
        self.timeout = timeout
        self.path = path
        self.fd = None
        self.console = console
        self.owner = owner

    def _refused(self, why):
        return korvel.ConsoleError("the lock %s is refused: %s; nothing was run" % (self.path, why))

    def _check(self, status, what):
        if status.st_uid != self.owner:
            raise self._refused("%s is not root's" % what)
        if status.st_mode & (stat.S_IWGRP | stat.S_IWOTH):
            raise self._refused("%s may be written by others than root" % what)

    def _make(self, flags):
        # As the package's tmpfiles.d line makes it: a folder only root writes, a file that the
        # lock's group may open.
        if os.geteuid() != self.owner:
            raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT))
        try:
            os.mkdir(os.path.dirname(self.path), 0o755)
        except FileExistsError:
            pass
        fd = os.open(self.path, flags | os.O_CREAT | os.O_EXCL, 0o600)
        try:
            os.fchown(fd, -1, grp.getgrnam(korvel.LOCK_GROUP).gr_gid)
            os.fchmod(fd, 0o640)
        except (KeyError, OSError):
            pass
        return fd

    def _open(self):
        # Read-only is enough for flock, and lets the lock's group take it; never through a link.
        try:
            folder = os.lstat(os.path.dirname(self.path))
        except FileNotFoundError:
            folder = None
        if folder is not None:
            if not stat.S_ISDIR(folder.st_mode):
                raise self._refused("its folder is not a folder")
            self._check(folder, "its folder")
        flags = os.O_RDONLY | os.O_CLOEXEC | os.O_NOFOLLOW | os.O_NONBLOCK
        for _attempt in range(3):
            try:
                fd = os.open(self.path, flags)
                break
            except FileNotFoundError:
                pass
            try:
                fd = self._make(flags)
                break
            except FileExistsError:
                pass
        else:
            raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT))
        try:
            status = os.fstat(fd)
            if not stat.S_ISREG(status.st_mode):
                raise OSError(errno.EINVAL, os.strerror(errno.EINVAL))
            self._check(status, "it")
        except BaseException:
            os.close(fd)
            raise
        return fd

    def _still_named(self):
        try:
            named = os.lstat(self.path)
        except OSError:
            return False
        held = os.fstat(self.fd)
        return (named.st_dev, named.st_ino) == (held.st_dev, held.st_ino)

    def __enter__(self):
        deadline = time.monotonic() + self.timeout
        for take in range(MOST_TAKES + 1):
            if take == MOST_TAKES:
                raise self._refused("its path named another file each of %d times it was taken" % MOST_TAKES)
            try:
                self.fd = self._open()
            except OSError as error:
                raise korvel.ConsoleError(
                    "cannot open the lock %s: %s" % (self.path, error.strerror)
                )
            while True:
                try:
                    fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    break
                except OSError as error:
                    if error.errno not in (errno.EAGAIN, errno.EACCES):
                        os.close(self.fd)
                        raise
                if time.monotonic() > deadline:
                    os.close(self.fd)
                    self.fd = None
                    raise korvel.ConsoleError(
                        "another task held the lock %s for more than %d seconds (the option "
                        "timeout); nothing was run" % (self.path, self.timeout)
                    )
                time.sleep(0.1)
            if self._still_named():
                break
            os.close(self.fd)
            self.fd = None
        if self.console is not None:
            self.console.lock = self
        return self

    def __exit__(self, *exc):
        if self.console is not None:
            self.console.lock = None
        os.close(self.fd)
        self.fd = None
        return False
