#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: korvel_info
short_description: What KorvelDisplayData shows of a workstation's key data
description:
  - Runs C(KorvelDisplayData --json) once on the workstation, naming the exported key files
    C(exported_files) names, and returns what that one document holds as structured results
    (register them; nothing goes into C(ansible_facts)) - the key store as C(-k) shows it, the
    customer details as C(-c) shows them, the last import as C(-r) counts it, the dates of the
    exported keys and whether each is still in the key store (never its key ID). With
    C(exported_file), it also lists that file with C(-file<path>). Changes nothing; runs the
    same in check mode.
  - What the console could not read (the customer details, the import report, the exported
    key file) is returned as null with a warning, never as empty values.
  - Reads only what the console prints, never the product's files themselves.
  - The key store and the customer details file are readable by root only on a workstation,
    so a task needs C(become) set to true (or a sudo rule for the console).
version_added: 1.3.0
author: Korvel developers (@korvel)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
  - tarn.korvel.korvel
options:
  exported_file:
    description:
      - An exported key file to list, as C(-file<path>) lists it.
      - Its keys are returned as C(exported_keys).
    type: path
  exported_files:
    description:
      - Exported key files whose keys' dates to return as C(exported_key_dates), as paths or
        shell glob patterns (C(*), C(?), C([...])), passed to the console as they are, which
        expands them on the workstation as C(--check) does.
      - When not given, the console reads those of its settings file
        C(/etc/korveldisplaydata/korveldisplaydata.conf) (C(exported_file) lines), as C(--check), the metrics
        collector and the monitoring plugin do - so every voice judges the same files. A
        settings file that is missing or cannot be taken is the finding
        C(settings_unreadable), C(UNKNOWN).
      - Before 5.0.0, C(/etc/default/korvel-metrics) was read, and the patterns expanded here.
    type: list
    elements: str
    version_added: 2.1.0
  warning_days:
    description:
      - A stored key with this many days left or fewer is a C(WARNING) finding, as
        C(--check --warning=DAYS) judges it.
      - When not given, that of the console's settings file (C(warning) there; 30 as shipped).
    type: int
    version_added: 4.0.0
  critical_days:
    description:
      - A stored key with this many days left or fewer is a C(CRITICAL) finding, as
        C(--check --critical=DAYS) judges it.
      - When not given, that of the console's settings file (C(critical) there; 7 as shipped).
    type: int
    version_added: 4.0.0
attributes:
  platform:
    platforms: posix
  check_mode:
    support: full
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: Read the key data of every workstation
  tarn.korvel.korvel_info:
  become: true
  register: korvel

- name: Show the modules that still hold keys
  ansible.builtin.debug:
    msg: "{{ item.0.id }}/{{ item.1.id }}: {{ item.1.key_count }} keys"
  loop: "{{ korvel.applications | subelements('modules') }}"
  when: item.1.key_count > 0

- name: List an exported key file too
  tarn.korvel.korvel_info:
    exported_file: /home/valdro/Desktop/export.xml
  become: true

- name: The dates of the keys exported to the Desktop, and whether each is still stored
  tarn.korvel.korvel_info:
    exported_files: ["/home/valdro/Desktop/*.xml"]
  become: true
  register: korvel

- name: Judge the key data with a warning at 60 days left
  tarn.korvel.korvel_info:
    warning_days: 60
  become: true
  register: korvel

- name: Say what needs someone, as --check says it
  ansible.builtin.debug:
    msg: "{{ korvel.state }}: {{ korvel.findings | map(attribute='words') | join('; ') }}"
  when: korvel.state != 'OK'
"""

RETURN = r"""
key_store_read:
  description: Whether a key store could be read (C(-k) says so when it could not).
  returned: always
  type: bool
applications:
  description:
    - The key store as C(-k) shows it, in store order; null when no key store could be read
      (never empty for a store not read), with a warning.
    - A name is the stored name read as UTF-8 (a byte that is not UTF-8 as U+FFFD), or null
      when the store names nothing.
    - C(key_count) is the module's number of keys (named so that Jinja does not take it for
      the dict method C(keys)).
  returned: always
  type: list
  elements: dict
  sample:
    - id: 71
      name: Valdro Studio
      modules:
        - {id: 10, name: Designer, key_count: 1}
        - {id: 11, name: Renderer, key_count: 2}
