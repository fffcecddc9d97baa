/*
 * Shown makes file text printable and writes each '|' as \x7c; Plural puts the count before the
 * singular or plural word.
 */
#include "FindingText.h"

#include "PrintableName.h"

std::string Shown(std::string_view bytes) {
  const std::string printable = PrintableName(bytes);
  std::string shown;
  shown.reserve(printable.size());
  for (const char c : printable) {
    if (c == '|') {
      shown += "\\x7c";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string Plural(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}
