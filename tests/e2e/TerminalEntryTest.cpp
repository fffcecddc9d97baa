// -S as an operator meets it: the console in a pseudo-terminal, each answer typed only after
// its prompt has appeared on the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ConsoleRun.h"

namespace {

using TerminalEntryTest = ConsoleTest;

class Terminal {
 public:
  explicit Terminal(const std::vector<std::string>& args) {
    std::vector<std::string> argv_strings = ConsoleCommand(args);
    std::vector<std::string> env_strings = ConsoleEnvironment("0", "");
    env_strings.push_back("TERM=dumb");
    std::vector<char*> argv;
    for (std::string& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execvpe(argv[0], argv.data(), envp.data());
      _exit(121);
    }
  }

  ~Terminal() {
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }

  // Reads the screen until `text` has appeared after everything waited for before.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return false;
    }
    seen_ = screen_.find(text, seen_) + text.size();
    return true;
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads to the end of the output and returns the exit status.
  int Finish() {
    while (ReadSome()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& screen() const { return screen_; }

 private:
  bool ReadSome() {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, 1000) <= 0) return true;  // nothing yet: keep waiting
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // the console has ended
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

TEST_F(TerminalEntryTest, OperatorAnswersEachPromptAsItAppears) {
  TestRoot::WriteCustomerFile(
      "<customer_info>\n<company_name>Acme</company_name>\n<last_name>Doe</last_name>\n"
      "<first_name>John</first_name>\n<email>j@acme.example</email>\n<phone>123</phone>\n");
  Terminal terminal({"-S"});
  ASSERT_TRUE(terminal.started());
  const std::pair<std::string, std::string> exchanges[] = {
      {"Company name (Acme):", "Nord AB\r"}, {"First name (John):", "\r"},
      {"Last name (Doe):", "Lind\r"},        {"Email (j@acme.example):", "\r"},
      {"Phone (123):", "+46 8 555\r"},
  };
  for (const auto& [prompt, answer] : exchanges) {
    ASSERT_TRUE(terminal.WaitFor(prompt)) << "screen so far:\n" << terminal.screen();
    terminal.Type(answer);
  }
  ASSERT_TRUE(terminal.WaitFor("[manager console --setUserInfo]"));
  EXPECT_EQ(terminal.Finish(), 0);
  EXPECT_EQ(RecordedCalls(), (std::vector<std::vector<std::string>>{ManagerCall(
                                 {"--setUserInfo", "-c", "Nord AB", "-fJohn", "-l", "Lind", "-e",
                                  "j@acme.example", "-p", "+46 8 555"})}));
}

}  // namespace
