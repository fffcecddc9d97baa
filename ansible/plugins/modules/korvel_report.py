#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

# The documentation of an action: korvel_report is carried out by the action plugin of the same
# name (plugins/action/korvel_report.py), on the controller, and has no code of its own here.

DOCUMENTATION = r"""
---
module: korvel_report
short_description: The fleet at a glance, from korvel_info's results, with what it remembers
description:
  - Writes, into C(dest) on the controller (it is an action, run there whichever host its task
    names), C(fleet.html), one self-contained page of one row per workstation, most urgent first;
    C(fleet.csv), the same rows; C(keys.csv), one row per exported key, never with a key string;
    C(changes.csv), what changed since the previous run, one row per change (workstation,
    what, when); and C(fleet.json), each workstation's state, the console's verdict and findings,
    when it was last reached and what changed (its JSON Schema is
    C(/usr/share/korveldisplaydata/korvel-fleet.schema.json)).
  - Each workstation's state comes from the console's judgement that C(korvel_info) returns
    (C(state), C(findings)), never from a judgement of its own - C(expired) for a stored key
    expired, C(expiring) for one with the warning bound's days left or fewer, C(store
    unreadable), C(attention) for any other finding (an empty module, keys of no known expiry,
    details missing or unreadable, an incomplete import, an exported key file not read), C(ok)
    for none. Days left are the console's - 1 on the expiration date itself.
  - Most urgent first means an expired stored key; then a stored key expiring,
    fewest days left first; then an unreachable or failed workstation, or one whose key store
    cannot be read; then missing customer details, an incomplete import or keys with no known
    expiry; then the rest, fewest days left first. Ties go by workstation name.
  - The report remembers, in C(state.json) in C(dest), what each workstation last gave. One that
    is unreachable or fails now keeps its last known row, marked in words (C(unreachable since
    2026-12-14 06:00 UTC; last reached 2026-12-13 06:00 UTC)), with its days left counted from
    today; it ranks by what is known of it, so that a last known key that has expired since is
    still most urgent. One never reached is a row of its state and message alone. The CSV files
    say when each workstation was last reached (C(last_reached)).
  - Each row says what changed since the previous run, in words (C(key 2 expired), C(went
    silent), C(failed), C(back), C(new), C(3 keys deleted), C(2 keys added), C(details filled
    in), C(details missing), C(key store unreadable), C(key store readable again), C(new
    import)); a key is named with its file when the workstation's keys come from several files.
    The summary line counts the workstations with a change.
  - Each run's files are kept under C(history/), in a folder named by the run's time
    (C(history/2026-12-14T0600Z/)), the last C(keep_runs) runs; the page links the previous
    run's page.
  - The page is rendered from the collection's template with autoescape; its style and script
    are inline, allowed by their hashes in a Content-Security-Policy that allows nothing else.
    It reads with scripts off; the script adds sorting by any column and a filter.
  - Each file is written whole, into a new file renamed over the old one; the state last, so
    that a run cut off leaves the previous state as it was. A state file that cannot be read is
    kept beside it (C(state.json.unreadable-<time>)), with a warning, and the run goes on as the
    first.
version_added: 2.1.0
author: Korvel developers (@korvel)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
options:
  dest:
    description: The folder to write the files, the state and the history into; made when missing.
    type: path
    required: true
  workstations:
    description:
      - Each workstation's name and its registered C(korvel_info) result. A result with
        C(unreachable) or C(failed) set is a workstation not reached now, with its C(msg).
    type: dict
    required: true
  keep_runs:
    description: How many runs' files C(history/) keeps, this one included; at least 1.
    type: int
    default: 30
    version_added: 3.0.0
  fail_on:
    description:
      - Which workstations C(needing) names, the workstations a playbook fails for -
        C(critical) those not reached and those the console judged C(CRITICAL) or C(UNKNOWN)
        (a store or a file that cannot be read is not watched); C(warning) also those judged
        C(WARNING); C(unreachable) only those not reached; C(never) none. The task itself does
        not fail for them.
      - Each verdict is of the day of the run - a result gathered on an earlier day (pulled, or
        remembered) is judged again for it.
      - Before 5.0.0, C(critical) let a workstation judged C(UNKNOWN) pass.
    type: str
    choices: [never, unreachable, critical, warning]
    default: critical
    version_added: 4.0.0
  group:
    description:
      - The group of the controller that may read the report besides its owner. Its folder
        (when the report makes it), C(history/) and each run's folder there are C(0750), every
        file C(0640), of that group; unset, the owner's group. They hold every workstation's
        customer details.
      - Before 5.0.0 the files were C(0644).
    type: str
    version_added: 5.0.0
  pulled:
    description:
      - A folder of the controller that holds the results the workstations leave themselves
        (each playing C(korvel_info) from a timer with C(ansible-pull), as the README shows),
        one C(<workstation>.json) each, read instead of C(workstations)' results; only the names
        of C(workstations) are taken, and no workstation is reached.
      - >-
        Each file is C({"format": 1, "written": "2026-12-14T06:00:00Z", "result": {...}}),
        C(result) what C(korvel_info) returned. A file that is missing, a link, not a regular
        file, larger than 4 MiB, not of that shape, written later than now or more than
        C(pulled_max_age) hours ago is no result - the workstation is not reached now, and its row
        says why. A result's days left are counted from the day it was written, and
        C(last_reached) is when it was.
      - >-
        Each file is taken only when signed for its workstation, in C(<workstation>.json.sig),
        by a key the allowed signers give that workstation (C(ssh-keygen -Y verify), namespace
        C(korvel-result)): those of C(pulled_signers), else the workstation's host keys as
        C(pulled_known_hosts) holds them. C(leave_result) signs with the workstation's SSH host
        key. A file unsigned, edited after it was signed, or signed by another host's key or for
        another name is no result, and its row says why. Since 5.1.0.
    type: path
    version_added: 4.1.0
  pulled_max_age:
    description: How many hours a result in C(pulled) is taken after it was written; at least 1.
    type: int
    default: 26
    version_added: 4.1.0
  renewal:
    description:
      - >-
        The renewal rounds' folder (C(tarn.korvel.renewal)'s C(korvel-renewal)). Each row of a
        workstation that the day's last round took says on the page, after its state, whether
        its request file was gathered, or why not (C(renewal: request file gathered
        (KorvelRequest.txt, round 2026-12-16T060000Z))). A round's manifest is read as outside
        input; one that cannot be read links nothing.
    type: path
    version_added: 5.1.0
  pulled_signers:
    description:
      - >-
        An allowed signers file (as C(ssh-keygen -Y verify) reads it; see ssh-keygen(1),
        ALLOWED SIGNERS) whose principals are the workstations' names, checked against each
        file of C(pulled) instead of C(pulled_known_hosts).
    type: path
    version_added: 5.1.0
  pulled_known_hosts:
    description:
      - >-
        The controller's known hosts file whose keys sign each workstation's file of
        C(pulled), where C(pulled_signers) is not given - for each workstation, the keys ssh
        accepts for it, looked up as ssh does by the inventory's C(ansible_host) (else its name)
        and C(ansible_port) (C([host]:port) for one other than 22), hashed or not; a key marked
        C(@revoked) is not taken, nor a C(@cert-authority) (OpenSSH takes no host certificate as a
        signer).
    type: path
    default: ~/.ssh/known_hosts
    version_added: 5.1.0
attributes:
  platform:
    platforms: posix
  check_mode:
    support: full
    details: In check mode nothing is written; the summary is returned, with the changes counted
      against the state, and C(msg) says what would be written.
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: The page and the CSV files of this workstation, from korvel_info's result
  tarn.korvel.korvel_report:
    dest: "{{ playbook_dir }}/korvel-report"
    workstations: "{{ {inventory_hostname: korvel} }}"
    keep_runs: 7
"""

