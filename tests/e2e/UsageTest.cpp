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
    std::vector<std::string> ignored;  // named on standard error
  } rows[] = {
      {{"--help"}, true, "", {}},
      {{"-c", "--help", "-r"}, true, "", {"-r"}},
      {{"--version"}, false, kVersion, {}},
      {{"--version", "--help"}, false, kVersion, {"--help"}},
      {{"-r", "--help"}, false, "1 out of 1 keys imported.\n", {"--help"}},
      // Only the exact words count; the others are unknown arguments, and the default
      // listing of no file prints nothing.
      {{"-help"}, false, "", {"-help"}},
      {{"--helpx"}, false, "", {"--helpx"}},
      {{"--HELP"}, false, "", {"--HELP"}},
      {{"--version=1"}, false, "", {"--version=1"}},
      {{"---help"}, false, "", {"---help"}},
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
    std::string err;
    for (const std::string& argument : row.ignored) {
      err +=
          "KorvelDisplayData: ignored argument '" + argument + "'; --help lists the arguments.\n";
    }
    // The default listing then runs with no file named, and says so after the ignored ones.
    if (!row.usage && row.out.empty()) {
      err +=
          "KorvelDisplayData: no exported key file named; -file<path> names one, --help lists "
          "the actions.\n";
    }
    EXPECT_EQ(run.err, err) << shown;
  }
  EXPECT_TRUE(RecordedCalls().empty());
}

}  // namespace