customer:
  description:
    - The customer details as C(-c) shows them; an empty string for one not stored.
    - Null, with a warning, when the customer details file could not be read.
  returned: always
  type: dict
  sample:
    company_name: Atelier Nord
    first_name: Maja
    last_name: Lindqvist
    email: maja@nord.example
    phone: ""
import_report:
  description: The line of C(-r) about the last key import; null, with a warning, when no
    report could be read.
  returned: always
  type: str
  sample: 2 out of 3 keys imported.
import_counts:
  description: The two numbers of C(import_report); null when it is null.
  returned: always
  type: dict
  sample: {imported: 2, total: 3}
exported_keys:
  description:
    - The keys of C(exported_file), each a dict of the values the listing labels
      (key_number, application_name, application_id, module, module_id, start_date,
      computer_name, expiration_date, key_id), only those it shows.
    - Null, with a warning, when the file could not be read; empty, with a warning, when it
      holds no C(<keys>) line.
  returned: when C(exported_file) is given
  type: list
  elements: dict
  sample:
    - {key_number: "1", application_id: "71", module_id: "10", key_id: 7F3A-22C1-9B0E-5D44}
exported_key_dates:
  description:
    - Each key of the exported key files named (C(exported_files), or the collector's
      settings), in the order of the files and of their keys, as C(--json) reports it, never
      with its key ID. C(application), C(module) and C(computer) are the values the file writes
      (an empty string for one it does not write). C(expiration_date) and C(start_date) are
      null when the file's date is not YYYY-MM-DD; C(stored) tells whether the key is still in
      its module in the key store, null when no key store could be read.
    - C(days_left) is the key's days left, as the console counts them - the days from today to
      the end of its expiration date, today counted, so 1 on the expiration date itself and 0 the
      day after (UTC); null when the date is not YYYY-MM-DD.
  returned: always
  type: list
  elements: dict
  version_added: 2.1.0
  sample:
    - {file: /home/valdro/Desktop/export.xml, key_number: 1, application: "71", module: "10",
       computer: WS-ATELIER-04, start_date: "2026-01-15", expiration_date: "2027-01-15",
       stored: true, days_left: 32}
exported_key_files:
  description: Each exported key file named, whether it could be read (a regular file only),
    and how many of its keys have dates that are not YYYY-MM-DD (null when unread).
  returned: always
  type: list
  elements: dict
  version_added: 2.1.0
  sample:
    - {file: /home/valdro/Desktop/export.xml, readable: true, dates_unreadable: 0}
undated_keys:
  description: The stored keys whose expiration date no exported key file named gives; null when
    no key store could be read.
  returned: always
  type: int
  version_added: 2.1.0
  sample: 2
state:
  description:
    - The workstation's state as the console judges it, the state of its most urgent finding,
      C(OK) when it has none; the status C(--check) exits with, with the same bounds.
  returned: always
  type: str
  choices: [OK, WARNING, CRITICAL, UNKNOWN]
  version_added: 4.0.0
  sample: WARNING
findings:
  description:
    - What the console finds wrong, most urgent first, each as C(--check) says it on its line
      (C(words)) and as C(--json) gives it - C(what) (key_expired, key_expiring,
      store_unreadable, file_unreadable, module_empty, keys_undated, details_unreadable,
      details_missing, import_incomplete), its C(state), and what it is about (C(application)
      and C(module), C(file), C(key_number) and C(days_left); null where it is about none).
  returned: always
  type: list
  elements: dict
  version_added: 4.0.0
  sample:
    - {what: module_empty, state: WARNING, words: "module 11 of application 71 (Valdro Studio,
       Renderer) holds no key", application: 71, module: 11, file: null, key_number: null,
       days_left: null}
