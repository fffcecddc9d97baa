/*
 * Checks TaggedValue(line, open, close): the value starts just after the first opening tag,
 * matched case-sensitively, and ends at the first closing tag after it, or runs to the end of the
 * line, line end included, when none follows. A line with no opening tag gives nullopt, and NUL
 * bytes count as ordinary bytes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TaggedValue.h"

namespace {

using namespace std::string_literals;

// The cases every line reader shares: where a value starts and where it ends.
TEST(TaggedValueTest, ValueBetweenTheTagsOrToTheEndOfTheLine) {
  const struct {
    const char* name;
    std::string line;
    std::optional<std::string> value;
  } cases[] = {
      {"value between the tags", "  <v>abc</v>\n", "abc"},
      {"empty element", "<v></v>\n", ""},
      {"no opening tag", "<w>abc</w>\n", std::nullopt},
      {"opening tag in another case", "<V>abc</V>\n", std::nullopt},
      {"no closing tag: the rest of the line, line end included", "<v>abc\n", "abc\n"},
      {"the first closing tag cuts", "<v>a</v>b</v>\n", "a"},
      {"the first opening tag starts the value", "<v>a<v>b</v>\n", "a<v>b"},
      {"closing tag before the opening one: to the end of the line", "</v><v>5</v>\n", "5</v>\n"},
      {"closing tag right before the opening one", "</v><v>5\n", "5\n"},
      {"NUL bytes are part of the value", "<v>a\0b</v>\0\n"s, "a\0b"s},
      {"tag at the very end of the line", "text<v>", ""},
  };
  for (const auto& c : cases) {
    // The view is copied into a string so that an empty value, as from "<v></v>" or a tag at the
    // line's very end, stays distinct from nullopt.
    const std::optional<std::string_view> value = TaggedValue(c.line, "<v>", "</v>");
    EXPECT_EQ(value ? std::optional<std::string>(*value) : std::nullopt, c.value) << c.name;
  }
}

}  // namespace
