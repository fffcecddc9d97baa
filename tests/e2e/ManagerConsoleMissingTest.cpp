// No manager console at its fixed path: nothing is run through sudo, and each action says what
// is missing instead of reporting a manager console that ran and failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TestFiles.h"

namespace {

// Moves the stand-in manager console away while it lives.
class ManagerConsoleMissingTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    std::filesystem::rename(TestRoot::ManagerConsole(), aside_);
  }
  void TearDown() override { std::filesystem::rename(aside_, TestRoot::ManagerConsole()); }

  const std::string aside_ = TestRoot::ManagerConsole() + ".aside";
};

TEST_F(ManagerConsoleMissingTest, EachActionSaysItIsNotInstalled) {
  const std::string where =
      "the manager console is not installed at " + TestRoot::ManagerConsole() + ".\n";
  const std::string prompts =
      "Company name (Acme):First name (John):Last name (Doe):Email (j@acme.example):Phone "
      "(123):";
  const struct {
    std::vector<std::string> args;
    std::string out;
    int exit_status;
  } rows[] = {
      {{"-S"}, prompts + "Error, can not set customer info, " + where, 255},
      {{"-w"}, "Error, can not export the request file, " + where, 255},
      {{"-d", "71", "10"},
       "Error, can not delete key 1 of 2, " + where + "Error, can not delete key 2 of 2, " + where,
       3},
  };
  // Nothing at the path, and a link there that leads nowhere (a package half removed).
  for (const bool dangling_link : {false, true}) {
    if (dangling_link) {
      std::filesystem::create_symlink(TestRoot::ManagerConsole() + ".gone",
                                      TestRoot::ManagerConsole());
    }
    for (const auto& row : rows) {
      const std::string shown = ArgsShown(row.args) + (dangling_link ? "(dangling link)" : "");
      TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
      TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"A", "B"}));
      const RunResult run = RunConsole(row.args);
      EXPECT_EQ(run.out, row.out) << shown;
      EXPECT_EQ(run.exit_status, row.exit_status) << shown;
      EXPECT_EQ(run.err, "") << shown;  // sudo never ran to say "not found"
    }
  }
  std::filesystem::remove(TestRoot::ManagerConsole());
}

}  // namespace
