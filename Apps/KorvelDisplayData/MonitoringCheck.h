#ifndef KORVEL_DISPLAY_DATA_MONITORING_CHECK_H
#define KORVEL_DISPLAY_DATA_MONITORING_CHECK_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// --check [--warning=DAYS] [--critical=DAYS] [<exported key file> ...]: a plugin for Nagios,
// Icinga and their kin (the Monitoring Plugins interface). It reads what --metrics reads and
// says the workstation's judgement (Judgement.h), only keys still in the key store counting:
//   CRITICAL (2)  a stored key has expired, or has --critical days left (7) or fewer
//   UNKNOWN (3)   the key store or a file named cannot be read, or the arguments are wrong
//   WARNING (1)   a stored key has --warning days left (30) or fewer; a module holds no key;
//                 stored keys that no file named dates; customer details missing or not
//                 readable; the last key import left keys out
//   OK (0)        none of these
// in that order of precedence: what cannot be read could hide a critical finding. The first
// line is "KORVEL <STATUS> - " and the most urgent finding in words, then " | " and the
// performance data; each further finding has a line of its own below. Days left are counted as
// DaysLeft counts them. Text from files is shown as PrintableName shows it, with '|', which
// would end the text for the monitoring core, as "\x7c".
//
// `arguments` are those after --check; `now` the seconds since the epoch. Takes no lock and runs
// nothing. Returns the status.
short printcheck(const std::vector<std::string>& arguments, std::int64_t now,
                 std::FILE* out = stdout);

#endif  // KORVEL_DISPLAY_DATA_MONITORING_CHECK_H
