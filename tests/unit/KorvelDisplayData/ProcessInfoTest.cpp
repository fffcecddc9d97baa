// Other processes as the lines that name them show them: a running child by its user and command
// line and among the running children; one that has ended, reaped or not yet (a zombie), as
// ended and not among them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "ProcessInfo.h"

namespace {

pid_t StartSleep() {
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until it has become sleep: its command line is sleep's.
  for (int tries = 0; tries < 2000 && DescribeProcessProgram(child) !=
                                          std::to_string(child) + " (sleep, 1 argument not shown)";
       ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return child;
}

bool Running(pid_t pid) {
  const std::vector<pid_t> children = RunningChildren();
  return std::find(children.begin(), children.end(), pid) != children.end();
}

TEST(ProcessInfoTest, RunningEndedAndReaped) {
  const pid_t child = StartSleep();
  // The program, never its arguments: they may hold a key string.
  EXPECT_EQ(DescribeProcessProgram(child),
            std::to_string(child) + " (sleep, 1 argument not shown)");
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(DescribeProcess(child),
            std::to_string(child) + " (" + user->pw_name + ": sleep, 1 argument not shown)");
  EXPECT_TRUE(Running(child));

  kill(child, SIGKILL);
  siginfo_t ended{};
  waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT);  // a zombie now
  EXPECT_EQ(DescribeProcessProgram(child), std::to_string(child) + " (ended)");
  EXPECT_FALSE(Running(child));
  waitpid(child, nullptr, 0);
  EXPECT_EQ(DescribeProcess(child), std::to_string(child) + " (ended)");
  EXPECT_FALSE(Running(child));
}

}  // namespace
