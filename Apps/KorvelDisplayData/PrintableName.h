#ifndef KORVEL_DISPLAY_DATA_PRINTABLE_NAME_H
#define KORVEL_DISPLAY_DATA_PRINTABLE_NAME_H

#include <string>
#include <string_view>

// A display name from the key store as it may be shown on one line of a terminal: nothing in
// it can end the line, move the cursor, send a control sequence or reorder what is shown.
// Going through its bytes:
//   a backslash                      "\\"
//   a byte below 0x20, or 0x7F       "\x" and two lower-case hex digits ("\x0a")
//   a well-formed UTF-8 sequence     as it is (shortest form, no surrogate, at most
//                                    U+10FFFF), unless its character is a C1 control
//                                    (U+0080 to U+009F), U+061C, U+200E, U+200F, U+2028 to
//                                    U+202E or U+2066 to U+2069: then "\xHH" per byte
//   any other byte                   "\xHH"; the next byte is looked at afresh
// Every other byte (printable ASCII) is kept.
std::string PrintableName(std::string_view name);
// The same, appended to `shown`.
void AppendPrintableName(std::string& shown, std::string_view name);

#endif  // KORVEL_DISPLAY_DATA_PRINTABLE_NAME_H
