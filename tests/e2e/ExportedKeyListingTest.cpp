// The default action on the example exported key file and on files that are not usable.
#include <gtest/gtest.h>

#include <string>

#include "ConsoleRun.h"
#include "LiveConsole.h"
#include "TempDir.h"

namespace {

using ExportedKeyListingTest = ConsoleTest;

TEST_F(ExportedKeyListingTest, ListsTheExampleFile) {
  const RunResult run = RunConsole({std::string("-file") + KORVEL_EXAMPLES + "/exported-keys.xml"});
  EXPECT_EQ(run.out,
            "key number:1\nApplication Name:Valdro Studio\nApplication ID:71\nmodule:Designer\n"
            "module ID:10\nstart date:2026-01-15\ncomputer name:WS-ATELIER-04\n"
            "expiration date:2027-01-15\nkey ID:7F3A-22C1-9B0E-5D44\n"
            "----------------------------\n"
            "key number:2\nApplication Name:Valdro Studio\nApplication ID:71\nmodule:Renderer\n"
            "module ID:11\nstart date:2026-03-01\ncomputer name:WS-ATELIER-04\n"
            "expiration date:2026-12-31\nkey ID:0C19-E7A2-44F8-B613\n"
            "----------------------------\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
}

// Nothing is listed and the status stays 0, but standard error tells a file that could not be
// read from one that holds no key list.
TEST_F(ExportedKeyListingTest, UnusableFilesPrintNothingExitZeroAndSayWhy) {
  TempDir dir;
  const std::string binary = dir.Write("binary", std::string("\0\xff<keys>\0\n\x01<key_nb>", 17));
  const std::string hostile = dir.Write("\x1b]0;owned\a.xml", "no list\n");
  const std::string not_read = "KorvelDisplayData: no exported key file could be read at ";
  const struct {
    std::string path;
    std::string err;
  } rows[] = {
      {dir.path() + "/missing.xml", not_read + dir.path() + "/missing.xml.\n"},
      {dir.path(), not_read + dir.path() + ".\n"},  // a folder opens, but its first read fails
      {"/dev/null", "KorvelDisplayData: /dev/null holds no <keys> line; nothing was listed.\n"},
      {hostile, "KorvelDisplayData: " + dir.path() +
                    "/\\x1b]0;owned\\x07.xml holds no <keys> line; nothing was listed.\n"},
      {binary, ""},  // its "<keys>" line was found: the file was listed, with nothing to show
  };
  for (const auto& row : rows) {
    const RunResult run = RunConsole({"-file" + row.path});
    EXPECT_EQ(run.out, "") << row.path;
    EXPECT_EQ(run.exit_status, 0) << row.path;
    EXPECT_EQ(run.err, row.err) << row.path;
  }
}

// The path of a file that could not be read reaches standard error escaped, whatever standard
// error is: a file, a terminal, or the pipe standard output goes to (2>&1 | cat).
TEST_F(ExportedKeyListingTest, AnUnreadPathsControlBytesAreEscapedOnEveryStandardError) {
  TempDir dir;
  const std::string path = dir.path() + "/\x1b[2J\a missing.xml";
  const std::string said = "KorvelDisplayData: no exported key file could be read at " +
                           dir.path() + "/\\x1b[2J\\x07 missing.xml.";
  const struct {
    const char* name;
    RunOptions::ErrorTo error_to;
    std::string out;
    std::string err;
  } rows[] = {
      {"a file", RunOptions::ErrorTo::kFile, "", said + "\n"},
      {"a terminal", RunOptions::ErrorTo::kTerminal, "", said + "\r\n"},
      {"standard output's pipe", RunOptions::ErrorTo::kOutput, said + "\n", ""},
  };
  for (const auto& row : rows) {
    RunOptions options;
    options.error_to = row.error_to;
    const RunResult run = RunConsole({"-file" + path}, options);
    EXPECT_EQ(run.out, row.out) << row.name;
    EXPECT_EQ(run.err, row.err) << row.name;
    EXPECT_EQ(run.exit_status, 0) << row.name;
  }
}

// Read from a pipe, each line is listed as soon as it has arrived, as fgets would hand it over,
// not once a block is full or the writer has ended.
TEST_F(ExportedKeyListingTest, ListsLinesFromAPipeAsTheyArrive) {
  LiveConsole console({"-file/dev/stdin"}, LiveConsole::Channel::kPipes);
  ASSERT_TRUE(console.started());
  console.Type("<keys>\n<key>\n<key_nb>1</key_nb>\n");
  EXPECT_TRUE(console.WaitFor("key number:1\n")) << "listed so far: " << console.output();
  console.Type("</key>\n<key>\n<key_nb>2</key_nb>\n</key>\n");
  console.CloseInput();
  EXPECT_EQ(console.Finish(), 0);
  EXPECT_EQ(console.output(),
            "key number:1\n----------------------------\nkey number:2\n"
            "----------------------------\n");
}

}  // namespace
