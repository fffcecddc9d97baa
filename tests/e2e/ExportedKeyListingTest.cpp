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

TEST_F(ExportedKeyListingTest, UnusableFilesPrintNothingAndExitZero) {
  TempDir dir;
  const std::string binary = dir.Write("binary", std::string("\0\xff<keys>\0\n\x01<key_nb>", 17));
  for (const std::string& path :
       {dir.path() + "/missing.xml", dir.path(), std::string("/dev/null"), binary}) {
    const RunResult run = RunConsole({"-file" + path});
    EXPECT_EQ(run.out, "") << path;
    EXPECT_EQ(run.exit_status, 0) << path;
    EXPECT_EQ(run.err, "") << path;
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
