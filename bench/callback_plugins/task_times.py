# The fleet benchmarks' timer: beside the stdout callback, it writes each task's wall time (from
# its start to the next task's start, or the end of the run) to the JSON file that
# KORVEL_BENCH_TASK_TIMES names, as a list of [task name, seconds].
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = """
name: task_times
type: aggregate
short_description: each task's wall time, for the fleet benchmarks
description:
  - Writes each task's wall time to the file KORVEL_BENCH_TASK_TIMES names.
requirements:
  - enabled in callbacks_enabled
"""

import json
import os
import time

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "task_times"
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.tasks = []
        self.started = None

    def _close(self):
        if self.tasks and self.started is not None:
            self.tasks[-1][1] = time.monotonic() - self.started

    def v2_playbook_on_task_start(self, task, is_conditional):
        self._close()
        self.tasks.append([task.get_name(), None])
        self.started = time.monotonic()

    def v2_playbook_on_stats(self, stats):
        self._close()
        with open(os.environ["KORVEL_BENCH_TASK_TIMES"], "w", encoding="utf-8") as out:
            json.dump(self.tasks, out)
