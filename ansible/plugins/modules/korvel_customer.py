#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: korvel_customer
short_description: Store the customer details, and export the request file
description:
  - Reads the stored customer details with C(KorvelDisplayData -c). A detail that is not given
    keeps its stored value. When the result differs from what is stored, runs C(-S) with the
    five answers on standard input, reads C(-c) again and fails unless the details now stored
    are the ones asked for.
  - With C(export_request), then runs C(-w), which has the manager console export the request
    file into the desktop folder.
  - Holds an exclusive lock (C(/run/korvel-display-data/lock)) while it runs, so that two
    tasks on one workstation take turns. A lock file or folder that is not root's, or that
    others may write, is refused and nothing runs.
  - The manager console runs through sudo, so a task needs C(become) set to true (or a sudo rule for
    the console and the manager console).
version_added: 1.3.0
author: Korvel developers (@korvel)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - tarn.korvel.korvel
options:
  company_name:
    description: The company name.
    type: str
  first_name:
    description: The first name.
    type: str
  last_name:
    description: The last name.
    type: str
  email:
    description: The e-mail address.
    type: str
  phone:
    description: The phone number.
    type: str
  export_request:
    description: Run C(-w) after the details are stored; the task then reports a change.
    type: bool
    default: false
attributes:
  platform:
    platforms: posix
  check_mode:
    support: full
    details: Runs only C(-c) and reports what would change.
  diff_mode:
    support: full
    details: The five details before and after.
notes:
  - A value given must not be empty and must hold no line end and no NUL byte, which the
    console cannot take; such a value fails the task before anything runs, as does a detail
    that would still be empty.
  - C(-c) reads each stored detail from the first 255 bytes of its line, which holds two
    blanks, the detail's opening tag, the value and its closing tag. So a value may have at
    most 224 bytes (UTF-8) for C(company_name), 230 for C(last_name), 228 for C(first_name)
    and 238 for C(email) and C(phone); a longer one fails the task before anything runs.
"""

EXAMPLES = r"""
- name: Store the customer's details and export the request file
  tarn.korvel.korvel_customer:
    company_name: Atelier Nord & Co
    first_name: Åsa
    last_name: Lindqvist
    email: asa@nord.example
    phone: +46 8 555 01 00
    export_request: true
  become: true
"""

RETURN = r"""
customer:
  description:
    - The five details stored after the task (in check mode, those that would be), as C(-c)
      shows them; after a task that failed in any way (C(-S) refused, timed out or
      interrupted, the lock refused), those C(-c) shows then (null when it could not read
      them), never those asked for.
    - A detail stored with XML's predefined entities (C(&amp;) for C(&)) counts as the detail
      given.
  returned: always
  type: dict
  sample:
    company_name: Atelier Nord & Co
    first_name: Åsa
    last_name: Lindqvist
    email: asa@nord.example
    phone: +46 8 555 01 00
stored:
  description: Whether C(-S) ran and ended with 0 (in check mode, would run) to store the
    details. When C(-c) then shows other details than those asked for, the task fails and
    says what C(-c) showed.
  returned: always
  type: bool
exported:
  description: Whether C(-w) ran (in check mode, would run).
  returned: always
  type: bool
stdout_lines:
  description: What the runs of C(-S) and C(-w) printed, line by line, each prompt of C(-S) on
    a line of its own.
  returned: always
  type: list
  elements: str
stderr_lines:
  description: What the runs of C(-S) and C(-w) wrote on standard error, line by line.
  returned: always
  type: list
  elements: str
rc:
  description: The exit status of the run that failed.
  returned: on failure of a run
  type: int
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tarn.korvel.plugins.module_utils.korvel import (
    CONSOLE_OPTIONS,
    DETAILS_ASKED,
    ConsoleError,
    lines,
    sentence,
)
from ansible_collections.tarn.korvel.plugins.module_utils.korvel_console import Console
from ansible_collections.tarn.korvel.plugins.module_utils.korvel_details import split_prompts, unusable_answer
from ansible_collections.tarn.korvel.plugins.module_utils.korvel_lock import HostLock


def last_line(out):
    shown = lines(out)
    return shown[-1] if shown else "it said nothing"


# XML's predefined entities: a manager console may store a detail with them, and -c shows the
# file's text as it stands.
ENTITIES = (("&lt;", "<"), ("&gt;", ">"), ("&quot;", '"'), ("&apos;", "'"), ("&amp;", "&"))


def plain(value):
    """A detail as -c shows it, with XML's predefined entities read as their characters."""
    for entity, character in ENTITIES:
        value = value.replace(entity, character)
    return value


