#ifndef KORVEL_DISPLAY_DATA_KEY_IMPORT_REPORT_H
#define KORVEL_DISPLAY_DATA_KEY_IMPORT_REPORT_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

// What the key import report says: its entries, those imported, when it was last changed, and
// whose the file is.
struct ImportCounts {
  std::int32_t total = 0;
  std::int32_t imported = 0;
  std::time_t modified = 0;
  uid_t owner = 0;
};

// Counts the entries of the key import report at `path` as DisplayKeyImportLog does. False,
// `counts` untouched, when it cannot be opened or read or is no regular file.
bool CountKeyImport(const std::string& path, ImportCounts& counts);

// Prints how many of the keys listed in the key import report at `path` were imported, as
// "<imported> out of <total> keys imported.". Returns 0 when the line was printed and -2 when
// the report cannot be opened or read or is no regular file (nothing printed). The report is only
// read.
short DisplayKeyImportLog(const std::string& path, std::FILE* out = stdout);

#endif  // KORVEL_DISPLAY_DATA_KEY_IMPORT_REPORT_H
