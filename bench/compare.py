"""Runs every benchmark workload against its comparisons in one run and prints one table.

Usage: compare.py <build folder> <data folder> <console> <console's key store path> [runs]

The console's fixed key store path is a link, pointed at each workload's store in turn.

bench/measure.cpp does the runs: each program of a workload (the console and its comparisons)
runs once to warm the page cache, then `runs` rounds in which each runs once, in turn, so that a
slow spell of the machine weighs on all of them alike. The table gives each program's median
wall time, its peak resident memory over the runs (the process and the children it waited for),
and the console's time divided by each comparison's: the median of the rounds' ratios. Each
target line gives that ratio and, in brackets, the spread: the lowest and the highest ratio of
one round.
"""
import os
import statistics
import subprocess
import sys


MEASURE = None
OUTPUT = None


class Runs:
    """One program's timed runs, round by round, and its peak memory."""

    def __init__(self, seconds, peak_kib):
        self.seconds = seconds
        self.peak = peak_kib / 1024.0
        self.median = statistics.median(seconds)

    def ratios(self, other):
        """This program's time over `other`'s, round by round."""
        return [mine / theirs for mine, theirs in zip(self.seconds, other.seconds)]


def measure(commands, runs):
    """The Runs of each command (a list, or a string run by sh -c), run in rounds."""
    arguments = []
    for command in commands:
        if isinstance(command, str):
            command = ["sh", "-c", command]
        arguments += ([":::"] if arguments else []) + command
    result = subprocess.run([MEASURE, str(runs), OUTPUT] + arguments, stdout=subprocess.PIPE,
                            check=True, universal_newlines=True)
    measured = []
    for line in result.stdout.splitlines():
        peak_kib, *seconds = line.split()
        measured.append(Runs([float(s) for s in seconds], int(peak_kib)))
    return measured


def output_of(command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          shell=isinstance(command, str)).stdout


