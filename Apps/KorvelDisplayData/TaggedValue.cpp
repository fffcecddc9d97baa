/*
 * Takes the text between an opening tag and a closing tag in one line, as a view into that line.
 */
#include "TaggedValue.h"

std::optional<std::string_view> TaggedValue(std::string_view line, std::string_view open,
                                            std::string_view close) {
  const std::size_t open_at = line.find(open);
  if (open_at == std::string_view::npos) return std::nullopt;
  const std::size_t value_begin = open_at + open.size();
  std::size_t value_end = line.find(close);
  // A closing tag standing before the opening one closes nothing.
  if (value_end == std::string_view::npos || value_end < value_begin) value_end = line.size();
  return line.substr(value_begin, value_end - value_begin);
}
