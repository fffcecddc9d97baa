// -c: the customer details file as the operator sees it.
#include <gtest/gtest.h>

#include <filesystem>

#include "ConsoleRun.h"
#include "TestFiles.h"

namespace {

using CustomerDisplayTest = ConsoleTest;

// The stored fields come out as name=value lines, in this order: company, last name, first name,
// email, phone.
TEST_F(CustomerDisplayTest, ShowsTheStoredDetails) {
  TestRoot::WriteCustomerFile(CustomerFileText(
      Customer("Atelier Nord", "Lindqvist", "Maja", "maja@nord.example", "+46 8 555")));
  const RunResult run = RunConsole({"-c"});
  EXPECT_EQ(run.out,
            "company_name=Atelier Nord\nlast name=Lindqvist\nfirst name=Maja\n"
            "email=maja@nord.example\nphone=+46 8 555\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
}

TEST_F(CustomerDisplayTest, MissingOrUnusableFileShowsTheEmptyForms) {
  const std::string empty_forms =
      "company name(<empty>)\nlast name(<empty>)\nfirst name(<empty>)\nemail(<empty>)\n"
      "phone(<empty>)\n";
  const RunResult missing = RunConsole({"-c"});
  EXPECT_EQ(missing.out, empty_forms);
  EXPECT_EQ(missing.err, CustomerFileNotRead());

  // A directory at the customer file's path is treated like a missing file: the same empty forms,
  // the same not-read line on standard error, and status 0.
  std::filesystem::create_directories(TestRoot::CustomerFile());
  const RunResult directory = RunConsole({"-c"});
  EXPECT_EQ(directory.out, empty_forms);
  EXPECT_EQ(directory.err, CustomerFileNotRead());
  EXPECT_EQ(directory.exit_status, 0);

  // An empty file was read: its empty forms are the truth, and nothing is said.
  std::filesystem::remove(TestRoot::CustomerFile());
  TestRoot::WriteCustomerFile("");
  const RunResult empty = RunConsole({"-c"});
  EXPECT_EQ(empty.out, empty_forms);
  EXPECT_EQ(empty.err, "");
}

// Without </company_name>, the value runs to the end of its line, so the newline after "Acme"
// stays in it and shows as a blank line before "last name". The phone tag is closed, so its value
// is read normally.
TEST_F(CustomerDisplayTest, ValueWithoutClosingTagShowsItsLineEnd) {
  TestRoot::WriteCustomerFile("<customer_info>\n<company_name>Acme\n<phone>1</phone>");
  EXPECT_EQ(RunConsole({"-c"}).out,
            "company_name=Acme\n\nlast name(<empty>)\nfirst name(<empty>)\nemail(<empty>)\n"
            "phone=1\n");
}

}  // namespace
