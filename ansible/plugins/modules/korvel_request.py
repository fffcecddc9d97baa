#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: korvel_request
short_description: Has the manager console export the key request file, and says which file it wrote
description:
  - Runs C(KorvelDisplayData -w), which checks the stored customer details and has the manager
    console export the request file into the desktop folder, under the workstation's lock
    (C(/run/korvel-display-data/lock)), as C(korvel_customer) and C(korvel_keys) take it.
  - The file's name and content are the manager console's business. The module finds it as
    the one regular file of C(folder) that is new or whose content changed across the run (by
    name and SHA-256; a file over 4 MiB by its size and time), and returns its path, size,
    checksums and time; never its content.
  - A C(-w) that names a detail missing ("Company name is not filled in, ...") or says C(export
    return N) (the manager console failed), or a run after which no file or more than one file
    is new or changed, fails the task with the console's line.
  - In check mode only C(-c) runs; C(would_export) says whether C(-w) would run, and C(missing)
    and C(msg) which details it would name missing, in the console's words.
version_added: 5.1.0
author: Korvel developers (@korvel)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - tarn.korvel.korvel
options:
  folder:
    description: The desktop folder the manager console exports into, as the console names it.
    type: path
    default: /home/valdro/Desktop
attributes:
  check_mode:
    support: full
    details: Only C(-c) runs; nothing is exported.
  diff_mode:
    support: none
  platform:
    platforms: posix
notes:
  - Needs root on the workstation (C(become)), as the console's other changes do.
"""

EXAMPLES = r"""
- name: Have the manager console export the request file
  tarn.korvel.korvel_request:
  become: true
  register: korvel_request

- name: Fetch it to the controller, its checksum verified
  ansible.builtin.fetch:
    src: "{{ korvel_request.path }}"
    dest: "{{ playbook_dir }}/requests/{{ inventory_hostname }}/"
    flat: true
  become: true
  register: korvel_fetched
  when: not ansible_check_mode
"""

RETURN = r"""
path:
  description: The request file the manager console wrote; null in check mode.
  returned: always
  type: str
  sample: /home/valdro/Desktop/KorvelRequest.txt
size:
  description: Its size in bytes; null in check mode.
  returned: always
  type: int
checksum:
  description: Its SHA-1, as C(ansible.builtin.fetch) and C(stat) give it; null in check mode.
  returned: always
  type: str
sha256:
  description: Its SHA-256; null in check mode.
  returned: always
  type: str
modified:
  description: When it was last written, UTC (YYYY-MM-DDTHH:MM:SSZ); null in check mode.
  returned: always
  type: str
would_export:
  description: Whether C(-w) runs (in check mode, would run) - the three details it needs are stored.
  returned: always
  type: bool
missing:
  description: The details C(-w) needs that are not stored, in the order it checks them.
  returned: always
  type: list
  elements: str
  sample: [email]
stdout_lines:
  description: What C(-w) printed, line by line.
  returned: always
  type: list
  elements: str
