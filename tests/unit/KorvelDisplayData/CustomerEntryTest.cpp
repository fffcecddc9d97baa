// setcustomerinfoIfesxists in-process: answers from memory, a runner that records instead of
// running.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "CustomerEntry.h"
#include "ManagerConsole.h"
#include "MemoryOutput.h"
#include "RecordingRunner.h"
#include "TestFiles.h"

namespace {

using namespace std::string_literals;

const std::string kPrompts =
    "Company name (Acme):First name (John):Last name (Doe):Email (j@acme.example):Phone (123):";

// Runs the entry on the complete record with `answers` on standard input.
short Enter(const std::string& answers, MemoryOutput& out, customerData& details) {
  std::string input = answers;
  std::FILE* in =
      input.empty() ? std::fopen("/dev/null", "r") : fmemopen(input.data(), input.size(), "r");
  const short result = setcustomerinfoIfesxists(details, in, out.file());
  std::fclose(in);
  return result;
}

// The result is the command's wait status cut to 16 bits, and a line says how it ended.
TEST(SetCustomerInfoTest, TheManagerConsolesEndIsReported) {
  const std::string failed = "Error, can not set customer info, the manager console ";
  const struct {
    int status;
    std::string said;
    short result;
  } rows[] = {
      {0, "", 0},
      {ExitedWith(3), failed + "ended with exit code 3.\n", 768},
      {ExitedWith(255), failed + "ended with exit code 255.\n", -256},
      {EndedBySignal(SIGINT), failed + "was ended by signal 2.\n", 2},
      {-1, failed + "could not be started.\n", -1},
  };
  for (const auto& row : rows) {
    RecordingRunner runner({row.status});
    MemoryOutput out;
    customerData details = CompleteCustomer();
    EXPECT_EQ(Enter("", out, details), row.result) << row.status;
    EXPECT_EQ(out.text(), kPrompts + row.said) << row.status;
    ASSERT_EQ(runner.commands().size(), 1u) << row.status;
    EXPECT_EQ(runner.commands()[0], *SetUserInfoCommand(CompleteCustomer())) << row.status;
  }
}

// A NUL byte cannot reach the manager console in any of the five answers.
TEST(SetCustomerInfoTest, AnswerHoldingNulRunsNothing) {
  for (std::size_t answer = 0; answer < 5; ++answer) {
    std::string answers;
    for (std::size_t i = 0; i < 5; ++i) answers += i == answer ? "x\0y\n"s : "\n"s;
    RecordingRunner runner;
    MemoryOutput out;
    customerData details = CompleteCustomer();
    EXPECT_EQ(Enter(answers, out, details), -1) << "answer " << answer + 1;
    EXPECT_EQ(out.text(),
              kPrompts + "Error, can not set customer info, a value holds a NUL byte.\n")
        << "answer " << answer + 1;
    EXPECT_TRUE(runner.commands().empty()) << "answer " << answer + 1;
  }
}

}  // namespace
