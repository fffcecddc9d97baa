# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""What KorvelDisplayData --json prints, read for korvel_info: one document of the key store, the
customer details, the last import and the exported key files named. The document holds no key
string, so nothing read here does.

A string of the document holds the bytes the workstation's file held, a byte that is not UTF-8
as a lone surrogate (Python's surrogateescape); korvel_info returns text, such a byte as U+FFFD,
as it returns every text the console prints.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import datetime
import json
import re

from ansible_collections.tarn.korvel.plugins.module_utils.korvel import DETAILS_ASKED, ParseError

# The schema number this reader knows; a document of another changed what a member means. 2
# (KorvelDisplayData 1.9.0) added the judgement this reader returns.
SCHEMA = 2
_DAY = re.compile(r"^[0-9]{4}-[0-9]{2}-[0-9]{2}$")


def parse(out):
    """The document --json printed (bytes); ParseError when it is none this reader knows."""
    try:
        document = json.loads(out.decode("utf-8"))
    except ValueError as error:
        raise ParseError("--json printed no JSON document: %s" % error)
    if not isinstance(document, dict) or document.get("schema") != SCHEMA:
        raise ParseError("--json printed a document of schema %r; this module reads schema %d"
                         " (KorvelDisplayData 1.9.0 or later)"
                         % (document.get("schema") if isinstance(document, dict) else None, SCHEMA))
    return document


def text(value):
    """A string of the document as text, a byte that is not UTF-8 as U+FFFD; None stays None."""
    if value is None:
        return None
    return value.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def day(written):
    """A date as written when it is a day written YYYY-MM-DD (years 0001 to 9999), as the console
    reads dates; else None."""
    if written is None or not _DAY.match(written):
        return None
    try:
        return datetime.date.fromisoformat(written).isoformat()
    except ValueError:
        return None


def applications(key_store):
    """The key store as -k shows it, each module's key count as key_count; None when unread."""
    if key_store["applications"] is None:
        return None
    return [
        dict(id=application["id"], name=text(application["name"]),
             modules=[dict(id=module["id"], name=text(module["name"]), key_count=module["keys"])
                      for module in application["modules"]])
        for application in key_store["applications"]
    ]


def customer(details):
    """The five details, "" for one not stored; None when the file could not be read."""
    if details["details"] is None:
        return None
    return dict((name, text(details["details"][name]) or "") for name in DETAILS_ASKED)


def last_import(report):
    """The line -r prints, its two numbers and when the report was last modified; each None when
    no report could be read."""
    if not report["readable"]:
        return None, None, None
    line = "%d out of %d keys imported." % (report["imported"], report["total"])
    return line, dict(imported=report["imported"], total=report["total"]), report["modified"]


def exported(files):
    """Each key of the exported key files (file, key_number, application, module, computer,
    start_date, expiration_date, stored, days_left) and each file (file, readable,
    dates_unreadable)."""
    keys = []
    for named in files:
        for key in named["keys"] or []:
            keys.append(dict(
                file=text(named["path"]), key_number=key["key_number"],
                application=text(key["application_id"]) or "", module=text(key["module_id"]) or "",
                computer=text(key["computer"]) or "", start_date=day(key["start_date"]),
                expiration_date=day(key["expiration_date"]), stored=key["stored"],
                days_left=key["days_left"]))
    read = [dict(file=text(named["path"]), readable=named["readable"],
                 dates_unreadable=named["dates_unreadable"]) for named in files]
    return keys, read


def undated(key_store):
    """The stored keys whose expiration date no exported key file named gives; None when the
    store could not be read."""
    if key_store["applications"] is None:
        return None
    return sum(module["keys"] - module["keys_dated"]
               for application in key_store["applications"] for module in application["modules"])


def judgement(document):
    """The console's judgement of the workstation: its state (OK, WARNING, CRITICAL, UNKNOWN), the
    bounds it judged by, and its findings, most urgent first (what, state, words, application,
    module, file, key_number, days_left), each as the console made it."""
    findings = [dict(finding, words=text(finding["words"]), file=text(finding["file"]))
                for finding in document["findings"]]
    return document["state"], dict(document["bounds"]), findings
