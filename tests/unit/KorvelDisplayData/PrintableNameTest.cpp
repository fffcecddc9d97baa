// PrintableName: how a stored name shows on one terminal line.
#include <gtest/gtest.h>

#include <string>

#include "PrintableName.h"

namespace {

using std::string_literals::operator""s;

// One case: `what` is printed when it fails, `name` holds the stored bytes and `shown` the exact
// text PrintableName must return.
struct Row {
  const char* what;
  std::string name;
  std::string shown;
};

TEST(PrintableNameTest, ShowsEveryNameOnOneInertLine) {
  // Valid UTF-8 stays unchanged except controls (C0, DEL, C1) and the bidirectional marks,
  // embeddings, isolates and separators, each of whose bytes becomes \x and two lower-case hex
  // digits; a backslash is doubled so a stored "\x0a" cannot pass for an escape. Invalid input is
  // escaped byte by byte: overlong forms, surrogates and code points beyond U+10FFFF. For
  // "\xe2\x82" "A" the two bytes of the cut-off sequence are escaped and A, which cannot continue
  // it, is read afresh; likewise "\xc3\xc3\xa9" escapes only the first lead byte and keeps é.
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
  // `what` names the failing row, since the shown texts alone are hard to tell apart.
  for (const Row& row : rows) EXPECT_EQ(PrintableName(row.name), row.shown) << row.what;
}

// Each end of every escaped range: the character just inside is escaped byte by byte, the one
// just outside is kept.
TEST(PrintableNameTest, EscapedRangesEndWhereTheySay) {
  // Each range is tested on both sides: the last character outside, the first and last inside, and
  // the first outside again. Lead bytes F5 to FF can start no valid sequence, so these and all
  // bytes after them are escaped, while F4 80 80 80 (U+100000) is kept.
  const Row rows[] = {
      {"U+007F before the C1 range, a control of its own", "\x7f", "\\x7f"},
      {"U+0080 first C1", "\xc2\x80", "\\xc2\\x80"},
      {"U+009F last C1", "\xc2\x9f", "\\xc2\\x9f"},
      {"U+00A0 after C1", "\xc2\xa0", "\xc2\xa0"},
      {"U+061B before U+061C", "\u061b", "\u061b"},
      {"U+061C", "\u061c", "\\xd8\\x9c"},
      {"U+061D after U+061C", "\u061d", "\u061d"},
      {"U+200D before the marks", "\u200d", "\u200d"},
      {"U+200E first mark", "\u200e", "\\xe2\\x80\\x8e"},
      {"U+200F last mark", "\u200f", "\\xe2\\x80\\x8f"},
      {"U+2010 after the marks", "\u2010", "\u2010"},
      {"U+2027 before the separators", "\u2027", "\u2027"},
      {"U+2028 first separator", "\u2028", "\\xe2\\x80\\xa8"},
      {"U+202E last embedding", "\u202e", "\\xe2\\x80\\xae"},
      {"U+202F after the embeddings", "\u202f", "\u202f"},
      {"U+2065 before the isolates", "\u2065", "\u2065"},
      {"U+2066 first isolate", "\u2066", "\\xe2\\x81\\xa6"},
      {"U+2069 last isolate", "\u2069", "\\xe2\\x81\\xa9"},
      {"U+206A after the isolates", "\u206a", "\u206a"},
      {"lead byte F4, U+100000 kept", "\xf4\x80\x80\x80", "\xf4\x80\x80\x80"},
      {"lead byte F5", "\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
      {"lead byte F7", "\xf7\xbf\xbf\xbf", "\\xf7\\xbf\\xbf\\xbf"},
      {"lead byte F8", "\xf8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80"},
      {"lead byte FC", "\xfc\x84\x80\x80\x80\x80", "\\xfc\\x84\\x80\\x80\\x80\\x80"},
      {"lead byte FE", "\xfe", "\\xfe"},
      {"lead byte FF", "\xff", "\\xff"},
  };
  for (const Row& row : rows) EXPECT_EQ(PrintableName(row.name), row.shown) << row.what;
}

}  // namespace
