#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: korvel_keys
short_description: Delete the stored keys of one application module
description:
  - Reads the module's key count with C(KorvelDisplayData -k). With no key, nothing runs and
    the task reports no change. When C(-k) can read no key store, the task fails with the
    console's own line and runs nothing.
  - Otherwise runs C(KorvelDisplayData -d application module), which deletes at most 16 keys a
    run through the manager console, until C(-k) shows no key left. The task fails as soon as
    a run fails or deletes nothing, naming the console's own lines, its exit status and how
    many keys did go. It never loops, running C(-d) at most ceil(count / 16) + 1 times.
  - Holds an exclusive lock (C(/run/korvel-display-data/lock)) while it runs, so that two
    tasks on one workstation take turns and each counts only its own deletions. A lock file or
    folder that is not root's, or that others may write, is refused and nothing runs.
  - The manager console runs through sudo, so a task needs C(become) set to true (or a sudo rule
    for the console and the manager console).
  - No key string leaves the workstation. The task reads the module's key strings from the key
    store (C(/opt/tarn/tarn-korvel/etc/korvel-keys/keys.xml)) and returns every line of the
    console and the manager console with each key string replaced by C(key N), N its place in
    the module as C(-d) takes them; when it cannot read them, the lines are withheld.
version_added: 1.3.0
author: Korvel developers (@korvel)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - tarn.korvel.korvel
options:
  application:
    description:
      - The application's number as C(-k) shows it, 0 to 255.
      - Any other number fails before anything runs; through C(-d), 266 would reach 10.
    type: int
    required: true
  module:
    description: The module's number as C(-k) shows it, 0 to 255.
    type: int
    required: true
  state:
    description: C(absent), the only state, deletes every key of the module.
    type: str
    choices: [absent]
    default: absent
attributes:
  platform:
    platforms: posix
  check_mode:
    support: full
    details: Runs only C(-k) and reports the keys that would be deleted; a key C(-d) would refuse
      (one holding a NUL byte) is predicted as not deleted, and C(msg) says which.
  diff_mode:
    support: full
    details: The key count before and after.
"""

EXAMPLES = r"""
- name: Empty module 11 of application 71 on every workstation
  tarn.korvel.korvel_keys:
    application: 71
    module: 11
    state: absent
  become: true
  register: deleted

- name: See what would go, changing nothing
  tarn.korvel.korvel_keys:
    application: 71
    module: 11
  become: true
  check_mode: true
  diff: true
"""

RETURN = r"""
deleted:
  description:
    - The keys that went, by C(-k)'s count before and after each run; after a failure, those
      that did go. In check mode, the keys that would go.
    - When no key store can be read after a run, C(-k) cannot count; that run's keys are then
      those its exit status and lines report (the keys it took, less each
      C(Error, can not delete key) line, or up to C(Interrupted after key I)), never a count
      taken from a store that could not be read, and the task fails.
  returned: always
  type: int
  sample: 20
left:
  description:
    - The keys C(-k) shows left; in check mode, those a run would leave (0, but for the keys
      C(-d) would refuse), as C(deleted) is those it would delete.
    - Null when no key store could be read (before the first run, or after the last).
  returned: always
  type: int
  sample: 0
runs:
  description: The runs of C(-d).
  returned: always
  type: int
  sample: 2
msg:
  description: In check mode, the keys C(-d) would refuse and what would then be deleted and left.
  returned: in check mode, when C(-d) would refuse a key
  type: str
  sample: "-d would refuse key 2 (a NUL byte, which no command line can carry) and stop there:
    15 keys deleted, 25 left."
stdout_lines:
  description: What the runs of C(-d) printed, line by line, each key string replaced by
    C(key N).
  returned: always
  type: list
  elements: str
stderr_lines:
  description: What the runs of C(-d) wrote on standard error (the console's own lines, sudo's
    and the manager console's), line by line, each key string replaced by C(key N).
  returned: always
  type: list
  elements: str
rc:
  description: The exit status of the run of C(-d) that failed.
  returned: on failure of a run
  type: int
  sample: 3
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tarn.korvel.plugins.module_utils.korvel import (
    CONSOLE_OPTIONS,
    ConsoleError,
    number_refused,
)
from ansible_collections.tarn.korvel.plugins.module_utils.korvel_console import Console
from ansible_collections.tarn.korvel.plugins.module_utils.korvel_deletion import delete_module_keys
from ansible_collections.tarn.korvel.plugins.module_utils.korvel_lock import HostLock


def main():
    module = AnsibleModule(
        argument_spec=dict(
            application=dict(type="int", required=True),
            module=dict(type="int", required=True),
            state=dict(type="str", choices=["absent"], default="absent"),
            **CONSOLE_OPTIONS
        ),
        supports_check_mode=True,
    )
    for name in ("application", "module"):
        why = number_refused(name, module.params[name])
        if why is not None:
            module.fail_json(msg=why)
    console = Console(module.params["console"], module.params["timeout"])
    try:
        with HostLock(module.params["timeout"], console=console):
            result = delete_module_keys(
                console, module.params["application"], module.params["module"], module.check_mode
            )
    except ConsoleError as error:
        module.fail_json(msg=error.msg, **error.result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
