// Values read from files that other tools write, shown on a terminal and on a pipe. On a
// terminal no byte of theirs may act on it (move the cursor, hide text, set the title, write the
// clipboard): they are shown as -k shows a name. Anywhere else every byte stays as it was read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "LiveConsole.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using TerminalOutputTest = ConsoleTest;

// The terminal turns each line end into CR LF on its way out; a CR of the console's own never
// reaches it once values are escaped.
std::string Unterminal(std::string text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

// What a terminal shows of a run that asks nothing.
std::string OnTerminal(const std::vector<std::string>& args) {
  LiveConsole console(args, LiveConsole::Channel::kTerminal);
  EXPECT_TRUE(console.started());
  EXPECT_EQ(console.Finish(), 0);
  return Unterminal(console.output());
}

const std::string kOverwrite = "\r\x1b[2K";
const std::string kHide = "\x1b[8m";
const std::string kTitle = "\x1b]0;owned\x07";
const std::string kClipboard = "\x1b]52;c;cm0gLXJmIH4K\x07";

TEST_F(TerminalOutputTest, ExportedKeyValuesAreInertOnATerminalOnly) {
  const std::string file = TestRoot::Scratch("exported.xml");
  WriteFile(file, "<keys>\n<key>\n<key_nb>" + kOverwrite + "1</key_nb>\n<application>" + kHide +
                      "Studio</application>\n<module>" + kTitle + "</module>\n<key_id>" +
                      kClipboard + "</key_id>\n<computer_name>C:\\ws \xe2\x80\xae" +
                      "1</computer_name>\n</key>\n");
  const std::vector<std::string> args = {"-file" + file};
  EXPECT_EQ(RunConsole(args).out, "key number:" + kOverwrite + "1\nApplication Name:" + kHide +
                                      "Studio\nmodule:" + kTitle + "\nkey ID:" + kClipboard +
                                      "\ncomputer name:C:\\ws \xe2\x80\xae" +
                                      "1\n----------------------------\n");
  EXPECT_EQ(OnTerminal(args),
            "key number:\\x0d\\x1b[2K1\nApplication Name:\\x1b[8mStudio\n"
            "module:\\x1b]0;owned\\x07\nkey ID:\\x1b]52;c;cm0gLXJmIH4K\\x07\n"
            "computer name:C:\\\\ws \\xe2\\x80\\xae1\n----------------------------\n");
}

TEST_F(TerminalOutputTest, CustomerDetailsAreInertOnATerminalOnly) {
  TestRoot::WriteCustomerFile(CustomerFileText(
      Customer(kHide + "Acme", "Doe" + kTitle, "John", "j@acme.example", kClipboard)));
  EXPECT_EQ(RunConsole({"-c"}).out,
            "company_name=" + kHide + "Acme\nlast name=Doe" + kTitle +
                "\nfirst name=John\nemail=j@acme.example\nphone=" + kClipboard + "\n");
  EXPECT_EQ(OnTerminal({"-c"}),
            "company_name=\\x1b[8mAcme\nlast name=Doe\\x1b]0;owned\\x07\nfirst name=John\n"
            "email=j@acme.example\nphone=\\x1b]52;c;cm0gLXJmIH4K\\x07\n");
}

// The prompts of -S show the stored values as -c does; the values stored stay as they were.
TEST_F(TerminalOutputTest, EntryPromptsAreInertOnATerminal) {
  TestRoot::WriteCustomerFile(
      CustomerFileText(Customer(kHide + "Acme", "Doe", "John", "j@acme.example", "123")));
  LiveConsole console({"-S"}, LiveConsole::Channel::kTerminal);
  ASSERT_TRUE(console.started());
  ASSERT_TRUE(console.WaitFor("Company name (\\x1b[8mAcme):")) << console.output();
  console.Type("\r\r\r\r\r");
  EXPECT_EQ(console.Finish(), 0);
  EXPECT_EQ(console.output().find('\x1b'), std::string::npos) << console.output();
  EXPECT_EQ(RecordedCalls(), (std::vector<std::vector<std::string>>{
                                 ManagerCall({"--setUserInfo", "-c", kHide + "Acme", "-fJohn", "-l",
                                              "Doe", "-e", "j@acme.example", "-p", "123"})}));
}

// Whether values are escaped follows standard output alone: a terminal on standard output
// escapes them whatever standard input is; a terminal on standard input alone leaves every byte
// of a pipe as it was read. For -c, the listing and the prompts of -S.
TEST_F(TerminalOutputTest, EscapingFollowsStandardOutputAlone) {
  using Channel = LiveConsole::Channel;
  TestRoot::WriteCustomerFile(
      CustomerFileText(Customer(kHide + "Acme", "Doe", "John", "j@acme.example", "123")));
  const std::string file = TestRoot::Scratch("exported.xml");
  WriteFile(file, "<keys>\n<key>\n<module>" + kTitle + "</module>\n</key>\n");
  const struct {
    std::vector<std::string> args;
    std::string escaped;  // shown on a terminal
    std::string raw;      // shown on a pipe
  } actions[] = {
      {{"-c"}, "company_name=\\x1b[8mAcme", "company_name=" + kHide + "Acme"},
      {{"-file" + file}, "module:\\x1b]0;owned\\x07", "module:" + kTitle},
      {{"-S"}, "Company name (\\x1b[8mAcme):", "Company name (" + kHide + "Acme):"},
  };
  for (const Channel channel : {Channel::kOutputTerminal, Channel::kInputTerminal}) {
    for (const auto& action : actions) {
      const bool escaped = channel == Channel::kOutputTerminal;
      const std::string shown =
          ArgsShown(action.args) + (escaped ? "(output a terminal)" : "(input a terminal)");
      TestRoot::Reset();
      TestRoot::WriteCustomerFile(
          CustomerFileText(Customer(kHide + "Acme", "Doe", "John", "j@acme.example", "123")));
      WriteFile(file, "<keys>\n<key>\n<module>" + kTitle + "</module>\n</key>\n");
      LiveConsole console(action.args, channel);
      ASSERT_TRUE(console.started()) << shown;
      EXPECT_TRUE(console.WaitFor(escaped ? action.escaped : action.raw))
          << shown << console.output();
      if (action.args[0] == "-S") {
        if (escaped) {
          console.Type("\n\n\n\n\n");
          console.CloseInput();
        } else {
          console.Type("\r\r\r\r\r");
        }
      }
      EXPECT_EQ(console.Finish(), 0) << shown;
      // Not one byte of the hostile values reaches a terminal; through a pipe all of them do.
      EXPECT_EQ(console.output().find('\x1b') == std::string::npos, escaped) << shown;
    }
  }
}

}  // namespace
