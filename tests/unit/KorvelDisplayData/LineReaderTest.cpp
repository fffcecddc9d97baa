/*
 * Checks that LineReader cuts a file into the same pieces fgets would: a piece ends after a line
 * end or once it holds `limit` bytes, and every byte is kept, NUL and invalid UTF-8 included.
 * PiecesOf collects what Next yields, for fixed cases and for fgets' own output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "InputFile.h"
#include "LineReader.h"
#include "TempDir.h"

namespace {

// Gives no pieces, plus a failed expectation, when the file does not open; otherwise each piece
// Next yields is copied into a string as it comes.
std::vector<std::string> PiecesOf(const std::string& path, std::size_t limit) {
  const UniqueFd file = OpenTextFile(path);
  EXPECT_TRUE(file) << path;
  std::vector<std::string> pieces;
  if (!file) return pieces;
  LineReader reader(file.get(), limit);
  std::string_view piece;
  while (reader.Next(piece)) pieces.emplace_back(piece);
  return pieces;
}

struct PieceCase {
  std::string input;
  std::size_t limit;
  std::vector<std::string> pieces;
};

TEST(LineReaderTest, SplitsLikeFgetsAndKeepsExactBytes) {
  using namespace std::string_literals;
  // With limit 4, "abcd\n" gives "abcd" then "\n": a piece ends at four bytes even when the line
  // end is the very next byte.
  const PieceCase cases[] = {
      {"", 255, {}},
      {"a\nb\n", 255, {"a\n", "b\n"}},
      {"\n\n", 255, {"\n", "\n"}},
      {"no line end", 255, {"no line end"}},
      {"abc\n", 4, {"abc\n"}},
      {"abcd\n", 4, {"abcd", "\n"}},
      {"abcdefghij\n", 4, {"abcd", "efgh", "ij\n"}},
      {"a\0b\nc\0"s, 255, {"a\0b\n"s, "c\0"s}},
      {"\xff\xfe\x01\r\n", 255, {"\xff\xfe\x01\r\n"}},
  };
  TempDir dir;
  for (const PieceCase& c : cases) {
    EXPECT_EQ(PiecesOf(dir.Write("input", c.input), c.limit), c.pieces) << "input: " << c.input;
  }
}

// fgets is the reference for text without NUL bytes: the same pieces, also where lines and
// pieces straddle the reader's internal blocks.
TEST(LineReaderTest, MatchesFgetsOnLargeRandomText) {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 300 * 1024) {
    // Lines of 0 to 699 letters, about four in five ended by a line end, so some run together past
    // either limit.
    const std::size_t length = random() % 700;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
    if (random() % 5 != 0) text += '\n';
  }
  TempDir dir;
  const std::string path = dir.Write("input", text);
  for (std::size_t limit : {std::size_t{255}, std::size_t{1023}}) {
    std::vector<std::string> expected;
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    // fgets stores at most size - 1 bytes and a NUL, so limit + 1 gives pieces of at most limit
    // bytes, as the reader's.
    std::vector<char> buffer(limit + 1);
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), file) != nullptr) {
      expected.emplace_back(buffer.data());
    }
    std::fclose(file);
    EXPECT_EQ(PiecesOf(path, limit), expected) << "limit " << limit;
  }
}

TEST(LineReaderTest, DirectoryReadsAsEmpty) {
  TempDir dir;
  EXPECT_TRUE(PiecesOf(dir.path(), 255).empty());
}

TEST(LineReaderTest, MissingFileDoesNotOpen) {
  TempDir dir;
  EXPECT_FALSE(OpenTextFile(dir.path() + "/missing"));
}

}  // namespace
