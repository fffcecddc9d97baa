// Values that the shell would read as syntax reach the manager console as one argument each,
// byte for byte, and nothing else runs. Each hostile value tries to create the canary file in
// the run's working folder; the folder must stay empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;
using HostileValuesTest = ConsoleTest;

std::vector<std::string> HostileValues() {
  return {
      "two words",
      " leading and trailing ",
      "double\"quote",
      "single'quote",
      "'",
      "back\\slash",
      "$(touch canary)",
      "`touch canary`",
      "x; touch canary",
      "x | touch canary",
      "x & touch canary",
      "x && touch canary",
      "< canary",
      "> canary",
      "*",
      "~",
      "$HOME",
      "-rf",
      "--delete",
      "\xff\xfe\x80 non-UTF-8",
      "'; touch canary; '",
      "\"; touch canary; \"",
      "\\'; touch canary #",
      // Long, yet all five together stay below the kernel's 128 KiB limit for one argument.
      std::string(20000, 'v') + "'$(touch canary)'",
  };
}

bool FolderIsEmpty(const std::string& path) {
  return std::filesystem::is_empty(std::filesystem::path(path));
}

TEST_F(HostileValuesTest, KeyStringsArriveWholeAsOneArgument) {
  std::vector<std::string> values = HostileValues();
  values.push_back("line\nend");
  values.push_back("\n  indented\n  key\n");
  for (const std::string& value : values) {
    TestRoot::Reset();
    TestRoot::WriteKeyStore(KeyStoreWithModule("1", "2", {value}));
    TempDir cwd;
    RunOptions options;
    options.working_dir = cwd.path();
    const RunResult run = RunConsole({"-d", "1", "2"}, options);
    const std::string shown = value.substr(0, 40);
    EXPECT_EQ(run.exit_status, 0) << shown;
    EXPECT_EQ(run.err, "") << shown;
    EXPECT_EQ(RecordedCalls(), Calls{ManagerCall({"--delete", "-a", "1", "-m", "2", "-k", value})})
        << shown;
    EXPECT_TRUE(FolderIsEmpty(cwd.path())) << shown;
  }
}

TEST_F(HostileValuesTest, CustomerDetailsArriveWholeAsOneArgumentEach) {
  for (const std::string& value : HostileValues()) {
    TestRoot::Reset();
    TempDir cwd;
    RunOptions options;
    options.working_dir = cwd.path();
    // The same value for all five details, typed as the answers.
    for (int i = 0; i < 5; ++i) options.input += value + "\n";
    const RunResult run = RunConsole({"-S"}, options);
    const std::string shown = value.substr(0, 40);
    EXPECT_EQ(run.exit_status, 0) << shown;
    EXPECT_EQ(RecordedCalls(), Calls{ManagerCall({"--setUserInfo", "-c", value, "-f" + value, "-l",
                                                  value, "-e", value, "-p", value})})
        << shown;
    EXPECT_TRUE(FolderIsEmpty(cwd.path())) << shown;
  }
}

TEST_F(HostileValuesTest, DetailsFromTheFileArriveWholeToo) {
  TestRoot::WriteCustomerFile(CustomerFileText(Customer(
      "x; touch canary", "$(touch canary)", "`touch canary`", "a'b\"c", "1 | touch canary")));
  TempDir cwd;
  RunOptions options;
  options.working_dir = cwd.path();
  const RunResult run = RunConsole({"-S"}, options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(RecordedCalls(),
            Calls{ManagerCall({"--setUserInfo", "-c", "x; touch canary", "-f`touch canary`", "-l",
                               "$(touch canary)", "-e", "a'b\"c", "-p", "1 | touch canary"})});
  EXPECT_TRUE(FolderIsEmpty(cwd.path()));
}

// A value so long that its command line does not fit in the one argument the shell takes is not
// tried: the key or the details say that the manager console could not be started, and the
// other keys of a deletion still get their commands.
TEST_F(HostileValuesTest, ACommandTooLongForTheShellIsNotTried) {
  const std::string huge(200 * 1024, 'K');
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"A", huge, "C"}));
  const RunResult deletion = RunConsole({"-d", "71", "10"});
  EXPECT_EQ(deletion.out,
            "[manager console --delete]\n"
            "Error, can not delete key 2 of 3, the manager console could not be started.\n"
            "[manager console --delete]\n");
  EXPECT_EQ(deletion.exit_status, 3);
  EXPECT_EQ(RecordedCalls(), (Calls{ManagerCall({"--delete", "-a", "71", "-m", "10", "-k", "A"}),
                                    ManagerCall({"--delete", "-a", "71", "-m", "10", "-k", "C"})}));

  TestRoot::Reset();
  RunOptions options;
  options.input = huge + "\n\n\n\n\n";
  TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
  const RunResult entry = RunConsole({"-S"}, options);
  const std::string failed =
      "Error, can not set customer info, the manager console could not be started.\n";
  ASSERT_GE(entry.out.size(), failed.size());
  EXPECT_EQ(entry.out.substr(entry.out.size() - failed.size()), failed);
  EXPECT_EQ(entry.exit_status, 255);
  EXPECT_TRUE(RecordedCalls().empty());
}

}  // namespace
