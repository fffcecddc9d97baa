#ifndef KORVEL_DISPLAY_DATA_JSON_TEXT_H
#define KORVEL_DISPLAY_DATA_JSON_TEXT_H

#include <string>
#include <string_view>

// Appends `bytes` to `out` as a JSON string (RFC 8259), quotes included, saying every byte:
//   well-formed UTF-8          as it is, but for the C0 and C1 controls and DEL, which are
//                              "\u00XX", and '"' and '\', which are "\"" and "\\"
//   a byte that is not UTF-8   "\udcXX", XX the byte: the lone surrogate by which Python's
//                              "surrogateescape" reads that byte back (PEP 383)
// so that a document stays UTF-8 whatever the files held, and a program can have the bytes.
void AppendJsonString(std::string& out, std::string_view bytes);

#endif  // KORVEL_DISPLAY_DATA_JSON_TEXT_H
