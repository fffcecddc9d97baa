# The fleet tests' stdout callback: at the end of a playbook run, one JSON document on standard
# output with every task's result on every host and the play recap's counts, so that a test
# reads what each host did instead of scraping the default display.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = """
name: fleet_report
type: stdout
short_description: every result and the recap as one JSON document, for the fleet tests
description:
  - Prints one JSON document with the results of every task on every host and the recap.
"""

import json

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "stdout"
    CALLBACK_NAME = "fleet_report"

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.plays = []

    def v2_playbook_on_play_start(self, play):
        self.plays.append({"name": play.get_name(), "tasks": []})

    def v2_playbook_on_task_start(self, task, is_conditional):
        self.plays[-1]["tasks"].append({"name": task.get_name(), "hosts": {}})

    def _record(self, result, **flags):
        outcome = dict(result._result)
        outcome.update(flags)
        self.plays[-1]["tasks"][-1]["hosts"][result._host.get_name()] = outcome

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, unreachable=True)

    def v2_runner_on_skipped(self, result):
        self._record(result, skipped=True)

    def v2_playbook_on_stats(self, stats):
        counts = {}
        for host in sorted(stats.processed.keys()):
            counts[host] = stats.summarize(host)
        self._display.display(json.dumps({"plays": self.plays, "stats": counts}, default=str))