def main():
    build, data, console, store_link = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    bench = os.path.join(build, "bench")
    global MEASURE, OUTPUT
    MEASURE = os.path.join(bench, "measure")
    # Outputs go to a file in memory where there is one.
    OUTPUT = os.path.join("/dev/shm" if os.path.isdir("/dev/shm") else data, "korvel-bench-out")
    here = os.path.dirname(os.path.abspath(__file__))
    exported = os.path.join(data, "exported-keys.xml")
    small_exported = os.path.join(data, "exported-keys-1000.xml")
    key_store = os.path.join(data, "keys.xml")
    one_application_store = os.path.join(data, "one-application-from-1", "keys.xml")
    unreachable_store = os.path.join(data, "unreachable-in-front", "keys.xml")
    small_store = os.path.join(data, "small", "keys.xml")
    big_exported = os.path.join(data, "big", "exported-keys.xml")
    completion = os.path.join(build, "completion", "KorvelDisplayData")
    report = os.path.join(data, "reportImportKeys.json")
    awk = ["awk", "-f", os.path.join(here, "listing.awk")]
    fields = []
    for tag, label in [("key_nb", "key number:"), ("application", "Application Name:"),
                       ("application_ID", "Application ID:"), ("module", "module:"),
                       ("module_ID", "module ID:"), ("start_date", "start date:"),
                       ("computer_name", "computer name:"),
                       ("expiration_date", "expiration date:"), ("key_id", "key ID:")]:
        fields += ["-o", label, "-v", tag, "-n"]
    xmlstarlet = ["xmlstarlet", "sel", "-t", "-m", "/export/keys/key"] + fields + \
        ["-o", "----------------------------", "-n"]

    listing_lines = output_of([console, "-file" + exported]).count(b"\n")
    application, module = "254", "249"
    workloads = [
        ("listing, 200 000 keys", [console, "-file" + exported], [
            ("floor: fgets 256 + flushed lines",
             [os.path.join(bench, "listing_floor"), exported, str(listing_lines)]),
            ("cat", ["cat", exported]),
            ("awk, flush per line", awk + [exported]),
            ("xmlstarlet sel", xmlstarlet + [exported]),
        ]),
        ("key import report, 5 000 000 entries", [console, "-r"], [
            ("floor: fgets 1024", [os.path.join(bench, "report_floor"), report]),
            ("grep -o | wc -l", "grep -o ImportSucceed '%s' | wc -l" % report),
            ("grep -c", ["grep", "-c", "ImportSucceed", report]),
        ]),
        ("key store, -d on a module without keys", [console, "-d", application, module], [
            ("floor: rapidxml::file + parse<0>",
             [os.path.join(bench, "keystore_floor"), key_store]),
            ("xmllint --noout", ["xmllint", "--noout", key_store]),
            ("python ElementTree",
             [sys.executable, os.path.join(here, "find_module.py"), key_store, application,
              module]),
        ]),
        ("start-up, -c", [console, "-c"], [
            ("floor: C++ program printing five lines", [os.path.join(bench, "five_lines")]),
            ("the same in C stdio, no C++ runtime", [os.path.join(bench, "five_lines_stdio")]),
        ]),
        # The overview against a deletion that finds nothing: the same store parsed and walked
        # once. On the second store 10 000 applications no lookup reaches stand in front of
        # the 255 that -k shows, and -d 255 0 walks past them all; on the third, application 1
        # holds modules 1 to 100 000 and -d 1 0 walks past them all.
        ("overview -k, 255 x 255 modules", [console, "-k"], [
            ("-d on a module without keys", [console, "-d", application, module]),
            ("floor: rapidxml::file + parse<0>",
             [os.path.join(bench, "keystore_floor"), key_store]),
        ], key_store),
        ("overview -k, 10 000 unreachable in front", [console, "-k"], [
            ("-d on an application not stored", [console, "-d", "255", "0"]),
        ], unreachable_store),
        ("overview -k, 1 x 100 000 modules", [console, "-k"], [
            ("-d on a module not stored", [console, "-d", "1", "0"]),
        ], one_application_store),
        # The metrics of the same store: one walk as -k makes it, names escaped for the format.
        # The import report is the example's for this row, so that the store alone is weighed.
        ("metrics --metrics, 255 x 255 modules", [console, "--metrics"], [
            ("-k", [console, "-k"]),
        ], key_store),
        # The same with an exported key file of 1 000 keys named, as the collector names files:
        # every key string of the store is gathered to tell which exported keys are stored.
        ("metrics --metrics naming 1 000 exported keys", [console, "--metrics", small_exported], [
            ("-k", [console, "-k"]),
        ], key_store),
        # --metrics of one exported key file of 440 000 keys (a store of one module): its
        # samples written as they are read, against the listing of the same file.
        ("exported --metrics, 440 000 keys", [console, "--metrics", big_exported], [
            ("the listing of the same file", [console, "-file" + big_exported]),
        ], small_store),
        # --json of the same stores: the walk of -k, each name escaped for JSON, the document
        # written in pieces; on the stores laid out to make a walk costly as on the plain one.
        ("json --json, 255 x 255 modules", [console, "--json"], [
            ("-k", [console, "-k"]),
        ], key_store),
        ("json --json, 10 000 unreachable in front", [console, "--json"], [
            ("-k", [console, "-k"]),
        ], unreachable_store),
        ("json --json, 1 x 100 000 modules", [console, "--json"], [
            ("-k", [console, "-k"]),
        ], one_application_store),
        ("json --json naming 1 000 exported keys", [console, "--json", small_exported], [
            ("--metrics of the same", [console, "--metrics", small_exported]),
        ], key_store),
        ("exported --json, 440 000 keys", [console, "--json", big_exported], [
            ("--metrics of the same file", [console, "--metrics", big_exported]),
        ], small_store),
        # --check as a monitoring core runs it: the store, the details, the import and 1 000
        # exported keys judged, in at most a second.
        ("check --check naming 1 000 exported keys", [console, "--check", small_exported], [
            ("-k", [console, "-k"]),
        ], key_store),
        # One Tab after "-d " in bash: the completion runs the console with -k and picks the
        # application numbers out of its output.
        ("Tab after -d, 255 x 255 modules", tab_after_d(completion, console), [
            ("-k", [console, "-k"]),
        ], key_store),
    ]

    print("%-40s %-40s %10s %9s %9s" % ("workload", "program", "median ms", "peak MB",
                                          "console/x"))
    print("-" * 112)
    results = {}
    report_link = os.environ.get("KORVEL_BENCH_REPORT_LINK")
    for name, command, comparisons, *store in workloads:
        link_key_store(store_link, store[0] if store else key_store)
        if report_link:
            small_report = os.path.join(here, "..", "examples", "reportImportKeys.json")
            link_key_store(report_link, small_report if ("--metrics" in name or "--json" in name
                                                          or "--check" in name) else report)
        measured = measure([command] + [other for _, other in comparisons], runs)
        console_runs = measured[0]
        results[name] = {"console": console_runs}
        print("%-40s %-40s %10.1f %9.1f %9s" % (name, "KorvelDisplayData",
                                                 console_runs.median * 1000, console_runs.peak,
                                                 ""))
        for (label, _), other_runs in zip(comparisons, measured[1:]):
            results[name][label] = other_runs
            print("%-40s %-40s %10.1f %9.1f %8.2fx"
                  % ("", label, other_runs.median * 1000, other_runs.peak,
                     statistics.median(console_runs.ratios(other_runs))))
    print()

    small_peak = measure([[console, "-file" + small_exported]], runs)[0].peak
    big_peak = results["listing, 200 000 keys"]["console"].peak
    print("listing peak memory: %.1f MB at 1 000 keys, %.1f MB at 200 000 keys (x%.2f)"
          % (small_peak, big_peak, big_peak / small_peak))
    same_awk = output_of(awk + [small_exported]) == output_of([console, "-file" + small_exported])
    same_xml = output_of(xmlstarlet + [small_exported]) == output_of(
        [console, "-file" + small_exported])
    print("same listing from awk: %s, from xmlstarlet: %s" % (same_awk, same_xml))
    print()
    targets = [
        ("listing", "floor: fgets 256 + flushed lines", "<=", 1.25),
        ("listing", "awk, flush per line", "<", 1.0),
        ("listing", "xmlstarlet sel", "<", 1.0),
        ("key import", "floor: fgets 1024", "<=", 1.25),
        ("key import", "grep -c", "<=", 1.0),
        ("key store", "floor: rapidxml::file + parse<0>", "<=", 1.10),
        ("overview -k, 255", "floor: rapidxml::file + parse<0>", "<=", 1.10),
        ("key store", "xmllint --noout", "<", 1.0),
        ("key store", "python ElementTree", "<", 1.0),
        ("start-up", "floor: C++ program printing five lines", "<=", 1.5),
        ("overview -k, 255", "-d on a module without keys", "<=", 1.25),
        ("overview -k, 10 000", "-d on an application not stored", "<=", 1.25),
        ("overview -k, 1 x", "-d on a module not stored", "<=", 1.25),
        ("Tab after -d", "-k", "<=", 1.3),
        ("metrics", "-k", "<=", 1.2),
        ("exported --metrics", "the listing of the same file", "<=", 1.2),
        ("json --json, 255", "-k", "<=", 1.2),
        ("json --json, 10 000", "-k", "<=", 1.2),
        ("json --json, 1 x", "-k", "<=", 1.2),
        ("json --json naming", "--metrics of the same", "<=", 1.2),
        ("exported --json", "--metrics of the same file", "<=", 1.2),
    ]
    for prefix, label, relation, bound in targets:
        name = next(n for n in results if n.startswith(prefix))
        ratios = results[name]["console"].ratios(results[name][label])
        ratio = statistics.median(ratios)
        met = ratio <= bound if relation == "<=" else ratio < bound
        print("target %-16s console/%-38s %5.2fx (%.2f-%.2f) %s %.2fx: %s"
              % (prefix, label, ratio, min(ratios), max(ratios), relation, bound,
                 "met" if met else "MISSED"))
    print()
    check_ms = results["check --check naming 1 000 exported keys"]["console"].median * 1000
    print("--check on the 255 x 255 store naming 1 000 exported keys: %.0f ms (<= 1000 ms: %s)"
          % (check_ms, "met" if check_ms <= 1000 else "MISSED"))
    json_peak = results["exported --json, 440 000 keys"]["console"].peak
    print("exported --json peak memory: %.1f MB on 440 000 keys (<= 32 MB: %s)"
          % (json_peak, "met" if json_peak <= 32 else "MISSED"))
    exported_peak = results["exported --metrics, 440 000 keys"]["console"].peak
    print("exported --metrics peak memory: %.1f MB on 440 000 keys (<= 32 MB: %s)"
          % (exported_peak, "met" if exported_peak <= 32 else "MISSED"))
    key_store_results = results["key store, -d on a module without keys"]
    floor_peak = key_store_results["floor: rapidxml::file + parse<0>"].peak
    print("key store peak memory: console %.1f MB, floor %.1f MB (x%.2f)"
          % (key_store_results["console"].peak, floor_peak,
             key_store_results["console"].peak / floor_peak))
    shell_peaks = []
    for store in (small_store, key_store):
        link_key_store(store_link, store)
        shell_peaks.append(int(output_of(tab_after_d(completion, console, shell_peak=True))))
    print("Tab after -d, the shell's own peak memory: %.1f MB on a store of one module, "
          "%.1f MB on the 255 x 255 store" % (shell_peaks[0] / 1024.0, shell_peaks[1] / 1024.0))
    for name in results:
        if not name.startswith("overview"):
            continue
        overview_peak = results[name]["console"].peak
        miss_label = next(label for label in results[name] if label != "console")
        miss_peak = results[name][miss_label].peak
        print("%s peak memory: -k %.1f MB, %s %.1f MB (x%.2f <= 1.10: %s)"
              % (name, overview_peak, miss_label, miss_peak, overview_peak / miss_peak,
                 "met" if overview_peak <= 1.10 * miss_peak else "MISSED"))
    link_key_store(store_link, key_store)


def tab_after_d(completion, console, shell_peak=False):
    """A bash that loads the completion and completes "<console> -d " once; it prints how many
    numbers were offered, or with `shell_peak` its own peak resident memory in KiB."""
    script = ('source "$1"; COMP_WORDS=("$2" -d ""); COMP_CWORD=2; COMP_LINE="$2 -d "; '
              'COMP_POINT=${#COMP_LINE}; _korvel_display_data "$2" "" -d; ')
    script += ("awk '/^VmHWM/ { print $2 }' /proc/$$/status" if shell_peak
               else 'echo "${#COMPREPLY[@]}"')
    return ["bash", "--norc", "--noprofile", "-c", script, "tab", completion, console]


def link_key_store(link, store):
    """Points the console's fixed key store path at `store`."""
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(store, link)


if __name__ == "__main__":
    main()
