#include "PrintableName.h"

#include <cstddef>
#include <cstdint>

#include "Utf8Sequence.h"

namespace {

void AppendEscaped(std::string& shown, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  shown += "\\x";
  shown += kHex[byte >> 4];
  shown += kHex[byte & 0x0f];
}

// Characters that are well-formed yet act on the terminal or on the direction of the text.
bool IsInvisibleControl(std::uint32_t character) {
  return (character >= 0x80 && character <= 0x9f) || character == 0x61c || character == 0x200e ||
         character == 0x200f || (character >= 0x2028 && character <= 0x202e) ||
         (character >= 0x2066 && character <= 0x2069);
}

}  // namespace

std::string PrintableName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  AppendPrintableName(shown, name);
  return shown;
}

void AppendPrintableName(std::string& shown, std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    // A run of printable ASCII other than the backslash goes over as it is, in one piece.
    std::size_t plain = i;
    while (plain < name.size() && name[plain] >= 0x20 && name[plain] < 0x7f &&
           name[plain] != '\\') {
      ++plain;
    }
    shown.append(name, i, plain - i);
    i = plain;
    if (i == name.size()) break;
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte == '\\') {
      shown += "\\\\";
      ++i;
      continue;
    }
    std::uint32_t character = 0;
    const std::size_t length = byte < 0x80 ? 0 : Utf8SequenceLength(name.substr(i), character);
    if (length == 0) {
      AppendEscaped(shown, byte);
      ++i;
      continue;
    }
    for (std::size_t j = i; j < i + length; ++j) {
      if (IsInvisibleControl(character)) {
        AppendEscaped(shown, static_cast<unsigned char>(name[j]));
      } else {
        shown += name[j];
      }
    }
    i += length;
  }
}
