// -w: the checks before the export and how the export's status is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TestFiles.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;
using RequestFileTest = ConsoleTest;

// The three check messages appear in this order (company, last name, e-mail), and each row's
// expected output joins the messages for the fields it leaves empty.
const std::string kCompany =
    "Company name is not filled in, please run option 1 before generating the request file.\n";
const std::string kLast =
    "last name is not filled in, please run option 1 before generating the request file.\n";
const std::string kEmail =
    "email is not filled in, please run option 1 before generating the request file.\n";

// Fills only the company, last name and e-mail and leaves first name and phone empty, so a
// complete file built this way shows the export needs no more than those three.
std::string CustomerFile(const std::string& company, const std::string& last,
                         const std::string& email) {
  return CustomerFileText(Customer(company, last, "", email, ""));
}

Calls ExportCall() {
  // A run that gets past the checks makes exactly this one manager console call, whether the
  // export then succeeds or fails.
  return {ManagerCall({"--export", "--exportFolder", TestRoot::ExportFolder()})};
}

TEST_F(RequestFileTest, ChecksBeforeExporting) {
  // Exit statuses follow the last failed check: company missing gives 254, last name 253 and
  // e-mail 252, so every check runs and the last result stays.
  const struct {
    const char* name;
    std::string file;
    std::string out;
    int exit_status;
  } rows[] = {
      {"missing file: three messages, the last result wins", "", kCompany + kLast + kEmail, 252},
      {"only the company name missing", CustomerFile("", "L", "E"), kCompany, 254},
      {"company and last name missing", CustomerFile("", "", "E"), kCompany + kLast, 253},
      {"company and e-mail missing", CustomerFile("", "L", ""), kCompany + kEmail, 252},
  };
  for (const auto& row : rows) {
    // Reset before each row so that a customer file written by an earlier row cannot reach this
    // one.
    TestRoot::Reset();
    // An empty `file` writes no customer file at all, which is also the only case that expects
    // CustomerFileNotRead on standard error.
    if (!row.file.empty()) TestRoot::WriteCustomerFile(row.file);
    const RunResult run = RunConsole({"-w"});
    EXPECT_EQ(run.out, row.out) << row.name;
    EXPECT_EQ(run.exit_status, row.exit_status) << row.name;
    EXPECT_EQ(run.err, row.file.empty() ? CustomerFileNotRead() : "") << row.name;
    // A failed check never reaches the manager console, so nothing is recorded.
    EXPECT_TRUE(RecordedCalls().empty()) << row.name;
  }
}

TEST_F(RequestFileTest, ExportsWithoutFirstNameAndPhone) {
  TestRoot::WriteCustomerFile(CustomerFile("Acme", "Doe", "j@acme.example"));
  const RunResult run = RunConsole({"-w"});
  EXPECT_EQ(run.out, "[manager console --export]\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(RecordedCalls(), ExportCall());
}

// The export's wait status is the result and is printed; the exit status is the manager
// console's own exit code, so a failed export never ends the console with 0.
TEST_F(RequestFileTest, FailedExportIsReportedAndEndsNonZero) {
  const struct {
    std::string manager_ends;
    std::string out;
    int exit_status;
  } rows[] = {
      {"1", "[manager console --export]\nexport return 256\n", 1},
      {"255", "[manager console --export]\nexport return -256\n", 255},
      {"2", "[manager console --export]\nexport return 512\n", 2},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    TestRoot::WriteCustomerFile(CustomerFile("Acme", "Doe", "j@acme.example"));
    RunOptions options;
    options.manager_ends = row.manager_ends;
    const RunResult run = RunConsole({"-w"}, options);
    EXPECT_EQ(run.out, row.out) << row.manager_ends;
    EXPECT_EQ(run.exit_status, row.exit_status) << row.manager_ends;
    // The error line names the same code that becomes the console's exit status.
    EXPECT_EQ(run.err,
              "Error, can not export the request file, the manager console ended with exit code " +
                  std::to_string(row.exit_status) + ".\n")
        << row.manager_ends;
    EXPECT_EQ(RecordedCalls(), ExportCall());
  }
}

}  // namespace
