// The metrics writer on any exported key file and any file name: whatever the bytes, every line
// is one the exposition format takes (a HELP or TYPE line, or a sample whose label values hold
// only escaped quotes, backslashes and line feeds), the output is valid UTF-8, and no series
// comes twice. The input's first line is a file name that is not there; the rest is the content
// of a file that is.
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFile.h"
#include "Metrics.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

bool NameChar(char c, bool first) {
  return c == '_' || c == ':' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (!first && c >= '0' && c <= '9');
}

// The length of the metric or label name at the start of `text`.
std::size_t NameLength(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && NameChar(text[n], n == 0)) ++n;
  return n;
}

// Checks one sample line and returns its series (name and labels).
std::string_view CheckSample(std::string_view line) {
  std::size_t at = NameLength(line);
  Check(at > 0);
  if (at < line.size() && line[at] == '{') {
    ++at;
    for (;;) {
      const std::size_t name = NameLength(line.substr(at));
      Check(name > 0);
      at += name;
      Check(line.substr(at, 2) == "=\"");
      at += 2;
      while (at < line.size() && line[at] != '"') {
        if (line[at] == '\\') {
          Check(at + 1 < line.size());
          const char escaped = line[at + 1];
          Check(escaped == '\\' || escaped == '"' || escaped == 'n');
          ++at;
        }
        ++at;
      }
      Check(at < line.size());
      ++at;  // the closing quote
      Check(at < line.size());
      if (line[at] == '}') break;
      Check(line[at] == ',');
      ++at;
    }
    ++at;
  }
  const std::string_view series = line.substr(0, at);
  Check(at < line.size() && line[at] == ' ');
  std::size_t digit = at + 1;
  if (digit < line.size() && line[digit] == '-') ++digit;
  Check(digit < line.size());
  for (; digit < line.size(); ++digit) Check(line[digit] >= '0' && line[digit] <= '9');
  return series;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool ValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80         ? 1
                         : (lead >> 5) == 6  ? 2
                         : (lead >> 4) == 14 ? 3
                         : (lead >> 3) == 30 ? 4
                                             : 0;
    if (length == 0 || i + length > text.size()) return false;
    unsigned code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 2) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFile file;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const std::string missing = "/nonexistent/" + std::string(input.substr(0, line_end));
  const std::string_view content =
      line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);
  const std::string& present =
      file.Hold(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());

  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  Check(printmetrics({present, missing, present}, 1'796'256'000, out) == 0);
  Check(std::fclose(out) == 0);
  const std::string output(text, length);
  std::free(text);

  Check(ValidUtf8(output));
  Check(!output.empty() && output.back() == '\n');
  std::set<std::string_view> series;
  std::string_view rest = output;
  while (!rest.empty()) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(line.size() + 1);
    if (line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0) continue;
    Check(series.insert(CheckSample(line)).second);
  }
  return 0;
}
