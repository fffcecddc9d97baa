# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The renewal round: which workstations need their key request file (a stored key expired, or
with the bound's days left or fewer, as korvel_info's result says; or picked by hand), and the
round's manifest of what was gathered - one record a workstation, its keys that run out, its
request file's name and checksum or why there is none. Every value comes from a workstation,
so each is read for its type, and each CSV cell is guarded as the report's are."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re

from ansible_collections.tarn.korvel.plugins.plugin_utils import korvel_report_memory as memory
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_pulled import bounded_bytes
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_files import csv_of, csv_text
from ansible_collections.tarn.korvel.plugins.plugin_utils.korvel_report_values import (
    bounds_in, dicts, number, parsed, text)

FILES = ("manifest.csv", "manifest.json")
# A round's folder, named by its time.
ROUND = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{6}Z")
CSV_HEADINGS = ("workstation", "application", "module", "expiration_date", "days_left", "request_file",
                "request_sha256", "why_none")


def bound_of(result, days=None):
    """The days left at or below which a stored key needs renewal: `days` when given, else the
    warning bound the console judged `result` by (its own default when it says none)."""
    if days is not None and days != "":
        return int(days)
    bounds = bounds_in(result)
    return bounds["warning"] if bounds else 30


def keys_running_out(result, days=None):
    """The stored keys of korvel_info's `result` that have expired or have `bound_of` days left
    or fewer, each {application, module, expiration_date, days_left}; none for a result that is
    no reading (not reached, failed, or not of korvel_info's shape)."""
    if not isinstance(result, dict) or not memory.reached(result):
        return []
    bound = bound_of(result, days)
    running_out = []
    for key in dicts(result.get("exported_key_dates")):
        left = number(key.get("days_left"))
        if key.get("stored") is True and left is not None and left <= bound:
            running_out.append(dict(application=text(key.get("application")), module=text(key.get("module")),
                                    expiration_date=text(key.get("expiration_date")), days_left=left))
    return running_out


def _failed_words(result, otherwise):
    """Why a task's `result` gave no request file, in its own words."""
    if not isinstance(result, dict):
        return otherwise
    if result.get("unreachable"):
        return "not reached: %s" % (text(result.get("msg")) or "unreachable")
    return text(result.get("msg")) or otherwise


def record(name, info, request, fetched, picked, days=None):
    """The manifest's record of workstation `name`: from its korvel_info result `info`, its
    korvel_request result `request` and the fetch of the file `fetched` (each None or skipped
    where that task did not run), `picked` when it was named by hand. None for a workstation
    that needs no renewal."""
    keys = keys_running_out(info, days)
    reached = isinstance(info, dict) and memory.reached(info)
    if not (keys or picked or not reached):
        return None
    # The keys of a workstation not reached are not known: null, never none.
    entry = dict(workstation=name, keys=keys if reached else None, request_file=None, request_sha256=None,
                 why_none=None)
    if not reached:
        entry["why_none"] = _failed_words(info, "not reached")
    elif not isinstance(request, dict) or request.get("skipped"):
        entry["why_none"] = "not exported"
    elif request.get("failed") or request.get("unreachable"):
        entry["why_none"] = _failed_words(request, "the export failed")
    elif request.get("path") is None:
        # Check mode: -w would run, or the details it would name missing.
        if not request.get("would_export"):
            entry["why_none"] = "details missing: %s" % (text(request.get("msg")) or "")
    elif not isinstance(fetched, dict) or fetched.get("skipped"):
        entry["why_none"] = "not fetched"
    elif fetched.get("failed") or fetched.get("unreachable"):
        entry["why_none"] = "not fetched: %s" % _failed_words(fetched, "the fetch failed")
    else:
        entry["request_file"] = os.path.basename(text(request.get("path")) or "")
        entry["request_sha256"] = text(request.get("sha256"))
    return entry


def manifest(workstations, picked, days=None):
    """The round's records, by workstation name: `workstations` is {name: (info, request,
    fetched)}."""
    records = []
    for name in sorted(workstations):
        info, request, fetched = workstations[name]
        entry = record(str(name), info, request, fetched, name in picked, days)
        if entry is not None:
            records.append(entry)
    return records


def manifest_csv(records):
    """manifest.csv: a row a key that runs out (a workstation with none, a row of its own), every
    value from a workstation shown as text and guarded against formulas."""
    rows = [CSV_HEADINGS]
    for entry in records:
        for key in entry["keys"] or [dict(application=None, module=None, expiration_date=None, days_left=None)]:
            rows.append([csv_text(entry["workstation"]), csv_text(key["application"] or ""),
                         csv_text(key["module"] or ""), csv_text(key["expiration_date"] or ""),
                         "" if key["days_left"] is None else key["days_left"], csv_text(entry["request_file"] or ""),
                         entry["request_sha256"] or "", csv_text(entry["why_none"] or "")])
    return csv_of(rows)


def manifest_json(records, round_name):
    """manifest.json: the round and its records (JSON writes each control character as its
    escape)."""
    return json.dumps(dict(format=1, round=round_name, workstations=records), ensure_ascii=False, indent=1,
                      sort_keys=True) + "\n"


def lacking(records):
    """The workstations that need renewal and got no request file, each as its name and why."""
    return ["%s: %s" % (entry["workstation"], entry["why_none"]) for entry in records if entry["why_none"]]


def write(folder, records, group=None):
    """Writes manifest.csv and manifest.json into the round's `folder` (made when missing), each
    whole, readable by its owner and `group` alone, as the report's files are."""
    os.makedirs(folder, mode=memory.FOLDER_MODE, exist_ok=True)
    memory.write_file(folder, "manifest.csv", manifest_csv(records), group)
    memory.write_file(folder, "manifest.json", manifest_json(records, os.path.basename(folder)), group)
    return [os.path.join(folder, name) for name in FILES]


def gathered_on(folder, day):
    """What the last round of `day` in `folder` (korvel-renewal) gathered, for the fleet page:
    {workstation: words}; none when there was no round that day, or its manifest cannot be
    read (a manifest is read as outside input: a regular file, bounded, of its shape)."""
    try:
        rounds = sorted(name for name in os.listdir(folder)
                        if ROUND.fullmatch(name) and name.startswith(day.isoformat()))
    except OSError:
        return {}
    if not rounds:
        return {}
    try:
        document = parsed(bounded_bytes(os.path.join(folder, rounds[-1], "manifest.json")).decode("utf-8"))
    except (OSError, ValueError, UnicodeDecodeError):
        return {}
    said = {}
    for entry in dicts(document.get("workstations") if isinstance(document, dict) else None):
        name = text(entry.get("workstation"))
        if name is None:
            continue
        if text(entry.get("request_file")):
            said[name] = "request file gathered (%s, round %s)" % (entry["request_file"], rounds[-1])
        else:
            said[name] = "no request file (round %s): %s" % (rounds[-1], text(entry.get("why_none")) or "not said")
    return said
