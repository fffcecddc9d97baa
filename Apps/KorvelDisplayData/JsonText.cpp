#include "JsonText.h"

#include <array>
#include <cstdint>

#include "Utf8Sequence.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendEscape(std::string& out, std::string_view prefix, unsigned char byte) {
  out.append(prefix);
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0f];
}

// Whether each byte stands in a JSON string as it is: printable ASCII but '"' and '\\'.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x7f; ++byte) plain[byte] = byte != '"' && byte != '\\';
  return plain;
}();

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
  out += '"';
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A run of printable ASCII that needs no escape goes over in one piece.
    std::size_t plain = i;
    while (plain < bytes.size() && kPlain[static_cast<unsigned char>(bytes[plain])]) {
      ++plain;
    }
    out.append(bytes, i, plain - i);
    i = plain;
    if (i == bytes.size()) break;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    if (byte < 0x80) {  // a C0 control or DEL
      AppendEscape(out, "\\u00", byte);
      ++i;
      continue;
    }
    std::uint32_t character = 0;
    const std::size_t length = Utf8SequenceLength(bytes.substr(i), character);
    if (length == 0) {
      AppendEscape(out, "\\udc", byte);
      ++i;
    } else if (character <= 0x9f) {  // a C1 control
      AppendEscape(out, "\\u00", static_cast<unsigned char>(character));
      i += length;
    } else {
      out.append(bytes, i, length);
      i += length;
    }
  }
  out += '"';
}