RETURN = r"""
files:
  description: The paths of the five files (fleet.html, fleet.csv, keys.csv, changes.csv, fleet.json).
  returned: always
  type: list
  elements: str
summary:
  description:
    - The counts of the page's summary line, each in workstations (C(unreachable) counts those
      unreachable or failed; C(changed) those with a change since the previous run), but for
      C(undated), the keys of no known expiry.
  returned: always
  type: dict
  sample: {workstations: 7, expired: 1, within_critical: 0, within_warning: 2, undated: 3, no_known_expiry: 1,
           modules_empty: 1, unreachable: 1, store_unreadable: 1, details_missing: 1, import_incomplete: 1,
           changed: 2}
history:
  description: The folder this run's files are kept in; null in check mode.
  returned: always
  type: str
  sample: /home/valdro/korvel-report/history/2026-12-14T0600Z
unreached:
  description: The workstations not reached now (unreachable or failed), by name.
  returned: always
  type: list
  elements: str
  version_added: 3.0.0
needing:
  description:
    - The workstations whose state reaches C(fail_on), each as its name and why, most urgent
      first as the page ranks them (by name before 5.1.0).
  returned: always
  type: list
  elements: str
  version_added: 4.0.0
  sample:
    - "ws3: CRITICAL - key 1 of /home/valdro/Desktop/keys.xml (Valdro Studio, Renderer) expired 3 days
      ago (expiration date 2026-12-11)"
    - "ws9: unreachable"
"""
