/*
 * Prints the console's help text and its version line to a given stream, stdout by default. The
 * help text is a fixed table printed line by line through PrintLine: the synopsis, each option,
 * how an argument is recognised, which arguments end the scan, the exit statuses and the manual
 * page. Both printers return 0, so an action can end with their result.
 */
#include "Usage.h"

#include <string_view>

#include "Output.h"

namespace {

// Kept in step with the README's Usage and the manual's OPTIONS by the option list test.
constexpr std::string_view kUsage[] = {
    "Usage: KorvelDisplayData [-c] [-file<path>]",
    "       KorvelDisplayData -r | -S | -w | -k",
    "       KorvelDisplayData -d <application> <module>",
    "       KorvelDisplayData --metrics [<exported key file> ...]",
    "       KorvelDisplayData --json [--warning=DAYS] [--critical=DAYS] [<exported key file> ...]",
    "       KorvelDisplayData --check [--warning=DAYS] [--critical=DAYS] [<exported key file> ...]",
    "       KorvelDisplayData --help | --version",
    "",
    "  -c           show the customer details",
    "  -file<path>  list the exported key file at <path> (the default action)",
    "  -r           summarise the last key import",
    "  -S           enter the customer details and have them stored",
    "  -w           export the request file into the desktop folder",
    "  -k           show the key store: the application and module numbers -d takes",
    "  -d <application> <module>",
    "               delete the module's keys, at most 16 in one run",
    "  --metrics [<exported key file> ...]",
    "               print what the others show as Prometheus metrics (for a node exporter)",
    "  --json [--warning=DAYS] [--critical=DAYS] [<exported key file> ...]",
    "               print the same as one JSON document (for programs), with the judgement",
    "               --check makes",
    "  --check [--warning=DAYS] [--critical=DAYS] [<exported key file> ...]",
    "               judge it as a Nagios or Icinga plugin: a stored key expired or expiring,",
    "               a module empty, keys undated, details missing, an import incomplete;",
    "               exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN",
    "  --warning=DAYS   with --check or --json: WARNING for a stored key with DAYS days left",
    "                   or fewer (30); a key has 1 day left on its expiration date",
    "  --critical=DAYS  with --check or --json: CRITICAL for one with DAYS or fewer (7)",
    "  --help       show this text",
    "  --version    show the version",
    "",
    "An argument is known by its second character; the first r, S, w, k or d ends the scan.",
    "Each argument the run does not use is named on standard error.",
    "Exit status: 0 done; 1 no key or no key store, or output lost; 2 -d without two numbers,",
    "or --json with an option it does not take;",
    "3 a key not deleted; 4 the lock not taken; 252-255 customer details missing, or no manager",
    "console; 128+N interrupted by signal N (130: Ctrl-C); otherwise the manager console's exit",
    "code.",
    "What only prints ends by SIGPIPE (141) on a closed pipe.",
    "See KorvelDisplayData(1).",
};

}  // namespace

// Writes every table line in order to out, and the result is 0 in every case.
short printusage(std::FILE* out) {
  for (const std::string_view line : kUsage) PrintLine(out, line);
  return 0;
}

// The text comes from KORVEL_VERSION, which is defined outside this file.
std::string_view ConsoleVersion() { return KORVEL_VERSION; }

// Prints one line: the program name, a space kept in the first part, then ConsoleVersion(). The
// result is 0 in every case.
short printversion(std::FILE* out) {
  PrintLine(out, "KorvelDisplayData ", ConsoleVersion());
  return 0;
}
