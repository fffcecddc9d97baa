#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: korvel_report
short_description: The fleet at a glance, from korvel_info's results
description:
  - Writes, into C(dest) on the host it runs on (the controller, in the playbook
    C(tarn.korvel.fleet_report)), C(fleet.html), one self-contained page of one row per
    workstation, most urgent first; C(fleet.csv), the same rows; and C(keys.csv), one row per
    exported key, never with a key string.
  - Most urgent first means an expired stored key; then a stored key expiring within 30 days,
    fewest days left first; then an unreachable or failed workstation, or one whose key store
    cannot be read; then missing customer details, an incomplete import or keys with no known
    expiry; then the rest, fewest days left first. Ties go by workstation name.
  - The page has its style and script inline, allowed by their hashes in a
    Content-Security-Policy that allows nothing else; every value from a workstation is
    escaped. It reads with scripts off; the script adds sorting by any column and a filter.
  - Each file is written whole, into a new file renamed over the old one.
version_added: 2.1.0
author: Korvel developers (@korvel)
options:
  dest:
    description: The folder to write the three files into; made when missing.
    type: path
    required: true
  workstations:
    description:
      - Each workstation's name and its registered C(korvel_info) result. A result with
        C(unreachable) or C(failed) set is a row of that state, with its C(msg).
    type: dict
    required: true
attributes:
  check_mode:
    support: full
    details: In check mode nothing is written; the summary is returned, and C(msg) says what
      would be written.
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: The page and the CSV files of this workstation, from korvel_info's result
  tarn.korvel.korvel_report:
    dest: "{{ playbook_dir }}/korvel-report"
    workstations: "{{ {inventory_hostname: korvel} }}"
  delegate_to: localhost
"""

RETURN = r"""
files:
  description: The paths of the three files.
  returned: always
  type: list
  elements: str
summary:
  description:
    - The counts of the page's summary line, each in workstations (C(unreachable) counts those
      unreachable or failed), but for C(undated), the keys of no known expiry.
  returned: always
  type: dict
  sample: {workstations: 7, expired: 1, within_7: 0, within_30: 2, undated: 3, no_known_expiry: 1,
           unreachable: 1, store_unreadable: 1, details_missing: 1, import_incomplete: 1}
"""

import datetime
import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tarn.korvel.plugins.module_utils.korvel_report import rows_of, summary, write


def main():
    module = AnsibleModule(
        argument_spec=dict(dest=dict(type="path", required=True),
                           workstations=dict(type="dict", required=True)),
        supports_check_mode=True,
    )
    results = {}
    for name, result in module.params["workstations"].items():
        results[str(name)] = result if isinstance(result, dict) else {"failed": True, "msg": "no result"}
    dest = module.params["dest"]
    files = [os.path.join(dest, name) for name in ("fleet.html", "fleet.csv", "keys.csv")]
    if module.check_mode:
        counts = summary(rows_of(results, datetime.datetime.now(datetime.timezone.utc).date()))
    else:
        try:
            counts = write(dest, results)
        except OSError as error:
            module.fail_json(msg="The report could not be written into %s: %s." % (dest, error.strerror))
    module.exit_json(
        changed=True, files=files, summary=counts,
        msg="%d workstations, %d unreachable or failed: %s%s." % (
            counts["workstations"], counts["unreachable"], "would write " if module.check_mode else "",
            ", ".join(files)),
    )


if __name__ == "__main__":
    main()
