// -r: the summary of the last key import, from the report at its fixed path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using KeyImportReportRunTest = ConsoleTest;

TEST_F(KeyImportReportRunTest, SummarisesTheReportAndLeavesItInPlace) {
  const std::string report =
      "{\"keys\": [\n {\"ImportSucceed\": true},\n {\"ImportSucceed\": false},\n"
      " {\"ImportSucceed\": true}\n]}\n";
  TestRoot::WriteImportReport(report);
  for (int run_number = 0; run_number < 2; ++run_number) {
    const RunResult run = RunConsole({"-r"});
    EXPECT_EQ(run.out, "2 out of 3 keys imported.\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(ReadFile(TestRoot::ImportReport()), report);
}

TEST_F(KeyImportReportRunTest, MissingReportPrintsNothingAndExitsZero) {
  const RunResult run = RunConsole({"-r"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.exit_status, 0);
}

TEST_F(KeyImportReportRunTest, EmptyReportCountsNothing) {
  TestRoot::WriteImportReport("");
  EXPECT_EQ(RunConsole({"-r"}).out, "0 out of 0 keys imported.\n");
}

// The report lies where everyone can write. Anything but a regular file planted at its path is
// a report that cannot be read: no output, exit status 0, and no hang.
TEST_F(KeyImportReportRunTest, ReportThatIsNoRegularFileIsNotRead) {
  for (const Planted planted : kEveryPlanted) {
    const RunResult run = RunWithPlanted(planted, TestRoot::ImportReport(), {"-r"});
    EXPECT_FALSE(run.timed_out) << NameOf(planted);
    EXPECT_EQ(run.out, "") << NameOf(planted);
    EXPECT_EQ(run.exit_status, 0) << NameOf(planted);
    EXPECT_EQ(run.err, "") << NameOf(planted);
  }
}

}  // namespace
