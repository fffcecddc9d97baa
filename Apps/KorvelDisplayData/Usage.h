#ifndef KORVEL_DISPLAY_DATA_USAGE_H
#define KORVEL_DISPLAY_DATA_USAGE_H

#include <cstdio>
#include <string_view>

// --help: the synopsis, one line per option, the exit statuses and where the manual is.
// Returns 0.
short printusage(std::FILE* out = stdout);

// --version: "KorvelDisplayData <version>", the version the console was built as. Returns 0.
short printversion(std::FILE* out = stdout);

// The version the console was built as.
std::string_view ConsoleVersion();

#endif  // KORVEL_DISPLAY_DATA_USAGE_H
