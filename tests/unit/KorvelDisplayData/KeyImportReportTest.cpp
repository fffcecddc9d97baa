/*
 * Checks DisplayKeyImportLog, which reads a key import report and prints how many ImportSucceed
 * entries were imported out of how many it found. The cases show that it reads the file in pieces
 * of up to 1023 characters and counts each member name that lies whole in one piece with exact
 * case. An entry counts as imported only when the text after the colon and any blank is in that
 * piece and cannot begin with false. It returns 0 with a count line for any report it opens, even
 * an empty one, and -2 with no output for a missing one.
 */
#include <gtest/gtest.h>

#include <string>

#include "KeyImportReport.h"
#include "MemoryOutput.h"
#include "TempDir.h"

namespace {

using namespace std::string_literals;

struct ReportCase {
  const char* name;
  std::string content;
  std::string expected;
};

std::string Entry(const std::string& value) { return "{\"ImportSucceed\": " + value + "}"; }

// A line whose single entry's member name starts `from_end` characters before the end of the
// first 1023-character piece; `tail` follows the name.
std::string NearPieceEnd(std::size_t from_end, const std::string& tail) {
  // With from_end 13, 1023 - 13 = 1010 spaces put the 13-letter name at positions 1010 to 1022,
  // the last of the piece, so its closing quote and value fall into the next piece; smaller values
  // cut the name itself.
  return std::string(1023 - from_end, ' ') + "ImportSucceed" + tail + "\n";
}

TEST(KeyImportReportTest, CountsEntriesAndImportedKeys) {
  const ReportCase cases[] = {
      {"empty report", "", "0 out of 0 keys imported.\n"},
      {"no member name", "{\"keys\": []}\n", "0 out of 0 keys imported.\n"},
      {"true, false, true", Entry("true") + "\n" + Entry("false") + "\n" + Entry("true") + "\n",
       "2 out of 3 keys imported.\n"},
      {"two entries on one line", Entry("false") + Entry("true") + "\n",
       "1 out of 2 keys imported.\n"},
      {"no blank after the colon counts as imported", "\"ImportSucceed\":false\n",
       "1 out of 1 keys imported.\n"},
      {"a value that begins with false counts as not imported", Entry("falsehood") + "\n",
       "0 out of 1 keys imported.\n"},
      {"other letter case is not counted", "\"importsucceed\": true\n",
       "0 out of 0 keys imported.\n"},
      {"member name cut by the piece boundary is not counted", NearPieceEnd(6, "\": true"),
       "0 out of 0 keys imported.\n"},
      {"member name cut before its last letter is not counted", NearPieceEnd(12, "\": true"),
       "0 out of 0 keys imported.\n"},
      {"value beyond the piece: counted, not claimed as imported", NearPieceEnd(13, "\": true"),
       "0 out of 1 keys imported.\n"},
      {"value partly in the piece and already not false: imported",
       NearPieceEnd(13 + 4, "\": true"), "1 out of 1 keys imported.\n"},
      {"value partly in the piece and possibly false: not claimed",
       NearPieceEnd(13 + 5, "\": false"), "0 out of 1 keys imported.\n"},
      {"value ending exactly at the piece's end is compared whole",
       NearPieceEnd(13 + 3 + 5, "\": true,"), "1 out of 1 keys imported.\n"},
      {"name at the end of a line, value on the next: not claimed as imported",
       "\"ImportSucceed\":\n false\n", "0 out of 1 keys imported.\n"},
      {"NUL bytes do not hide later entries", "\0\"ImportSucceed\": false\0"s + "\n",
       "0 out of 1 keys imported.\n"},
  };
  TempDir dir;
  for (const ReportCase& c : cases) {
    MemoryOutput out;
    // Every readable report returns 0, and only the count line differs between the cases.
    EXPECT_EQ(DisplayKeyImportLog(dir.Write("report.json", c.content), out.file()), 0) << c.name;
    EXPECT_EQ(out.text(), c.expected) << c.name;
  }
}

TEST(KeyImportReportTest, MissingReportPrintsNothing) {
  TempDir dir;
  MemoryOutput out;
  EXPECT_EQ(DisplayKeyImportLog(dir.path() + "/missing.json", out.file()), -2);
  EXPECT_EQ(out.text(), "");
}

// Reading twice must give the same count, and afterwards the file must still hold exactly the
// bytes written.
TEST(KeyImportReportTest, ReportIsLeftInPlaceAndReadsTheSameTwice) {
  TempDir dir;
  const std::string path = dir.Write("report.json", Entry("true") + "\n");
  for (int run = 0; run < 2; ++run) {
    MemoryOutput out;
    EXPECT_EQ(DisplayKeyImportLog(path, out.file()), 0);
    EXPECT_EQ(out.text(), "1 out of 1 keys imported.\n");
  }
  EXPECT_EQ(ReadFile(path), Entry("true") + "\n");
}

}  // namespace
