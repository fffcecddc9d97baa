// -S as an operator meets it: each answer typed only after its prompt has appeared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "LiveConsole.h"
#include "TestFiles.h"

namespace {

using TerminalEntryTest = ConsoleTest;

// Each answer is typed only after its prompt has arrived, on a terminal (where the C library
// would flush by itself) and on a pipe (as in -S | tee log, where only the console's own flush
// brings the prompt out).
TEST_F(TerminalEntryTest, OperatorAnswersEachPromptAsItAppears) {
  const struct {
    const char* name;
    LiveConsole::Channel channel;
    const char* enter;
  } rows[] = {
      {"terminal", LiveConsole::Channel::kTerminal, "\r"},
      {"pipes", LiveConsole::Channel::kPipes, "\n"},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
    LiveConsole console({"-S"}, row.channel);
    ASSERT_TRUE(console.started()) << row.name;
    const std::pair<std::string, std::string> exchanges[] = {
        {"Company name (Acme):", "Nord AB"}, {"First name (John):", ""},
        {"Last name (Doe):", "Lind"},        {"Email (j@acme.example):", ""},
        {"Phone (123):", "+46 8 555"},
    };
    for (const auto& [prompt, answer] : exchanges) {
      ASSERT_TRUE(console.WaitFor(prompt)) << row.name << ", output so far:\n" << console.output();
      console.Type(answer + row.enter);
    }
    ASSERT_TRUE(console.WaitFor("[manager console --setUserInfo]")) << row.name;
    EXPECT_EQ(console.Finish(), 0) << row.name;
    EXPECT_EQ(RecordedCalls(), (std::vector<std::vector<std::string>>{ManagerCall(
                                   {"--setUserInfo", "-c", "Nord AB", "-fJohn", "-l", "Lind", "-e",
                                    "j@acme.example", "-p", "+46 8 555"})}))
        << row.name;
  }
}

}  // namespace
