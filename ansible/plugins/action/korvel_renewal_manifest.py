# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""korvel_renewal_manifest runs on the controller, whichever host its task names: it writes the
renewal round's manifest into the round's folder there. Its manual is the module's
(plugins/modules/korvel_renewal_manifest.py)."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os

from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_action import ControllerAction
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_renewal as renewal
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_memory as memory
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import plural

ARGUMENTS = dict(
    dest=dict(type="path", required=True),
    results=dict(type="dict", required=True),
    requests=dict(type="dict", default={}),
    fetched=dict(type="dict", default={}),
    picked=dict(type="list", elements="str", default=[]),
    days=dict(type="int"),
    group=dict(type="str"),
)


def _of(results, name):
    """Workstation `name`'s result in `results`, None where that task did not run."""
    found = results.get(name)
    return found if isinstance(found, dict) else None


class ActionModule(ControllerAction):
    ARGUMENTS = ARGUMENTS
    _VALID_ARGS = frozenset(ARGUMENTS)

    def act(self, params, result, task_vars):
        if params["days"] is not None and not 0 <= params["days"] <= 999999999:
            return dict(result, failed=True, msg="days is %d: 0 to 999999999 days left." % params["days"])
        try:
            group = memory.group_of(params["group"])
        except ValueError as error:
            return dict(result, failed=True, msg=str(error))
        workstations = {str(name): (_of(params["results"], name), _of(params["requests"], name),
                                    _of(params["fetched"], name)) for name in params["results"]}
        records = renewal.manifest(workstations, set(params["picked"]), params["days"])
        check_mode = self.check_mode()
        files = [os.path.join(params["dest"], name) for name in renewal.FILES]
        if not check_mode:
            try:
                renewal.write(params["dest"], records, group)
            except OSError as error:
                return dict(result, failed=True, msg="The manifest could not be written into %s: %s."
                            % (params["dest"], error.strerror or error))
        lacking = renewal.lacking(records)
        gathered = sum(1 for entry in records if entry["request_file"])
        result.update(changed=not check_mode and bool(records), files=files, records=records, lacking=lacking,
                      msg="%s need%s renewal, %d request %s gathered, %d without: %s%s." % (
                          plural(len(records), "workstation"), "s" if len(records) == 1 else "", gathered,
                          "file" if gathered == 1 else "files", len(lacking),
                          "would write " if check_mode else "", ", ".join(files)))
        return result
