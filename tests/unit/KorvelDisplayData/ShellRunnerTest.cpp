// RunThroughShell: the shell started as system() starts it, with the limits and the signals of
// the console's own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "Interruption.h"
#include "ShellRunner.h"
#include "TempDir.h"

namespace {

// A command line of exactly `length` bytes that creates `marker` when it runs.
std::string LineOfLength(const std::string& marker, std::size_t length) {
  std::string line = "touch '" + marker + "' #";
  line.append(length - line.size(), 'x');
  return line;
}

// The shell takes its command as one argument, and the kernel takes none of 131,072 bytes or
// more (NUL included): such a line is not tried and counts as a shell that could not start.
// Run in the shell's place, the line has "exec " in front of it, 5 bytes fewer to spare.
TEST(ShellRunnerTest, ALineTooLongForTheShellIsNotTried) {
  TempDir dir;
  const struct {
    int (*run)(const std::string&);
    std::size_t length;
    int status;
  } rows[] = {
      {RunThroughShell, 131'070, 0},     // a byte to spare
      {RunThroughShell, 131'071, 0},     // the longest that fits
      {RunThroughShell, 131'072, -1},    // the shortest that does not
      {RunThroughShell, 1'000'000, -1},  // far over
      {RunInPlaceOfShell, 131'066, 0},   // the longest that fits behind "exec "
      {RunInPlaceOfShell, 131'067, -1},  // the shortest that does not
  };
  for (const auto& row : rows) {
    const std::string name =
        (row.run == RunThroughShell ? "shell " : "in place ") + std::to_string(row.length);
    const std::string marker = dir.path() + "/ran-" + std::to_string(row.length);
    EXPECT_EQ(row.run(LineOfLength(marker, row.length)), row.status) << name;
    EXPECT_EQ(access(marker.c_str(), F_OK) == 0, row.status == 0) << name;
  }
}

TEST(ShellRunnerTest, ReturnsTheWaitStatus) {
  EXPECT_EQ(RunThroughShell("exit 0"), 0);
  const int exited = RunThroughShell("exit 3");
  EXPECT_TRUE(WIFEXITED(exited) && WEXITSTATUS(exited) == 3);
  const int killed = RunThroughShell("kill -KILL $$");
  EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
}

// An interruption sent to the console while the command runs does not end the console, nor is
// it lost: it is taken once the command has ended. The command itself gets the signals as the
// console was given them.
TEST(ShellRunnerTest, InterruptionsWhileACommandRunsAreHeldAndRecorded) {
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    ForgetInterruptions();
    const std::string line = "kill -" + std::to_string(signal) + " $PPID; exit 0";
    EXPECT_EQ(RunThroughShell(line), 0) << signal;
    EXPECT_EQ(InterruptionSignal(), signal) << signal;
  }
  ForgetInterruptions();
  const int own = RunThroughShell("kill -TERM $$");
  EXPECT_TRUE(WIFSIGNALED(own) && WTERMSIG(own) == SIGTERM);
  EXPECT_EQ(InterruptionSignal(), 0);
}

// Run in the shell's place, the command's end is told as a shell that waited for it told it: a
// signal that reached the console as well (as the process group's does) stays a signal, any
// other becomes the exit code 128 + its number. The command sends the console `to_console`
// (0: nothing), then ends by `own` (0: exit code 0).
TEST(ShellRunnerTest, InPlaceACommandsEndIsToldAsTheWaitingShellToldIt) {
  const struct {
    int to_console;
    int own;
    bool signaled;
    int number;  // the signal, or the exit code
  } rows[] = {
      {0, SIGQUIT, false, 128 + SIGQUIT},
      {SIGTERM, SIGTERM, true, SIGTERM},
      {SIGTERM, SIGQUIT, false, 128 + SIGQUIT},
      {SIGTERM, 0, false, 0},
  };
  for (const auto& row : rows) {
    ForgetInterruptions();
    std::string line = "sh -c '";
    if (row.to_console != 0) line += "kill -" + std::to_string(row.to_console) + " $PPID; ";
    line += row.own != 0 ? "kill -" + std::to_string(row.own) + " $$'" : "exit 0'";
    const int status = RunInPlaceOfShell(line);
    EXPECT_EQ(WIFSIGNALED(status), row.signaled) << line;
    EXPECT_EQ(row.signaled ? WTERMSIG(status) : WEXITSTATUS(status), row.number) << line;
    EXPECT_EQ(InterruptionSignal(), row.to_console) << line;
  }
  ForgetInterruptions();
}

// A signal the console ignores stays ignored, also for the command, and is never taken for an
// interruption.
TEST(ShellRunnerTest, AnIgnoredSignalIsNoInterruption) {
  ForgetInterruptions();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGHUP, &ignore, &previous);
  EXPECT_EQ(RunThroughShell("kill -HUP $$ $PPID; exit 0"), 0);
  EXPECT_EQ(InterruptionSignal(), 0);
  sigaction(SIGHUP, &previous, nullptr);
}

}  // namespace
