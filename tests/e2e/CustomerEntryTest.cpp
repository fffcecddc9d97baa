// -S: prompts, answers, checks and the --setUserInfo command that reaches the manager console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TestFiles.h"

namespace {

using namespace std::string_literals;
using Calls = std::vector<std::vector<std::string>>;
using CustomerEntryTest = ConsoleTest;

// Each prompt shows the current value as its default, in the order company, first name, last name,
// email, phone. That differs from the file's order, where last name comes before first.
const std::string kCompleteFile = CustomerFileText(CompleteCustomer());
const std::string kCompletePrompts =
    "Company name (Acme):First name (John):Last name (Doe):Email (j@acme.example):"
    "Phone (123):";
const std::string kEmptyPrompts =
    "Company name (<empty>):First name (<empty>):Last name (<empty>):Email (<empty>):"
    "Phone (<empty>):";
// One line for each empty field, in prompt order, then the error line. The whole message goes to
// standard output, not to standard error.
const std::string kAllMissing =
    "Company name is empty\nFirst name is empty\nLast name is empty\nEmail is empty\n"
    "Phone is empty\nError, can not set customer info, some data are missing.\n";
const std::string kStored = "[manager console --setUserInfo]\n";

// The first name is joined to -f as a single argument, while every other value follows its option
// as a separate argument. For example, "John" gives "-fJohn".
std::vector<std::string> SetUserInfo(const std::string& company, const std::string& first,
                                     const std::string& last, const std::string& email,
                                     const std::string& phone) {
  return ManagerCall(
      {"--setUserInfo", "-c", company, "-f" + first, "-l", last, "-e", email, "-p", phone});
}

// An empty file means no file is written, and the row then expects the not-read line on standard
// error. Empty calls means the command never ran.
struct EntryRow {
  const char* name;
  std::string file;  // empty: no customer details file
  std::string input;
  std::string out;
  int exit_status;
  Calls calls;
};

TEST_F(CustomerEntryTest, AnswersChecksAndCommand) {
  // An empty answer keeps the value shown in the prompt, and input that ends answers every
  // remaining prompt with nothing. So a complete file still gives a command, while any field left
  // empty ends with 255 before any call.
  const EntryRow rows[] = {
      {"complete file and five empty answers",
       kCompleteFile,
       "\n\n\n\n\n",
       kCompletePrompts + kStored,
       0,
       {SetUserInfo("Acme", "John", "Doe", "j@acme.example", "123")}},
      {"standard input closed from the start",
       kCompleteFile,
       "",
       kCompletePrompts + kStored,
       0,
       {SetUserInfo("Acme", "John", "Doe", "j@acme.example", "123")}},
      {"missing file and empty answers", "", "\n\n\n\n\n", kEmptyPrompts + kAllMissing, 255, {}},
      {"answers fill every field; the last needs no line end",
       "",
       "Acme\nJohn\nDoe\nj@acme.example\n123",
       kEmptyPrompts + kStored,
       0,
       {SetUserInfo("Acme", "John", "Doe", "j@acme.example", "123")}},
      {"answers replace values, untrimmed; a single blank is a value",
       kCompleteFile,
       "New Co\n \n\n\n  456 \n",
       kCompletePrompts + kStored,
       0,
       {SetUserInfo("New Co", " ", "Doe", "j@acme.example", "  456 ")}},
      {"only the phone missing",
       CustomerFileText(Customer("A", "L", "F", "E", "")),
       "\n\n\n\n\n",
       "Company name (A):First name (F):Last name (L):Email (E):Phone (<empty>):"
       "Phone is empty\nError, can not set customer info, some data are missing.\n",
       255,
       {}},
      {"input ends early: later answers are empty",
       "",
       "Acme\nJohn",
       kEmptyPrompts + "Last name is empty\nEmail is empty\nPhone is empty\n"
                       "Error, can not set customer info, some data are missing.\n",
       255,
       {}},
      {"a CR before the line end stays in the answer",
       "",
       "A\r\nF\nL\nE\nP\n",
       kEmptyPrompts + kStored,
       0,
       {SetUserInfo("A\r", "F", "L", "E", "P")}},
      {"an answer holding a NUL byte cannot be passed on",
       "",
       "A\0B\nF\nL\nE\nP\n"s,
       kEmptyPrompts + "Error, can not set customer info, a value holds a NUL byte.\n",
       255,
       {}},
  };
  for (const EntryRow& row : rows) {
    // Reset for each row, so no row inherits the file or the recorded calls of an earlier one.
    TestRoot::Reset();
    if (!row.file.empty()) TestRoot::WriteCustomerFile(row.file);
    RunOptions options;
    options.input = row.input;
    const RunResult run = RunConsole({"-S"}, options);
    EXPECT_EQ(run.out, row.out) << row.name;
    EXPECT_EQ(run.exit_status, row.exit_status) << row.name;
    EXPECT_EQ(run.err, row.file.empty() ? CustomerFileNotRead() : "") << row.name;
    EXPECT_EQ(RecordedCalls(), row.calls) << row.name;
  }
}

// A failed command is said and ends the console as a failed export does, with the manager
// console's exit code. The shell reports a stand-in ended by a signal as 128 + its number.
TEST_F(CustomerEntryTest, ReportsTheManagerConsolesFailure) {
  const struct {
    std::string manager_ends;
    std::string how;
    int exit_status;
  } rows[] = {
      {"3", "ended with exit code 3", 3},
      {"255", "ended with exit code 255", 255},
      {"signal:2", "ended with exit code 130", 130},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    TestRoot::WriteCustomerFile(kCompleteFile);
    RunOptions options;
    options.manager_ends = row.manager_ends;
    const RunResult run = RunConsole({"-S"}, options);
    EXPECT_EQ(run.out, kCompletePrompts + kStored +
                           "Error, can not set customer info, the manager console " + row.how +
                           ".\n")
        << row.manager_ends;
    EXPECT_EQ(run.exit_status, row.exit_status) << row.manager_ends;
    EXPECT_EQ(run.err, "") << row.manager_ends;
    // Exactly one call is recorded: a failed command is not tried again.
    EXPECT_EQ(RecordedCalls().size(), 1u) << row.manager_ends;
  }
}

}  // namespace
