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
notes:
  - A console that is missing, or that ends with an exit status its manual does not give, fails
    the task.
"""
