/*
 * Writes a value as one POSIX shell word: plain values stay as they are, and any other value goes
 * in single quotes.
 */
#include "ShellWord.h"

#include <algorithm>

namespace {

bool IsPlain(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kPlainPunctuation = "@%+=:,./_-";
  return kPlainPunctuation.find(c) != std::string_view::npos;
}

}  // namespace

std::string ShellWord(std::string_view value) {
  // The empty check is needed because all_of holds on an empty range, yet the empty value must
  // still become ''.
  if (!value.empty() && std::all_of(value.begin(), value.end(), IsPlain)) {
    return std::string(value);
  }
  std::string word = "'";
  for (char c : value) {
    // Example: it's becomes 'it'\''s': the quote closes, an escaped quote follows, and the quote
    // opens again.
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  word += '\'';
  return word;
}

bool CanBeArgument(std::string_view value) { return value.find('\0') == std::string_view::npos; }
