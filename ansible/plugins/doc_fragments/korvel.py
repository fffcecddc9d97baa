# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # The option every module of the collection has: the console it runs.
    DOCUMENTATION = r"""
options:
  console:
    description: The console to run on the workstation.
    type: path
    default: /opt/tarn/tarn-korvel/bin/KorvelDisplayData
  timeout:
    description:
      - The seconds one run of the console may take. A run that takes longer is ended with
        every process it started (its shell, sudo, the manager console), and the task fails
        with what is known so far.
      - C(korvel_keys) and C(korvel_customer) also wait at most this long for another such
        task on the same workstation to end.
    type: int
    default: 300
notes:
  - A console that is missing, or that ends with an exit status its manual does not give, fails
    the task.
"""
