/*
 * Checks ShellWord, which makes any value one /bin/sh word: values of letters, digits and a few
 * punctuation marks stay bare, others go in single quotes with each quote written as '\''. The
 * second test lets /bin/sh itself read each word back through popen, and CanBeArgument is checked
 * to reject a value holding a NUL.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ShellWord.h"

namespace {

using namespace std::string_literals;

TEST(ShellWordTest, PlainValuesStayQuotedOthers) {
  const struct {
    std::string value;
    std::string word;
  } cases[] = {
      {"Anna", "Anna"},
      {"a.b@c-d_e/f:g,h%i+j=k", "a.b@c-d_e/f:g,h%i+j=k"},
      {"-rf", "-rf"},
      {"", "''"},
      {"two words", "'two words'"},
      {"it's", "'it'\\''s'"},
      {"'", "''\\'''"},
      {"$(id)", "'$(id)'"},
      {"a\nb", "'a\nb'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellWord(c.value), c.word) << c.value;
}

// The shell itself is the judge: each word must come back from /bin/sh as the same bytes.
TEST(ShellWordTest, ShellReadsEveryWordBackUnchanged) {
  // 5000 quotes each expand to four bytes, so the quoting is tried on a long command line.
  const std::string values[] = {
      "plain",
      "",
      " lead and trail ",
      "\"double\"",
      "'single'",
      "back\\slash",
      "$(touch x)",
      "`touch x`",
      "a;b",
      "a|b",
      "a&b",
      "<in",
      ">out",
      "*",
      "line\nend",
      "-n",
      "\xff\xfe\x80",
      "$HOME",
      "!!",
      "~",
      "#hash",
      "tab\tx",
      std::string(5000, '\''),
  };
  for (const std::string& value : values) {
    // printf '%s' prints its argument without a line end or escape handling, so the output must
    // match the value byte for byte.
    const std::string command = "printf '%s' " + ShellWord(value);
    std::FILE* shell = popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string echoed;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) {
      echoed.append(buffer, n);
    }
    EXPECT_EQ(pclose(shell), 0) << value;
    EXPECT_EQ(echoed, value);
  }
}

TEST(ShellWordTest, OnlyValuesWithoutNulCanBeArguments) {
  EXPECT_TRUE(CanBeArgument("any 'thing' \xff"));
  EXPECT_TRUE(CanBeArgument(""));
  EXPECT_FALSE(CanBeArgument("a\0b"s));
}

}  // namespace
