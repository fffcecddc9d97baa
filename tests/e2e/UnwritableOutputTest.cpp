// Standard output that cannot be written: the loss is said on standard error and a success
// becomes exit status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using UnwritableOutputTest = ConsoleTest;

const std::string kFullDisk = "KorvelDisplayData: standard output: No space left on device\n";

TEST_F(UnwritableOutputTest, SuccessWithLostOutputEndsWithOne) {
  TestRoot::WriteCustomerFile(CustomerFileText(Customer("", "", "", "", "1")));
  TestRoot::WriteImportReport("\"ImportSucceed\": true\n");
  TestRoot::WriteKeyStore(KeyStoreWithModule("1", "2", {"K"}));
  TempDir dir;
  const std::string listing = dir.Write("keys.xml", "<keys>\n<key_nb>1</key_nb>\n");
  const std::vector<std::string> rows[] = {
      {"-file" + listing}, {"-c"}, {"-r"}, {"-k"}, {"--help"},
  };
  for (const std::vector<std::string>& args : rows) {
    RunOptions options;
    options.output_to = "/dev/full";
    const RunResult run = RunConsole(args, options);
    EXPECT_EQ(run.err, kFullDisk) << args[0];
    EXPECT_EQ(run.exit_status, 1) << args[0];
  }
}

// A failure result keeps its own exit status; the loss of output is still said.
TEST_F(UnwritableOutputTest, FailureKeepsItsExitStatus) {
  RunOptions options;
  options.output_to = "/dev/full";
  const RunResult run = RunConsole({"-w"}, options);  // no customer details: result -4
  EXPECT_EQ(run.err, CustomerFileNotRead() + kFullDisk);
  EXPECT_EQ(run.exit_status, 252);
  EXPECT_TRUE(RecordedCalls().empty());
}

// An action that prints nothing of its own loses nothing: a missing report, or a deletion
// whose only output is the manager console's.
TEST_F(UnwritableOutputTest, NothingToWriteIsNoFailure) {
  TestRoot::WriteKeyStore(KeyStoreWithModule("1", "2", {"K"}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-r"}, std::vector<std::string>{"-d", "1", "2"}}) {
    RunOptions options;
    options.output_to = "/dev/full";
    const RunResult run = RunConsole(args, options);
    EXPECT_EQ(run.err, args[0] == "-r"
                           ? "KorvelDisplayData: no key import report could be read at " +
                                 TestRoot::ImportReport() + ".\n"
                           : "")
        << args[0];
    EXPECT_EQ(run.exit_status, 0) << args[0];
  }
  EXPECT_EQ(RecordedCalls().size(), 1u);
}

}  // namespace
