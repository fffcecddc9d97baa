# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The fleet at a glance: korvel_info's results of many workstations made into one page, three
CSV files and fleet.json, most urgent first, with what each workstation last gave when it is not
reached now and what changed since the previous run, from what the report remembers
(korvel_report_memory). Each workstation's category comes from the console's judgement (its
verdict and findings), never from one of this code's own.

    results → rows (korvel_report_row) → changes (korvel_report_changes)
            → files (korvel_report_files, the page by korvel_report_page) → memory

The page is one self-contained file, rendered from a template: its style and script inline,
allowed by their hashes in a Content-Security-Policy that allows nothing else, no address
outside it but the previous run's page beside it. The rows come sorted, so that the page reads
with scripts off, and the script adds sorting by any column and a filter.

Runs on the controller only, in the action plugin korvel_report.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import datetime
import os

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_files as files
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_memory as memory
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_renewal import gathered_on
from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_page
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_changes import changes
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_row import rows_of
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_summary import needing, summary, summary_line
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import bounded, bounds_of

# The files of a run: the page, then the data beside it.
PAGE = "fleet.html"
DATA = ("fleet.csv", "keys.csv", "changes.csv", "fleet.json")
FILES = (PAGE,) + DATA


def report(folder, results, now, check_mode=False, gathered_at=None, renewal=None):
    """The run's rows and the state it leaves, from `results` and what `folder` remembers:
    (rows, state, warnings). Writes nothing, but moves a state file that cannot be read aside
    (unless `check_mode`), so that it is kept and the run goes on without it. `gathered_at` is
    when each result a workstation left itself was gathered ({name: moment}), when not now.
    `renewal` is the renewal rounds' folder: each row the day's last round took says what it
    gathered of it."""
    warnings = []
    # A result is text that encodes, however it came (over SSH, pulled, or remembered), and of a
    # bounded size.
    results = {name: bounded(memory.as_text(result)) for name, result in results.items()}
    try:
        state = memory.read_state(folder)
    except memory.StateUnreadable as error:
        if check_mode:
            warnings.append("%s; it would be set aside, and the run would remember nothing before it." % error)
        else:
            warnings.append("%s; kept as %s, and this run remembers nothing before it."
                            % (error, memory.set_aside(folder, now)))
        state = memory.empty_state()
    entries = memory.remember(state, results, now, gathered_at)
    rows = rows_of(results, now.date(), entries, gathered_at, now)
    if renewal:
        gathered = gathered_on(renewal, now.date())
        for row in rows:
            row.renewal = gathered.get(row.name)
    if state["gathered"]:
        previous_day = memory.moment_of(state["gathered"]).date()
        for row in rows:
            row.changes = changes(state["workstations"].get(row.name), entries[row.name],
                                  results[row.name], previous_day, now.date())
    return rows, dict(state, workstations=entries), warnings


def preview(folder, results, now, fail_on="critical", gathered_at=None, renewal=None):
    """What write() would return, in check mode: nothing is written or moved aside, and the
    history is None."""
    rows, _state, warnings = report(folder, results, now, check_mode=True, gathered_at=gathered_at, renewal=renewal)
    return dict(summary=summary(rows), history=None, warnings=warnings, needing=needing(rows, fail_on))


def write(folder, results, now=None, keep_runs=memory.KEEP_RUNS, fail_on="critical", gathered_at=None, group=None,
          renewal=None):
    """Writes the FILES into `folder` (made when missing) and into history/<run>/ there, then the
    state; each file whole: into a new file there, renamed over the old one, readable by its
    owner and `group` (a gid; the owner's group when None) alone. Keeps the last `keep_runs`
    runs' history, and removes what a run that was killed left. Returns the summary counts, the
    run's folder in the history, the warnings and the workstations that need someone by
    `fail_on` (needing). `gathered_at` and `renewal` are as report() takes them."""
    now = now or datetime.datetime.now(datetime.timezone.utc)
    _private_folder(folder, group)
    with memory.held(folder):
        memory.remove_leftovers(folder, FILES + (memory.STATE,))
        return _write(folder, results, now, keep_runs, fail_on, gathered_at, group, renewal)


def _private_folder(folder, group):
    """Makes `folder` when missing, its owner's and `group`'s alone (FOLDER_MODE)."""
    try:
        os.mkdir(folder, memory.FOLDER_MODE)
    except FileExistsError:
        return
    if group is not None:
        os.chown(folder, -1, group)
    os.chmod(folder, memory.FOLDER_MODE)


def _write(folder, results, now, keep_runs, fail_on, gathered_at, group, renewal):
    rows, state, warnings = report(folder, results, now, gathered_at=gathered_at, renewal=renewal)
    keep_history = memory.history_usable(folder)
    if not keep_history:
        warnings.append("%s is a link or not a folder: this run's files are not kept there, and nothing there "
                        "is removed." % os.path.join(folder, memory.HISTORY))
    history = os.path.join(folder, memory.HISTORY, memory.run_name(folder, state["runs"], now))
    if keep_history:
        _private_folder(os.path.join(folder, memory.HISTORY), group)
        _private_folder(history, group)
    kept = state["runs"][-(keep_runs - 1):] if keep_runs > 1 and keep_history else []
    previous = kept[-1] if kept and os.path.isdir(os.path.join(folder, memory.HISTORY, kept[-1])) else None
    when = memory.stamp(now)
    bounds = bounds_of(results)
    data = list(zip(DATA, (files.fleet_csv(rows, bounds), files.keys_csv(rows), files.changes_csv(rows, when),
                           files.fleet_json(rows, when, bounds))))
    table = korvel_report_page.rows(files.table_rows(rows))
    line = summary_line(summary(rows), now.strftime("%Y-%m-%d %H:%M UTC"), bounds)
    places = ((history, "../%s/" + PAGE), (folder, memory.HISTORY + "/%s/" + PAGE))
    for where, href in places if keep_history else places[1:]:
        link = dict(href=href % previous, gathered=memory.words_of(state["gathered"])) if previous else None
        memory.write_file(where, PAGE, korvel_report_page.page(files.headings(bounds), line, table, link), group)
        for name, content in data:
            memory.write_file(where, name, content, group)
    runs = memory.prune(folder, keep_runs) if keep_history else state["runs"]
    memory.write_state(folder, dict(state, format=memory.FORMAT, gathered=when, runs=runs), group)
    return dict(summary=summary(rows), history=history if keep_history else None, warnings=warnings,
                needing=needing(rows, fail_on))
