// generatereaquestfile in-process: a customer details file of the test's own, a runner that
// records instead of running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagerConsole.h"
#include "MemoryOutput.h"
#include "RecordingRunner.h"
#include "RequestFile.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

// A status of 0 prints nothing; any other is printed as "export return N", and as the rows show,
// the result is the status held in a short, so the one for ExitedWith(255) comes back as -256.
TEST(GenerateRequestFileTest, TheExportsStatusIsTheResult) {
  const struct {
    int status;
    std::string out;
    short result;
  } rows[] = {
      {0, "", 0},
      {ExitedWith(1), "export return 256\n", 256},
      {ExitedWith(255), "export return -256\n", -256},
      {-1, "export return -1\n", -1},
  };
  TempDir dir;
  const std::string file = dir.Write("userinfo.xml", CustomerFileText(CompleteCustomer()));
  for (const auto& row : rows) {
    // The runner gets one status to report for the single export command each row expects to be
    // recorded.
    RecordingRunner runner({row.status});
    MemoryOutput out;
    customerData details;
    EXPECT_EQ(generatereaquestfile(details, file, out.file()), row.result) << row.status;
    EXPECT_EQ(out.text(), row.out) << row.status;
    EXPECT_EQ(runner.commands(), std::vector<std::string>{ExportCommand()}) << row.status;
  }
}

TEST(GenerateRequestFileTest, MissingDetailsRunNothing) {
  TempDir dir;
  RecordingRunner runner;
  MemoryOutput out;
  customerData details;
  // Without a details file all three required fields are reported as missing, in this order, the
  // result is -4 and the runner records no command.
  EXPECT_EQ(generatereaquestfile(details, dir.path() + "/missing.xml", out.file()), -4);
  EXPECT_EQ(out.text(),
            "Company name is not filled in, please run option 1 before generating the request "
            "file.\n"
            "last name is not filled in, please run option 1 before generating the request file.\n"
            "email is not filled in, please run option 1 before generating the request file.\n");
  EXPECT_TRUE(runner.commands().empty());
}

}  // namespace