gathered:
  description:
    - When the console read and judged, by the workstation's clock (UTC, RFC 3339); the day its
      days left count from. The fleet report judges a result shown on a later day, or gathered
      by a clock off the controller's, for the controller's day.
  returned: always
  type: str
  version_added: 5.0.0
  sample: "2026-12-15T06:00:12Z"
days_left:
  description: The fewest days left of a stored key, as C(--check)'s first line says them;
    null when none is known.
  returned: always
  type: int
  version_added: 5.0.0
  sample: 32
bounds:
  description: The bounds the console judged the keys' days left by.
  returned: always
  type: dict
  version_added: 4.0.0
  sample: {warning: 30, critical: 7}
import_modified:
  description: When the key import report was last modified (UTC, ISO 8601); null when no
    report could be read.
  returned: always
  type: str
  version_added: 2.1.0
  sample: "2026-12-01T09:30:00Z"
"""

import platform

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tarn.korvel.plugins.module_utils import korvel_document
from ansible_collections.tarn.korvel.plugins.module_utils.korvel import (
    CONSOLE_OPTIONS,
    NO_KEYS_LINE,
    ConsoleError,
    not_read,
    parse_exported_keys,
    raw_lines,
)
from ansible_collections.tarn.korvel.plugins.module_utils.korvel_console import Console


def exported_keys(module, console, path):
    """The keys of the exported key file at `path`, None when it could not be read."""
    listing, err = console.show(["-file" + path])[1:]
    if not_read(err, "exported"):
        module.warn("No exported key file could be read at %s: exported_keys is null." % path)
        return None
    if any(NO_KEYS_LINE.match(said) for said in raw_lines(err)):
        module.warn("%s holds no <keys> line: exported_keys is empty." % path)
    return parse_exported_keys(listing)


def gathered(module, document):
    """korvel_info's results from the --json document, a warning for each thing not read: what
    could not be read is null, never empty or 0."""
    key_store = document["key_store"]
    if not key_store["readable"]:
        module.warn("No key store could be read on %s at %s: applications, undated_keys and each "
                    "exported key's stored are null, not known."
                    % (platform.node() or "this workstation", korvel_document.text(key_store["path"])))
    customer = korvel_document.customer(document["customer_details"])
    if customer is None:
        module.warn("No customer details file could be read: customer is null.")
    import_report, import_counts, import_modified = korvel_document.last_import(document["last_import"])
    if import_report is None:
        module.warn("No key import report could be read: import_report is null.")
    keys, files = korvel_document.exported(document["exported_files"])
    state, bounds, findings = korvel_document.judgement(document)
    return dict(
        gathered=korvel_document.text(document.get("gathered")),
        days_left=document.get("days_left"),
        state=state,
        bounds=bounds,
        findings=findings,
        key_store_read=key_store["readable"],
        applications=korvel_document.applications(key_store),
        customer=customer,
        import_report=import_report,
        import_counts=import_counts,
        import_modified=import_modified,
        exported_key_dates=keys,
        exported_key_files=files,
        undated_keys=korvel_document.undated(key_store),
    )


def main():
    module = AnsibleModule(
        argument_spec=dict(exported_file=dict(type="path"),
                           exported_files=dict(type="list", elements="str"),
                           warning_days=dict(type="int"),
                           critical_days=dict(type="int"), **CONSOLE_OPTIONS),
        supports_check_mode=True,
    )
    console = Console(module.params["console"], module.params["timeout"])
    # The console expands the patterns, and reads its settings for what is not given.
    files = module.params["exported_files"] or []
    bounds = []
    for name, option in (("warning", "warning_days"), ("critical", "critical_days")):
        days = module.params[option]
        if days is None:
            continue
        if not 0 <= days <= 999999999:
            module.fail_json(msg="%s is %d: a whole number of days from 0 to 999999999." % (option, days))
        bounds.append("--%s=%d" % (name, days))
    try:
        document = console.document(files, bounds)[0]
        result = dict(changed=False, **gathered(module, document))
        if module.params["exported_file"] is not None:
            result["exported_keys"] = exported_keys(module, console, module.params["exported_file"])
    except ConsoleError as error:
        module.fail_json(msg=error.msg, **error.result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
