// Standard output a pipe whose reader has gone (`KorvelDisplayData -d 71 10 | head -c 0`): every
// write fails like any other lost output; the console goes on and says so at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TestFiles.h"

namespace {

using ClosedOutputPipeTest = ConsoleTest;

const std::string kBrokenPipe = "KorvelDisplayData: standard output: Broken pipe\n";

// Every key still gets its command. The stand-in manager console writes to the same pipe and
// is ended by SIGPIPE, which the console reports as a failure (exit status 3): it got SIGPIPE's
// default action, not a disposition the console changed. Had it inherited SIGPIPE ignored, its
// write would fail quietly, every command would succeed and the run would end with 1.
TEST_F(ClosedOutputPipeTest, DeletionRunsEveryCommandAndSaysSo) {
  const std::vector<std::string> keys = {"A", "B", "C"};
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", keys));
  RunOptions options;
  options.output_reader_gone = true;
  const RunResult run = RunConsole({"-d", "71", "10"}, options);
  EXPECT_EQ(run.err, kBrokenPipe);
  EXPECT_EQ(run.exit_status, 3);
  std::vector<std::vector<std::string>> expected;
  for (const std::string& key : keys) {
    expected.push_back(ManagerCall({"--delete", "-a", "71", "-m", "10", "-k", key}));
  }
  EXPECT_EQ(RecordedCalls(), expected);
}

TEST_F(ClosedOutputPipeTest, OtherActionsEndWithOne) {
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"K"}));
  TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
  for (const char* action : {"-k", "-c", "--help"}) {
    RunOptions options;
    options.output_reader_gone = true;
    const RunResult run = RunConsole({action}, options);
    EXPECT_EQ(run.err, kBrokenPipe) << action;
    EXPECT_EQ(run.exit_status, 1) << action;
  }
}

}  // namespace
