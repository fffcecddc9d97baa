#include "Output.h"

namespace {
void Write(std::FILE* out, std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), out);
}
}  // namespace

void PrintLine(std::FILE* out, std::string_view text) { PrintLine(out, text, {}); }

void PrintLine(std::FILE* out, std::string_view label, std::string_view value) {
  Write(out, label);
  Write(out, value);
  std::fputc('\n', out);
  std::fflush(out);
}

void PrintPrompt(std::FILE* out, std::string_view label, std::string_view value,
                 std::string_view tail) {
  Write(out, label);
  Write(out, value);
  Write(out, tail);
  std::fflush(out);
}
