#ifndef KORVEL_DISPLAY_DATA_READ_NOTICES_H
#define KORVEL_DISPLAY_DATA_READ_NOTICES_H

#include <cstdint>
#include <string>
#include <string_view>

// What a run could not read, or read otherwise than it was asked, said in one line on standard
// error, so that a missing file is never taken for an empty one. Standard output and the exit
// status stay as they are. Paths are shown as PrintableName shows a name.

// What each file is called in the notices.
inline constexpr std::string_view kExportedKeyFile = "exported key file";
inline constexpr std::string_view kImportReport = "key import report";
inline constexpr std::string_view kCustomerDetailsFile = "customer details file";

// "KorvelDisplayData: no exported key file named; -file<path> names one, --help lists the
// actions."
void SayNoExportedKeyFileNamed();

// "KorvelDisplayData: no <what> could be read at <path>.", for a file that cannot be opened or
// whose first read fails.
void SayNotRead(std::string_view what, const std::string& path);

// "KorvelDisplayData: the key import report at <path> is not taken: it is <user>'s, not root's.",
// for a report in a folder anyone may write that the product did not write. `user` as UserName
// shows it (ProcessInfo.h).
void SayImportNotTaken(const std::string& path, std::string_view user);

// "KorvelDisplayData: <path> holds no <keys> line; nothing was listed."
void SayNoKeysLine(const std::string& path);

// "KorvelDisplayData: <what> <number> is looked up as <low eight bits>, its low eight bits.",
// when `number` lies outside 0 to 255; nothing otherwise.
void SayLowEightBits(std::string_view what, std::int32_t number);

#endif  // KORVEL_DISPLAY_DATA_READ_NOTICES_H
