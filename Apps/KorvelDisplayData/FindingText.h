#ifndef KORVEL_DISPLAY_DATA_FINDING_TEXT_H
#define KORVEL_DISPLAY_DATA_FINDING_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

// The words of a finding, as every voice of the judgement says them.

// Text from a file as a finding shows it: printable, on one line, without '|', which would end
// the text part for a monitoring core.
std::string Shown(std::string_view bytes);

// "1 key", "2 keys".
std::string Plural(std::int64_t count, std::string_view one, std::string_view many);

#endif  // KORVEL_DISPLAY_DATA_FINDING_TEXT_H
