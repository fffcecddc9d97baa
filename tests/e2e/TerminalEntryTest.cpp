// -S as an operator meets it: the console in a pseudo-terminal, each answer typed only after
// its prompt has appeared on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TestFiles.h"
#include "LiveConsole.h"

namespace {

using TerminalEntryTest = ConsoleTest;

TEST_F(TerminalEntryTest, OperatorAnswersEachPromptAsItAppears) {
  TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
  LiveConsole terminal({"-S"}, LiveConsole::Channel::kTerminal);
  ASSERT_TRUE(terminal.started());
  const std::pair<std::string, std::string> exchanges[] = {
      {"Company name (Acme):", "Nord AB\r"}, {"First name (John):", "\r"},
      {"Last name (Doe):", "Lind\r"},        {"Email (j@acme.example):", "\r"},
      {"Phone (123):", "+46 8 555\r"},
  };
  for (const auto& [prompt, answer] : exchanges) {
    ASSERT_TRUE(terminal.WaitFor(prompt)) << "screen so far:\n" << terminal.output();
    terminal.Type(answer);
  }
  ASSERT_TRUE(terminal.WaitFor("[manager console --setUserInfo]"));
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_EQ(RecordedCalls(), (std::vector<std::vector<std::string>>{ManagerCall(
                                 {"--setUserInfo", "-c", "Nord AB", "-fJohn", "-l", "Lind", "-e",
                                  "j@acme.example", "-p", "+46 8 555"})}));
}

}  // namespace