def same(shown, wanted):
    """Whether the details -c shows are those wanted, a predefined entity counting as its
    character."""
    return all(plain(shown[name]) == plain(wanted[name]) for name in DETAILS_ASKED)


def store(console, given, before, wanted, result):
    """Stores the details with -S, and reads back what is stored now; fills `result`. Raises
    ConsoleError."""
    # An empty answer keeps the stored value; a detail given is typed as it is.
    answers = "".join("%s\n" % given.get(name, "") for name in DETAILS_ASKED)
    rc, out, err = console.run(["-S"], data=answers.encode("utf-8"))
    result["stdout_lines"] += split_prompts(out, before)
    result["stderr_lines"] += lines(err)
    if rc != 0:
        # What is stored now, not what was asked for; its prompts are in stdout_lines.
        raise ConsoleError(
            "KorvelDisplayData -S ended with exit status %d; customer is what -c shows after it." % rc,
            rc=rc,
            customer=console.customer(),
        )
    result["stored"] = True
    # What is stored now decides what the task reports, whatever -S said.
    now = console.customer()
    if now is None:
        raise ConsoleError(
            "KorvelDisplayData -S ended with 0, yet no customer details file could be read "
            "after it."
        )
    result.update(customer=now, changed=now != before)
    result["diff"]["after"] = details_text(now)
    if not same(now, wanted):
        raise ConsoleError(
            "KorvelDisplayData -S ended with 0, yet -c then showed %s, not the details asked for."
            % ", ".join("%s %r" % (n, now[n]) for n in DETAILS_ASKED if now[n] != wanted[n]),
            rc=rc,
        )


def store_and_export(module, console, given, result):
    """Reads the details, stores them with -S when they differ from those wanted, and exports
    the request file with -w when asked; fills `result`. Raises ConsoleError."""
    before = console.customer()
    if before is None:
        module.warn("No customer details file could be read: every detail counts as empty.")
        before = dict((name, "") for name in DETAILS_ASKED)
    wanted = dict(before, **given)
    missing = [name for name in DETAILS_ASKED if wanted[name] == ""]
    if missing:
        raise ConsoleError(
            "%s would still be empty: give %s; nothing was run."
            % (", ".join(missing), "them" if len(missing) > 1 else "it"),
            customer=before,
        )
    result["diff"] = dict(before=details_text(before), after=details_text(wanted))
    if same(before, wanted) or module.check_mode:
        # Stored already, or what would be stored: a run that stores says what -c shows after it.
        result["customer"] = wanted
    if not same(before, wanted) and module.check_mode:
        result.update(changed=True, stored=True)
    elif not same(before, wanted):
        store(console, given, before, wanted, result)
    if module.params["export_request"] and module.check_mode:
        result.update(changed=True, exported=True)
    elif module.params["export_request"]:
        rc, out, err = console.run(["-w"])
        result["stdout_lines"] += lines(out)
        result["stderr_lines"] += lines(err)
        if rc != 0:
            raise ConsoleError(
                sentence("KorvelDisplayData -w ended with exit status %d: %s" % (rc, last_line(out))),
                rc=rc,
            )
        result.update(changed=True, exported=True)


def shown_now(console):
    """The details -c shows now; None when they cannot be read."""
    try:
        return console.customer()
    except ConsoleError:
        return None


def details_text(details):
    return "".join("%s: %s\n" % (name, details[name]) for name in DETAILS_ASKED)


def main():
    detail_options = dict((name, dict(type="str")) for name in DETAILS_ASKED)
    detail_options.update(CONSOLE_OPTIONS)
    module = AnsibleModule(
        argument_spec=dict(export_request=dict(type="bool", default=False), **detail_options),
        supports_check_mode=True,
    )
    given = dict((name, module.params[name]) for name in DETAILS_ASKED if module.params[name] is not None)
    for name, value in given.items():
        why = unusable_answer(name, value)
        if why is not None:
            module.fail_json(msg="%s %s: the console cannot take it; nothing was run." % (name, why))

    console = Console(module.params["console"], module.params["timeout"])
    result = dict(changed=False, stored=False, exported=False, stdout_lines=[], stderr_lines=[])
    try:
        with HostLock(module.params["timeout"], console=console):
            store_and_export(module, console, given, result)
    except ConsoleError as error:
        failed = dict(result, **error.result)
        if "customer" not in failed:
            # Whatever stopped the task (a refused lock, a timeout, an interruption), what it
            # reports is what is stored now, never what was asked for.
            failed["customer"] = shown_now(console)
        module.fail_json(msg=error.msg, **failed)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
