# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""What the collection's actions that run on the controller alone share: their arguments
checked against their own ARGUMENTS, then their own act()."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible.plugins.action import ActionBase


class ControllerAction(ActionBase):
    """An action run on the controller, whichever host its task names: it transfers no file and
    runs no module; act(params, result, task_vars) does its work and returns its result."""

    TRANSFERS_FILES = False
    ARGUMENTS = {}

    def run(self, tmp=None, task_vars=None):
        result = super(ControllerAction, self).run(tmp, task_vars)
        del tmp
        params = self.validate_argument_spec(argument_spec=self.ARGUMENTS)[1]
        return self.act(params, result, task_vars or {})

    def check_mode(self):
        return bool(self._task.check_mode or self._play_context.check_mode)

    def act(self, params, result, task_vars):
        raise NotImplementedError
