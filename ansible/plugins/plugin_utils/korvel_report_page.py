# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The fleet report's page, rendered from the collection's templates (templates/fleet.html.j2
and fleet-rows.html.j2) by Jinja2 with autoescape: every value from a workstation is escaped by
the engine. The style and the script are the collection's own files, inline, and the page's
Content-Security-Policy allows them by their hashes and nothing else.

Runs on the controller only (the action plugin korvel_report), where ansible-core brings Jinja2.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import base64
import hashlib
import os

import jinja2
from markupsafe import Markup

TEMPLATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "templates")


def _read(name):
    with open(os.path.join(TEMPLATES, name), encoding="utf-8") as text:
        return text.read()


STYLE = _read("fleet.css")
SCRIPT = _read("fleet.js")
_ENVIRONMENT = jinja2.Environment(loader=jinja2.FileSystemLoader(TEMPLATES), autoescape=True,
                                  undefined=jinja2.StrictUndefined, trim_blocks=True, lstrip_blocks=True)


def _digest(text):
    return base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii")


POLICY = ("default-src 'none'; style-src 'sha256-%s'; script-src 'sha256-%s'; base-uri 'none'; form-action 'none'"
          % (_digest(STYLE), _digest(SCRIPT)))


def rows(rendered):
    """The table's rows, each {css, cells: [{text, sort, css}]}, as markup: made once, for the
    page and its copy in the history."""
    return Markup(_ENVIRONMENT.get_template("fleet-rows.html.j2").render(rows=rendered).rstrip("\n"))


def page(columns, summary, table_rows, previous=None):
    """The page: `table_rows` from rows(); `previous` {href, gathered} of the previous run's page,
    or None."""
    return _ENVIRONMENT.get_template("fleet.html.j2").render(
        policy=POLICY, style=Markup(STYLE), script=Markup(SCRIPT), summary=summary, columns=columns,
        rows=table_rows, previous=previous) + "\n"
