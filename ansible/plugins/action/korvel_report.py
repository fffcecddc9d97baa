# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""korvel_report runs on the controller, whichever host its task names: it reads the collection's
page template there and writes the report into a folder of the controller. Its manual is the
module's (plugins/modules/korvel_report.py)."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import datetime
import os

from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_action import ControllerAction
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_memory as memory
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_pulled as pulled
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_signature as signature
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_summary import FAIL_ON
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import plural

ARGUMENTS = dict(
    dest=dict(type="path", required=True),
    workstations=dict(type="dict", required=True),
    keep_runs=dict(type="int", default=memory.KEEP_RUNS),
    fail_on=dict(type="str", default="critical", choices=list(FAIL_ON)),
    pulled=dict(type="path"),
    pulled_max_age=dict(type="int", default=pulled.MAX_AGE_HOURS),
    pulled_signers=dict(type="path"),
    pulled_known_hosts=dict(type="path", default="~/.ssh/known_hosts"),
    group=dict(type="str"),
    renewal=dict(type="path"),
)


def _signers(params, hostvars):
    """The allowed signers of the pulled results: the operator's file, else made from the known
    hosts, each workstation by the name ssh would look it up by."""
    if params["pulled_signers"]:
        with open(params["pulled_signers"], encoding="utf-8", errors="replace") as allowed:
            return signature.Signers(allowed.read(), "the allowed signers in %s" % params["pulled_signers"])
    hosts = {}
    for name in params["workstations"]:
        try:
            own = hostvars[name]
            hosts[str(name)] = signature.known_hosts_name(own.get("ansible_host", name), own.get("ansible_port"))
        except (KeyError, TypeError):
            hosts[str(name)] = signature.known_hosts_name(name, None)
    try:
        with open(params["pulled_known_hosts"], encoding="utf-8", errors="replace") as known:
            text = known.read()
    except FileNotFoundError:
        text = ""
    return signature.Signers(signature.allowed_signers_from_known_hosts(text, hosts),
                             "as %s holds it" % params["pulled_known_hosts"])


def _results(params, now, hostvars):
    """The results to report ({name: korvel_info's result}) and when each that a workstation left
    itself was gathered ({name: moment})."""
    if params["pulled"]:
        # The results the workstations left, by the names of the workstations the play targets.
        with _signers(params, hostvars) as signers:
            return pulled.read(params["pulled"], [str(name) for name in params["workstations"]], now, signers,
                               params["pulled_max_age"])
    results = {}
    for name, value in params["workstations"].items():
        results[str(name)] = value if isinstance(value, dict) else {"failed": True, "msg": "no result"}
    return results, {}


class ActionModule(ControllerAction):
    ARGUMENTS = ARGUMENTS
    _VALID_ARGS = frozenset(ARGUMENTS)

    def act(self, params, result, task_vars):
        if params["keep_runs"] < 1:
            return dict(result, failed=True, msg="keep_runs is %d: at least the run itself is kept (1)."
                        % params["keep_runs"])
        if params["pulled_max_age"] < 1:
            return dict(result, failed=True, msg="pulled_max_age is %d: a result is taken for 1 hour at least."
                        % params["pulled_max_age"])
        try:
            group = memory.group_of(params["group"])
        except ValueError as error:
            return dict(result, failed=True, msg=str(error))
        now = datetime.datetime.now(datetime.timezone.utc)
        try:
            results, gathered_at = _results(params, now, (task_vars or {}).get("hostvars", {}))
        except OSError as error:
            return dict(result, failed=True, msg="The pulled results were not read: %s could not be read: %s."
                        % (error.filename, error.strerror or error))
        dest = params["dest"]
        files = [os.path.join(dest, name) for name in korvel_report.FILES]
        check_mode = self.check_mode()
        try:
            if check_mode:
                written = korvel_report.preview(dest, results, now, params["fail_on"], gathered_at,
                                                params["renewal"])
            else:
                written = korvel_report.write(dest, results, now, params["keep_runs"], params["fail_on"], gathered_at,
                                              group, params["renewal"])
        except memory.Busy as error:
            return dict(result, failed=True, msg="The report was not written: %s." % error)
        except OSError as error:
            return dict(result, failed=True, msg="The report could not be written into %s: %s."
                        % (dest, error.strerror or error))
        counts = written["summary"]
        unreached = sorted(row_name for row_name, value in results.items() if not memory.reached(value))
        if written["warnings"]:
            result["warnings"] = written["warnings"]
        result.update(
            changed=True, files=files, summary=counts, history=written["history"], unreached=unreached,
            needing=written["needing"],
            msg="%s, %d unreachable or failed, %d changed since the previous run: %s%s." % (
                plural(counts["workstations"], "workstation"), counts["unreachable"], counts["changed"],
                "would write " if check_mode else "", ", ".join(files)),
        )
        return result
