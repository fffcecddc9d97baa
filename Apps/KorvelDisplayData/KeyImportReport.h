#ifndef KORVEL_DISPLAY_DATA_KEY_IMPORT_REPORT_H
#define KORVEL_DISPLAY_DATA_KEY_IMPORT_REPORT_H

#include <cstdio>
#include <string>

// Prints how many of the keys listed in the key import report at `path` were imported, as
// "<imported> out of <total> keys imported.". Returns 0 when the line was printed and -2 when
// the report cannot be opened or read or is no regular file (nothing printed). The report is only
// read.
short DisplayKeyImportLog(const std::string& path, std::FILE* out = stdout);

#endif  // KORVEL_DISPLAY_DATA_KEY_IMPORT_REPORT_H
