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

// A report that could not be read is said on standard error, never shown as "0 out of 0".
std::string NotRead() {
  return "KorvelDisplayData: no key import report could be read at " + TestRoot::ImportReport() +
         ".\n";
}

TEST_F(KeyImportReportRunTest, MissingReportPrintsNothingExitsZeroAndIsSaid) {
  const RunResult run = RunConsole({"-r"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, NotRead());
}

TEST_F(KeyImportReportRunTest, EmptyReportCountsNothing) {
  TestRoot::WriteImportReport("");
  const RunResult run = RunConsole({"-r"});
  EXPECT_EQ(run.out, "0 out of 0 keys imported.\n");
  EXPECT_EQ(run.err, "");
}

// The report lies where everyone can write. Anything but a regular file planted at its path is
// a report that cannot be read: no output, exit status 0, and no hang.
TEST_F(KeyImportReportRunTest, ReportThatIsNoRegularFileIsNotRead) {
  for (const Planted planted : kEveryPlanted) {
    const RunResult run = RunWithPlanted(planted, TestRoot::ImportReport(), {"-r"});
    EXPECT_FALSE(run.timed_out) << NameOf(planted);
    EXPECT_EQ(run.out, "") << NameOf(planted);
    EXPECT_EQ(run.exit_status, 0) << NameOf(planted);
    EXPECT_EQ(run.err, NotRead()) << NameOf(planted);
  }
}

}  // namespace
