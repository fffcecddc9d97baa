// --help and --version: whole arguments that are actions in the scan's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleRun.h"

namespace {

using UsageTest = ConsoleTest;

const std::string kVersion = "KorvelDisplayData " KORVEL_VERSION "\n";

bool IsUsage(const std::string& out) {
  const std::string first = "Usage: KorvelDisplayData ";
  const std::string last = "See KorvelDisplayData(1).\n";
  return out.compare(0, first.size(), first) == 0 && out.size() > last.size() &&
         out.compare(out.size() - last.size(), last.size(), last) == 0;
}

TEST_F(UsageTest, HelpAndVersionAreActionsOfTheScan) {
  TestRoot::WriteImportReport("{\"ImportSucceed\": true}\n");
  const struct {
    std::vector<std::string> args;
    bool usage;  // the usage text, else `out`
    std::string out;
  } rows[] = {
      {{"--help"}, true, ""},
      {{"-c", "--help", "-r"}, true, ""},
      {{"--version"}, false, kVersion},
      {{"--version", "--help"}, false, kVersion},
      {{"-r", "--help"}, false, "1 out of 1 keys imported.\n"},
      // Only the exact words count; the others are unknown arguments, and the default
      // listing of no file prints nothing.
      {{"-help"}, false, ""},
      {{"--helpx"}, false, ""},
      {{"--HELP"}, false, ""},
      {{"--version=1"}, false, ""},
      {{"---help"}, false, ""},
  };
  for (const auto& row : rows) {
    const std::string shown = ArgsShown(row.args);
    const RunResult run = RunConsole(row.args);
    if (row.usage) {
      EXPECT_TRUE(IsUsage(run.out)) << shown << run.out;
    } else {
      EXPECT_EQ(run.out, row.out) << shown;
    }
    EXPECT_EQ(run.exit_status, 0) << shown;
    EXPECT_EQ(run.err, "") << shown;
  }
  EXPECT_TRUE(RecordedCalls().empty());
}

}  // namespace
