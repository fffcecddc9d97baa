#ifndef KORVEL_DISPLAY_DATA_UTF8_SEQUENCE_H
#define KORVEL_DISPLAY_DATA_UTF8_SEQUENCE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

// The length of the well-formed multi-byte UTF-8 sequence at the start of `text` (2 to 4) and
// its character in `character`; 0 when the bytes there do not begin one (an ASCII byte included).
// Overlong forms, surrogates and characters beyond U+10FFFF are not well-formed.
std::size_t Utf8SequenceLength(std::string_view text, std::uint32_t& character);

#endif  // KORVEL_DISPLAY_DATA_UTF8_SEQUENCE_H
