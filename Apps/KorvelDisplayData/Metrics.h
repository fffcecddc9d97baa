#ifndef KORVEL_DISPLAY_DATA_METRICS_H
#define KORVEL_DISPLAY_DATA_METRICS_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// --metrics: what the other actions show, as gauges in Prometheus's text exposition format
// (0.0.4), for a node exporter's textfile folder. Every family has its "# HELP" and "# TYPE"
// lines, also when it has no sample; what could not be read is a sample (..._readable 0), not a
// gap. Label values are the values as -k shows a name (PrintableName: valid UTF-8, nothing that
// acts on a terminal, no line end), with backslashes and double quotes escaped as the format asks.
//
//   korvel_key_store_readable                         1 when -k could read the store
//   korvel_module_keys{application,module}            the keys -k counts, per module it shows
//   korvel_module_info{application,module,application_name,module_name}   1
//   korvel_import_report_readable                     1 when -r could read the report
//   korvel_import_keys{outcome="imported"|"not_imported"}                 as -r counts them
//   korvel_import_report_modified_timestamp_seconds  the report's modification time
//   korvel_customer_details_readable                  1 when -c could read the details file
//   korvel_customer_detail_present{detail}            1 when filled in, not blanks only (only
//                                                     when readable)
//   korvel_exported_key_expiry_timestamp_seconds{file,key_number,application,module,computer}
//                                                     00:00 UTC of the day after the expiry date
//   korvel_exported_key_start_timestamp_seconds{...}  00:00 UTC of the start date
//   korvel_exported_key_stored{file,key_number,application,module}
//                                                     1 when the key's ID is a key string of
//                                                     its module in the store
//   korvel_exported_key_file_readable{file}           per file named (each name once)
//   korvel_exported_key_dates_unreadable{file}        keys with a date that is not YYYY-MM-DD
//   korvel_module_keys_dated{application,module}      of the keys korvel_module_keys counts,
//                                                     those an exported key's readable
//                                                     expiration date dates
//
// An exported key is named by its file and key_number, its place in the file as the listing
// counts its keys (1 for the first): no label holds a key string, and key strings are compared
// only inside. Exported key files are read only when they are regular files (a link to one is
// fine), once for each family of exported keys, and their samples are written as they are read,
// so memory stays flat whatever their size. A file that could not be read is said on standard
// error as the listing says it. Everything is read once, as --check and --json read it
// (WorkstationReading.h); `now` is the seconds since the epoch. Returns 0; lines go through the
// stream's buffer, flushed at the end.
short printmetrics(const std::vector<std::string>& exported_files, std::int64_t now,
                   std::FILE* out = stdout);

// A label value as the exposition format carries it: `bytes` made printable, then escaped.
std::string MetricsLabelValue(std::string_view bytes);

#endif  // KORVEL_DISPLAY_DATA_METRICS_H
