#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type

# The documentation of an action: korvel_renewal_manifest is carried out by the action plugin of
# the same name (plugins/action/korvel_renewal_manifest.py), on the controller.

DOCUMENTATION = r"""
---
module: korvel_renewal_manifest
short_description: The renewal round's manifest - which workstation's request file was gathered, or why none
description:
  - >-
    Writes, into C(dest) on the controller (it is an action, run there whichever host its task
    names), C(manifest.csv) and C(manifest.json): one record for each workstation that needs its
    keys renewed - a stored key expired or with C(days) days left or fewer (else the warning
    bound its console judged by), one named in C(picked), or one not reached - with those keys
    (application, module, expiration date, days left), its request file's name and SHA-256, or
    why there is none (the details missing, in the console's words; the export failed; not
    reached).
  - >-
    Each CSV cell from a workstation is shown escaped where it holds a control or bidirectional
    character and guarded against a spreadsheet formula, as the fleet report's are; no file
    holds a key string or a request file's content. The files are written whole, readable by
    their owner and C(group) alone.
  - >-
    Returns C(lacking), the workstations that need renewal and got no request file, each as its
    name and why, for the play to fail with.
version_added: 5.1.0
author: Korvel developers (@korvel)
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
options:
  dest:
    description: The round's folder; made when missing.
    type: path
    required: true
  results:
    description:
      - Each workstation's name and its registered C(korvel_info) result; every workstation of
        the round.
    type: dict
    required: true
  requests:
    description: Each workstation's registered C(korvel_request) result, where that task ran.
    type: dict
    default: {}
  fetched:
    description: Each workstation's registered C(ansible.builtin.fetch) of its request file, where that task ran.
    type: dict
    default: {}
  picked:
    description: Workstations that need renewal whatever their keys' days left.
    type: list
    elements: str
    default: []
  days:
    description: The days left at or below which a stored key needs renewal (0 to 999999999).
    type: int
  group:
    description: The group that may read the files besides their owner.
    type: str
attributes:
  platform:
    platforms: posix
  check_mode:
    support: full
    details: In check mode nothing is written; C(lacking) says which workstations would get no file.
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: The manifest of a round, from korvel_info's, korvel_request's and the fetch's results
  tarn.korvel.korvel_renewal_manifest:
    dest: "{{ playbook_dir }}/korvel-renewal/by-hand"
    results: "{{ {inventory_hostname: korvel} }}"
    requests: "{{ {inventory_hostname: korvel_request} }}"
    fetched: "{{ {inventory_hostname: korvel_fetched} }}"
    picked: ["{{ inventory_hostname }}"]
"""

RETURN = r"""
files:
  description: The paths of manifest.csv and manifest.json.
  returned: always
  type: list
  elements: str
records:
  description: >-
    One a workstation that needs renewal, by name - C(workstation), C(keys), C(request_file),
    C(request_sha256), C(why_none).
  returned: always
  type: list
  elements: dict
lacking:
  description: The workstations that need renewal and got no request file, each as its name and why.
  returned: always
  type: list
  elements: str
  sample: ["ws4: KorvelDisplayData -w: email is not filled in, please run option 1 before generating the request file."]
"""
