// PrintableName: how a stored name shows on one terminal line.
#include <gtest/gtest.h>

#include <string>

#include "PrintableName.h"

namespace {

using std::string_literals::operator""s;

struct Row {
  const char* what;
  std::string name;
  std::string shown;
};

TEST(PrintableNameTest, ShowsEveryNameOnOneInertLine) {
  const Row rows[] = {
      {"plain UTF-8", "Nørd ☺ été € 𝄞", "Nørd ☺ été € 𝄞"},
      {"empty", "", ""},
      {"line end", "Trial\nApplication ID:71", "Trial\\x0aApplication ID:71"},
      {"carriage return", "A\rB", "A\\x0dB"},
      {"escape sequence", "\x1b[2J", "\\x1b[2J"},
      {"NUL byte", "A\0B"s, "A\\x00B"},
      {"DEL", "A\x7f", "A\\x7f"},
      {"tab", "A\tB", "A\\x09B"},
      {"backslash", "C:\\keys", "C:\\\\keys"},
      {"backslash before x", "\\x0a", "\\\\x0a"},
      {"right-to-left override U+202E", "a\u202eb", "a\\xe2\\x80\\xaeb"},
      {"line separator U+2028", "\u2028", "\\xe2\\x80\\xa8"},
      {"Arabic letter mark U+061C", "\u061c", "\\xd8\\x9c"},
      {"first isolate U+2066, pop U+2069", "\u2066\u2069", "\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
      {"left-to-right mark U+200E", "\u200e", "\\xe2\\x80\\x8e"},
      {"neighbours of the marks kept", "\u200d\u2027\u202f\u2065\u206a",
       "\u200d\u2027\u202f\u2065\u206a"},
      {"C1 control U+009B", "\xc2\x9b", "\\xc2\\x9b"},
      {"U+00A0 kept", "\xc2\xa0", "\xc2\xa0"},
      {"byte 0xFF", "A\xff", "A\\xff"},
      {"lone continuation byte", "\x80z", "\\x80z"},
      {"overlong slash C0 AF", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong E0 80 AF", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"surrogate ED A0 80", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"truncated sequence, next byte afresh",
       "\xe2\x82"
       "A",
       "\\xe2\\x82A"},
      {"truncated at the end", "\xf0\x9f\x98", "\\xf0\\x9f\\x98"},
      {"lead byte then a new sequence", "\xc3\xc3\xa9", "\\xc3\xc3\xa9"},
      {"U+10FFFF kept", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
  };
  for (const Row& row : rows) EXPECT_EQ(PrintableName(row.name), row.shown) << row.what;
}

}  // namespace