"""

import datetime
import hashlib
import os
import stat

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tarn.korvel.plugins.module_utils.korvel import CONSOLE_OPTIONS, ConsoleError, lines
from ansible_collections.tarn.korvel.plugins.module_utils.korvel_console import Console
from ansible_collections.tarn.korvel.plugins.module_utils.korvel_lock import HostLock

# The details -w checks, in its order, and the line it prints for each one empty.
NEEDED = (
    ("company_name", "Company name is not filled in, please run option 1 before generating the request file."),
    ("last_name", "last name is not filled in, please run option 1 before generating the request file."),
    ("email", "email is not filled in, please run option 1 before generating the request file."),
)
# What the folder may hold that is looked at: its regular files, each read when it is this size
# or smaller (a request file is a few hundred bytes); a larger one counts by its size and time.
LARGEST_FILE = 4 * 2**20
MOST_FILES = 10000


def contents(folder):
    """{name: (size, SHA-256)} of the regular files directly in `folder`, no link followed; a
    file larger than LARGEST_FILE counts by its size and time alone."""
    found = {}
    with os.scandir(folder) as entries:
        for number, entry in enumerate(entries):
            if number >= MOST_FILES:
                raise ConsoleError("%s holds more than %d entries; the request file is not looked for there"
                                   % (folder, MOST_FILES))
            try:
                fd = os.open(entry.path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
            except OSError:
                continue
            with os.fdopen(fd, "rb") as opened:
                status = os.fstat(opened.fileno())
                if not stat.S_ISREG(status.st_mode):
                    continue
                if status.st_size > LARGEST_FILE:
                    found[entry.name] = (status.st_size, "mtime %d" % status.st_mtime_ns)
                    continue
                digest = hashlib.sha256()
                for chunk in iter(lambda: opened.read(1 << 16), b""):
                    digest.update(chunk)
                found[entry.name] = (status.st_size, digest.hexdigest())
    return found


def described(path):
    """What the task returns of the request file `path`, read once: size, checksums, time."""
    sha1, sha256 = hashlib.sha1(), hashlib.sha256()
    with open(path, "rb") as request:
        status = os.fstat(request.fileno())
        for chunk in iter(lambda: request.read(1 << 16), b""):
            sha1.update(chunk)
            sha256.update(chunk)
    modified = datetime.datetime.fromtimestamp(status.st_mtime, datetime.timezone.utc)
    return dict(path=path, size=status.st_size, checksum=sha1.hexdigest(), sha256=sha256.hexdigest(),
                modified=modified.strftime("%Y-%m-%dT%H:%M:%SZ"))


def export(console, folder, result):
    """-w, and the one file it made new or changed in `folder`; fills `result`. Raises
    ConsoleError."""
    before = contents(folder)
    rc, out, err = console.run(["-w"])
    result["stdout_lines"] = lines(out)
    said = [line for line in result["stdout_lines"] if line.startswith("export return ")
            or line in [words for name, words in NEEDED]]
    if rc != 0 or said:
        raise ConsoleError("KorvelDisplayData -w: %s" % "; ".join(said or lines(err) or ["exit status %d" % rc]),
                           rc=rc, stderr_lines=lines(err))
    after = contents(folder)
    made = sorted(name for name, seen in after.items() if before.get(name) != seen)
    if len(made) != 1:
        raise ConsoleError("KorvelDisplayData -w ended well, yet %s in %s%s" % (
            "no file is new or changed" if not made else "%d files are new or changed" % len(made), folder,
            "" if not made else ": " + ", ".join(made)), rc=rc)
    result.update(described(os.path.join(folder, made[0])), changed=True)


def main():
    module = AnsibleModule(
        argument_spec=dict(folder=dict(type="path", default="/home/valdro/Desktop"), **CONSOLE_OPTIONS),
        supports_check_mode=True,
    )
    folder = module.params["folder"]
    console = Console(module.params["console"], module.params["timeout"])
    result = dict(changed=False, path=None, size=None, checksum=None, sha256=None, modified=None,
                  would_export=False, missing=[], stdout_lines=[])
    try:
        with HostLock(module.params["timeout"], console=console):
            details = console.customer() or {}
            result["missing"] = [name for name, words in NEEDED if not details.get(name)]
            result["would_export"] = not result["missing"]
            if module.check_mode:
                words = [line for name, line in NEEDED if name in result["missing"]]
                result["msg"] = " ".join(words) if words else "-w would run."
                module.exit_json(**result)
            if not os.path.isdir(folder):
                raise ConsoleError("%s is not a folder: the manager console exports there" % folder)
            export(console, folder, result)
    except (ConsoleError, OSError) as error:
        module.fail_json(msg=getattr(error, "msg", None) or str(error), **dict(result, **getattr(error, "result", {})))
    module.exit_json(**result)


if __name__ == "__main__":
    main()
