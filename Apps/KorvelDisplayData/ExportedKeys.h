#ifndef KORVEL_DISPLAY_DATA_EXPORTED_KEYS_H
#define KORVEL_DISPLAY_DATA_EXPORTED_KEYS_H

#include <cstdio>
#include <string>

// Lists the exported key file named by the setting `filename`: one labelled line per value
// element and a separator line after each key. Returns -2 when no file is named or it cannot be
// opened or read (nothing printed) and 0 when it was read to its end. What could not be read,
// and a file without a "<keys>" line, is said on standard error (ReadNotices.h).
short extractexportkeyinfo(std::FILE* out = stdout);

// The same listing for the file at `path`.
short extractexportkeyinfo(const std::string& path, std::FILE* out);

#endif  // KORVEL_DISPLAY_DATA_EXPORTED_KEYS_H
