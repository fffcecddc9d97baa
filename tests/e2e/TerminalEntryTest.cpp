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

// Ctrl-D at a prompt on a terminal ends the input: the prompt's line is ended, each later
// prompt stands on its own line, and the answers not given keep the stored values. On a pipe the
// bytes stay as they are.
TEST_F(TerminalEntryTest, EndOfInputAtAPrompt) {
  const std::string stored = "[manager console --setUserInfo]";
  const struct {
    const char* name;
    LiveConsole::Channel channel;
    std::string shown;  // after the answer to the first prompt
  } rows[] = {
      {"terminal", LiveConsole::Channel::kTerminal,
       "Nord AB\r\nFirst name (John):\r\nLast name (Doe):\r\nEmail (j@acme.example):\r\n"
       "Phone (123):\r\n" +
           stored + "\r\n"},
      {"pipes", LiveConsole::Channel::kPipes,
       "First name (John):Last name (Doe):Email (j@acme.example):Phone (123):" + stored + "\n"},
      // Standard input a terminal, standard output a pipe (`-S | tee log`): it is standard
      // input's Ctrl-D, so each later prompt still ends its line, on the pipe.
      {"input a terminal", LiveConsole::Channel::kInputTerminal,
       "First name (John):\nLast name (Doe):\nEmail (j@acme.example):\nPhone (123):\n" + stored +
           "\n"},
      // Standard output a terminal, standard input a pipe that ends: no Ctrl-D, so the prompts
      // stay as on a pipe (the terminal ends the manager console's line with CR LF).
      {"output a terminal", LiveConsole::Channel::kOutputTerminal,
       "First name (John):Last name (Doe):Email (j@acme.example):Phone (123):" + stored + "\r\n"},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
    LiveConsole console({"-S"}, row.channel);
    ASSERT_TRUE(console.started()) << row.name;
    ASSERT_TRUE(console.WaitFor("Company name (Acme):")) << row.name;
    if (row.channel == LiveConsole::Channel::kTerminal ||
        row.channel == LiveConsole::Channel::kInputTerminal) {
      console.Type("Nord AB\r");
      ASSERT_TRUE(console.WaitFor("First name (John):")) << row.name;
      console.Type("\x04");  // Ctrl-D at the start of a line
    } else {
      console.Type("Nord AB\n");
      console.CloseInput();
    }
    EXPECT_EQ(console.Finish(), 0) << row.name;
    const std::string& out = console.output();
    const std::size_t after_first = out.find("Company name (Acme):") + 20;
    EXPECT_EQ(out.substr(after_first), row.shown) << row.name;
    EXPECT_EQ(RecordedCalls(), (std::vector<std::vector<std::string>>{
                                   ManagerCall({"--setUserInfo", "-c", "Nord AB", "-fJohn", "-l",
                                                "Doe", "-e", "j@acme.example", "-p", "123"})}))
        << row.name;
  }
}

}  // namespace
