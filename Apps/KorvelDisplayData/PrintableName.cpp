#include "PrintableName.h"

#include <cstddef>
#include <cstdint>

namespace {

void AppendEscaped(std::string& shown, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  shown += "\\x";
  shown += kHex[byte >> 4];
  shown += kHex[byte & 0x0f];
}

bool IsContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `text` (2 to 4) and its
// character in `character`; 0 when the bytes there do not begin one. The allowed second bytes
// rule out overlong forms, surrogates and characters beyond U+10FFFF.
std::size_t DecodeSequence(std::string_view text, std::uint32_t& character) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  character = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
    character = (character << 6) | (byte(i) & 0x3f);
  }
  return length;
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
    const std::size_t length = byte < 0x80 ? 0 : DecodeSequence(name.substr(i), character);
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
