#ifndef KORVEL_DISPLAY_DATA_TAGGED_VALUE_H
#define KORVEL_DISPLAY_DATA_TAGGED_VALUE_H

#include <optional>
#include <string_view>

// The value that a line of the console's line-based text files gives an element: the text right
// after the first occurrence of `open`, up to the first occurrence of `close` in the line. When
// the line holds no `close` after the value's start, the value runs to the end of the line as
// read, line end included. Nothing when the line does not hold `open`. The value points into
// `line`.
std::optional<std::string_view> TaggedValue(std::string_view line, std::string_view open,
                                            std::string_view close);

#endif  // KORVEL_DISPLAY_DATA_TAGGED_VALUE_H
