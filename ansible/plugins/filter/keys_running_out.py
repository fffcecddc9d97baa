# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""keys_running_out: the stored keys of a korvel_info result that need renewal."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_renewal import keys_running_out

DOCUMENTATION = r"""
name: keys_running_out
short_description: The stored keys of a korvel_info result that need renewal
version_added: 5.1.0
author: Korvel developers (@korvel)
description:
  - The keys of C(exported_key_dates) still stored that have expired or have C(days) days left
    or fewer (else the warning bound the console judged the result by), each as
    C({application, module, expiration_date, days_left}); none for a workstation not reached
    or a task that failed.
options:
  _input:
    description: A registered C(tarn.korvel.korvel_info) result.
    type: dict
    required: true
  days:
    description: The days left at or below which a stored key needs renewal.
    type: int
"""

EXAMPLES = r"""
- name: The keys each workstation needs renewed within 45 days, from korvel_info's result
  ansible.builtin.debug:
    msg: "{{ korvel | tarn.korvel.keys_running_out(45) }}"
"""

RETURN = r"""
_value:
  description: The keys that need renewal.
  type: list
  elements: dict
"""


class FilterModule(object):
    def filters(self):
        return dict(keys_running_out=keys_running_out)
