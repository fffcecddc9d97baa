// Strings as --json writes them: every byte said, the document always UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "JsonText.h"

namespace {

using namespace std::string_literals;

TEST(JsonTextTest, EveryByteSaid) {
  const struct {
    std::string bytes;
    std::string json;
  } rows[] = {
      {"", R"("")"},
      {"Valdro Studio", R"("Valdro Studio")"},
      {"say \"hi\" C:\\x", R"("say \"hi\" C:\\x")"},
      {"</x>/", R"("</x>/")"},                                 // nothing for HTML here
      {"a\0b\x01\n\x1f"s, R"("a\u0000b\u0001\u000a\u001f")"},  // C0 controls
      {"\x7f", R"("\u007f")"},                                 // DEL
      {"\xc2\x80\xc2\x9f", R"("\u0080\u009f")"},               // C1 controls, as characters
      {"\xc2\xa0\xc3\xa5", "\"\xc2\xa0\xc3\xa5\""},            // well-formed: as it is
      {"\xe2\x80\xa8\xf0\x9f\x94\x91", "\"\xe2\x80\xa8\xf0\x9f\x94\x91\""},
      {"\xff", R"("\udcff")"},  // no UTF-8: the byte, escaped
      {"\xc3", R"("\udcc3")"},  // a sequence cut short
      {"\xc3(", R"("\udcc3(")"},
      {"\xc0\xaf", R"("\udcc0\udcaf")"},                      // overlong
      {"\xed\xa0\x80", R"("\udced\udca0\udc80")"},            // a surrogate
      {"\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},  // past U+10FFFF
  };
  for (const auto& row : rows) {
    std::string json;
    AppendJsonString(json, row.bytes);
    EXPECT_EQ(json, row.json) << "[" << row.bytes << "]";
  }
}

}  // namespace
