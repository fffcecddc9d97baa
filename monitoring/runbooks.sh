#!/usr/bin/env bash
# The runbooks page: the ALERTS section of the manual as one HTML page of its own, each alert's
# entry with the alert's name as its id, which each alert's runbook_url links.
#   runbooks.sh <man page> <page to write>
set -euo pipefail
man_page=$1
page=$2
{
  echo '.TH KORVEL\-RUNBOOKS 7 "" "KorvelDisplayData" "Runbooks of the alerts"'
  echo '.SH NAME'
  echo 'korvel\-runbooks \- what to do for each alert of korvel.rules.yml'
  awk '/^\.SH / { on = ($0 == ".SH ALERTS") } on' "$man_page"
} | mandoc -man -Thtml >"$page.new"
mv "$page.new" "$page"
