#include "NestingScan.h"

#include <cstring>
#include <rapidxml/rapidxml.hpp>

namespace {

// The parser's own character classes, so the scan splits tokens exactly where it does.
using Tables = rapidxml::internal::lookup_tables<0>;

bool IsWhitespace(char c) { return Tables::lookup_whitespace[static_cast<unsigned char>(c)]; }
bool IsNodeName(char c) { return Tables::lookup_node_name[static_cast<unsigned char>(c)]; }
bool IsAttributeName(char c) {
  return Tables::lookup_attribute_name[static_cast<unsigned char>(c)];
}

void SkipWhitespace(const char*& p) {
  while (IsWhitespace(*p)) ++p;
}

// Moves past the first occurrence of `end` (a zero-free text); false at the end of the data.
bool SkipPast(const char*& p, const char* end) {
  const char* found = std::strstr(p, end);
  if (found == nullptr) return false;
  p = found + std::strlen(end);
  return true;
}

bool SkipDoctype(const char*& p) {
  while (*p != '>') {
    if (*p == '\0') return false;
    if (*p == '[') {
      ++p;
      for (int depth = 1; depth > 0; ++p) {
        if (*p == '\0') return false;
        if (*p == '[') ++depth;
        if (*p == ']') --depth;
      }
    } else {
      ++p;
    }
  }
  ++p;
  return true;
}

// Moves past a node that holds no elements ("<?", "<!"); `p` points after the '<'.
bool SkipNonElement(const char*& p) {
  if (*p == '?') return SkipPast(++p, "?>");
  // Here *p == '!'.
  if (p[1] == '-' && p[2] == '-') return SkipPast(p += 3, "-->");
  if (std::strncmp(p + 1, "[CDATA[", 7) == 0) return SkipPast(p += 8, "]]>");
  if (std::strncmp(p + 1, "DOCTYPE", 7) == 0 && IsWhitespace(p[8])) return SkipDoctype(p += 9);
  const char* close = std::strchr(p + 1, '>');
  if (close == nullptr) return false;
  p = close + 1;
  return true;
}

enum class Tag { kOpened, kSelfClosed, kError };

// Reads an element's start tag; `p` points at its name.
Tag ReadStartTag(const char*& p) {
  const char* name = p;
  while (IsNodeName(*p)) ++p;
  if (p == name) return Tag::kError;
  SkipWhitespace(p);
  while (IsAttributeName(*p)) {
    while (IsAttributeName(*p)) ++p;
    SkipWhitespace(p);
    if (*p != '=') return Tag::kError;
    ++p;
    SkipWhitespace(p);
    const char quote = *p;
    if (quote != '\'' && quote != '"') return Tag::kError;
    const char* value_end = std::strchr(p + 1, quote);
    if (value_end == nullptr) return Tag::kError;
    p = value_end + 1;
    SkipWhitespace(p);
  }
  if (*p == '>') {
    ++p;
    return Tag::kOpened;
  }
  if (p[0] == '/' && p[1] == '>') {
    p += 2;
    return Tag::kSelfClosed;
  }
  return Tag::kError;
}

}  // namespace

std::size_t MeasureElementNesting(const char* text, std::size_t limit) {
  const char* p = text;
  if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
      static_cast<unsigned char>(p[2]) == 0xBF) {
    p += 3;
  }
  std::size_t depth = 0;
  std::size_t deepest = 0;
  while (deepest <= limit) {
    SkipWhitespace(p);
    if (*p != '<') {
      // Outside every element only markup may follow; inside one, this is text, which ends
      // at the next '<'. The end of the data ends the scan either way.
      if (depth == 0 || *p == '\0') break;
      p = std::strchr(p, '<');
      if (p == nullptr) break;
    }
    ++p;  // past '<'
    if (*p == '/') {
      if (depth == 0) break;  // the parser rejects a closing tag outside every element
      ++p;
      while (IsNodeName(*p)) ++p;
      SkipWhitespace(p);
      if (*p != '>') break;
      ++p;
      --depth;
      continue;
    }
    if (*p == '?' || *p == '!') {
      if (!SkipNonElement(p)) break;
      continue;
    }
    const Tag tag = ReadStartTag(p);
    if (tag == Tag::kError) break;
    if (tag == Tag::kOpened && ++depth > deepest) deepest = depth;
  }
  return deepest;
}
