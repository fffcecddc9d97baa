/*
 * Turns an exported key ID as written into the text the store's XML parser yields. It trims the
 * blanks, then walks the rest left to right, decoding each '&…;' reference DecodeReference accepts
 * and copying every other byte. It trims once more because a decoded reference can itself be a
 * blank: "&#32;K1" becomes " K1", then "K1".
 */
#include "KeyIdentity.h"

#include <charconv>
#include <cstdint>

namespace {

constexpr std::size_t kLongestReference = 10;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Picks 1 to 4 bytes by range. The caller passes only values up to 0x10FFFF, with surrogates
// excluded. Example: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes the reference `name` (what stands between '&' and ';') onto `out`; false when it is
// none that XML defines.
bool DecodeReference(std::string_view name, std::string& out) {
  static constexpr struct {
    std::string_view name;
    char character;
  } kPredefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& entity : kPredefined) {
    if (name == entity.name) {
      out += entity.character;
      return true;
    }
  }
  if (name.size() < 2 || name[0] != '#') return false;
  // Only a lowercase 'x' marks hex. "#X41" leaves "X41" as digits, which from_chars rejects, so
  // the reference stays as written.
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  std::uint32_t code = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
  // Rejects "#" or "#x" with no digits, a value too large for uint32_t, and trailing non-digits
  // such as "#65a".
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return false;
  }
  AppendUtf8(out, code);
  return true;
}

}  // namespace

std::string_view WithoutSurroundingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string ComparableKeyId(std::string_view written) {
  const std::string_view text = WithoutSurroundingBlanks(written);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // The longest reference XML defines, "&#x10FFFF;", is 10 bytes: a ';' is looked for no
    // further, so that an ID of many '&' costs no more than its length.
    const std::size_t semicolon =
        text[at] == '&' ? text.substr(at, kLongestReference).find(';') : std::string_view::npos;
    if (semicolon != std::string_view::npos &&
        DecodeReference(text.substr(at + 1, semicolon - 1), out)) {
      at += semicolon + 1;
    } else {
      out += text[at++];
    }
  }
  return std::string(WithoutSurroundingBlanks(out));
}
