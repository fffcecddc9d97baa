// SIGINT, SIGQUIT, SIGTERM and SIGHUP sent to the real binary while it runs the manager console:
// to the console alone (as kill does) or to its whole process group (as the terminal does for
// Ctrl-C), before the first command or while one runs. An interruption is never lost: the
// console says where it stopped and ends with 128 + the signal's number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using InterruptionTest = ConsoleTest;

enum class Target {
  kBeforeStart,  // already waiting, blocked, when the console starts
  kConsole,      // the console alone, while its command `during_call` runs
  kGroup,        // the console's process group, while its command `during_call` runs
};

// The size of `path`, 0 while it does not exist.
off_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Runs the console with `args`, its stand-in ending as `manager_ends` says, in a process group of
// its own, and sends `signals`, in order, to `target` once the stand-in's call `during_call`
// (from 1) has started: every call writes one byte to the count file before it ends. The console
// starts with `ignored` (when not 0) ignored, as `trap '' HUP` or nohup leave it.
// `group`, when given, receives the process group's number.
RunResult RunAndSignal(const std::vector<std::string>& args, const std::string& manager_ends,
                       const std::string& input, Target target, const std::vector<int>& signals,
                       int during_call, int ignored = 0, pid_t* group = nullptr) {
  TempDir io;
  const std::string in_path = io.Write("stdin", input);
  const std::string calls = io.path() + "/calls";
  const ConsoleExec exec(args, manager_ends, calls);
  const int in_fd = ::open(in_path.c_str(), O_RDONLY);
  const int out_fd = ::open((io.path() + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = ::open((io.path() + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0)
    throw std::runtime_error("cannot open the run's files");
  const pid_t pid = fork();
  if (pid == 0) {
    if (setpgid(0, 0) != 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
        (ignored != 0 && signal(ignored, SIG_IGN) == SIG_ERR)) {
      _exit(120);
    }
    if (target == Target::kBeforeStart) {
      // Blocked and pending across exec: they reach the console as soon as it heeds them.
      sigset_t waiting;
      sigemptyset(&waiting);
      for (const int sent : signals) sigaddset(&waiting, sent);
      sigprocmask(SIG_BLOCK, &waiting, nullptr);
      for (const int sent : signals) raise(sent);
    }
    exec.Run();
  }
  ::close(in_fd);
  ::close(out_fd);
  ::close(err_fd);
  if (pid < 0) throw std::runtime_error("fork failed");
  if (group != nullptr) *group = pid;
  if (target != Target::kBeforeStart) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SizeOf(calls) < during_call && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The call waits two seconds before it ends; the signal comes well inside them.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const int sent : signals) {
      kill(target == Target::kGroup ? -pid : pid, sent);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  result.out = ReadFile(io.path() + "/stdout");
  result.err = ReadFile(io.path() + "/stderr");
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

const std::string kDelete = "[manager console --delete]\n";

std::string Repeated(const std::string& line, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += line;
  return lines;
}

TEST_F(InterruptionTest, ADeletionSaysWhereItStopped) {
  const std::string after = "; -k shows the keys that are left.\n";
  const struct {
    const char* name;
    Target target;
    int signal;
    int during_call;
    std::string out;  // for the group rows, what follows the failed command's line
    std::size_t calls;
  } rows[] = {
      {"SIGTERM before the first command", Target::kBeforeStart, SIGTERM, 0,
       "Interrupted after key 0 of 3" + after, 0},
      {"SIGINT before the first command", Target::kBeforeStart, SIGINT, 0,
       "Interrupted after key 0 of 3" + after, 0},
      {"SIGINT to the console during the first", Target::kConsole, SIGINT, 1,
       kDelete + "Interrupted after key 1 of 3" + after, 1},
      {"SIGQUIT to the console during the first", Target::kConsole, SIGQUIT, 1,
       kDelete + "Interrupted after key 1 of 3" + after, 1},
      {"SIGTERM to the console during the second", Target::kConsole, SIGTERM, 2,
       Repeated(kDelete, 2) + "Interrupted after key 2 of 3" + after, 2},
      {"SIGHUP to the console during the third", Target::kConsole, SIGHUP, 3,
       Repeated(kDelete, 3) + "Interrupted after key 3 of 3" + after, 3},
      {"SIGINT to the group during the first", Target::kGroup, SIGINT, 1,
       "Interrupted at key 1 of 3" + after, 1},
      {"SIGTERM to the group during the second", Target::kGroup, SIGTERM, 2,
       "Interrupted at key 2 of 3" + after, 2},
      {"SIGHUP to the group during the second", Target::kGroup, SIGHUP, 2,
       "Interrupted at key 2 of 3" + after, 2},
  };
  const std::vector<std::string> keys = {"A", "B", "C"};
  for (const auto& row : rows) {
    TestRoot::Reset();
    TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", keys));
    const RunResult run =
        RunAndSignal({"-d", "71", "10"}, "wait:0", "", row.target, {row.signal}, row.during_call);
    EXPECT_EQ(run.exit_status, 128 + row.signal) << row.name;
    if (row.target == Target::kGroup) {
      // The signal reached the command too. The shell between the console and the stand-in is
      // ended by it as well, or reports the stand-in's end as exit code 128 + its number.
      const std::string failed = Repeated(kDelete, row.during_call) + "Error, can not delete key " +
                                 std::to_string(row.during_call) + " of 3, the manager console ";
      const std::string by_signal =
          failed + "was ended by signal " + std::to_string(row.signal) + ".\n" + row.out;
      const std::string by_code =
          failed + "ended with exit code " + std::to_string(128 + row.signal) + ".\n" + row.out;
      EXPECT_TRUE(run.out == by_signal || run.out == by_code) << row.name << "\n" << run.out;
    } else {
      EXPECT_EQ(run.out, row.out) << row.name;
    }
    EXPECT_EQ(RecordedCalls().size(), row.calls) << row.name;
  }
}

// -S and -w hold an interruption back while their command runs: the command ends as it would,
// its result is reported, and the console then ends with 128 + the signal's number.
TEST_F(InterruptionTest, DetailActionsFinishTheirCommandFirst) {
  const struct {
    const char* action;
    int signal;
    std::string out;
  } rows[] = {
      {"-w", SIGTERM, "[manager console --export]\n"},
      {"-w", SIGINT, "[manager console --export]\n"},
      {"-S", SIGHUP,
       "Company name (Acme):First name (John):Last name (Doe):Email (j@acme.example):Phone "
       "(123):[manager console --setUserInfo]\n"},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
    const RunResult run =
        RunAndSignal({row.action}, "wait:0", "", Target::kConsole, {row.signal}, 1);
    EXPECT_EQ(run.out, row.out) << row.action << " " << row.signal;
    EXPECT_EQ(run.exit_status, 128 + row.signal) << row.action << " " << row.signal;
    EXPECT_EQ(RecordedCalls().size(), 1u) << row.action << " " << row.signal;
  }
}

// Several different signals during one command: the lowest number decides the exit status,
// whatever their order, as the manual says.
TEST_F(InterruptionTest, OfSeveralSignalsTheLowestNumberDecides) {
  const struct {
    const char* action;
    std::vector<int> signals;
    int exit_status;
  } rows[] = {
      {"-S", {SIGTERM, SIGINT}, 128 + SIGINT},
      {"-S", {SIGINT, SIGTERM}, 128 + SIGINT},
      {"-w", {SIGTERM, SIGHUP}, 128 + SIGHUP},
      {"-w", {SIGQUIT, SIGINT}, 128 + SIGINT},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
    const RunResult run =
        RunAndSignal({row.action}, "wait:0", "", Target::kConsole, row.signals, 1);
    EXPECT_EQ(run.exit_status, row.exit_status) << row.action << " " << row.signals[0];
    EXPECT_EQ(RecordedCalls().size(), 1u) << row.action << " " << row.signals[0];
  }
}

// A deletion started with SIGHUP ignored (nohup, trap '' HUP) keeps it ignored: a SIGHUP during a
// command, to the console or to its group, is no interruption, and every key is done.
TEST_F(InterruptionTest, AnIgnoredSignalInterruptsNoDeletion) {
  for (const Target target : {Target::kConsole, Target::kGroup}) {
    TestRoot::Reset();
    TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"A", "B"}));
    const RunResult run =
        RunAndSignal({"-d", "71", "10"}, "wait:0", "", target, {SIGHUP}, 1, SIGHUP);
    EXPECT_EQ(run.out, Repeated(kDelete, 2)) << static_cast<int>(target);
    EXPECT_EQ(run.exit_status, 0) << static_cast<int>(target);
    EXPECT_EQ(RecordedCalls().size(), 2u) << static_cast<int>(target);
  }
}

// A signal to the process group (Ctrl-C, `kill -TERM -PGID`) reaches the shell, sudo and the
// manager console alike. A command that stands it ("unmoved:0", as sudo does while its manager
// console goes on) is reported done, and the deletion stops after it: the shell ran it in its
// own place, so no shell's death stands for it. One that dies of it is reported "at" its key,
// also when a process it started goes on: "steady:0" leaves its work to a process that ignores
// SIGTERM, which would finish it a second later. The interruption ends the wait for what the
// command left behind at once: that process is named as still running, and does not speak for
// the command.
TEST_F(InterruptionTest, AGroupSignalIsReportedAtOnceWithWhatTheCommandLeftRunning) {
  const std::string after = "; -k shows the keys that are left.\n";
  const std::string ended =
      kDelete + "Error, can not delete key 1 of 3, the manager console was ended by signal 15.\n" +
      "Interrupted at key 1 of 3" + after;
  const struct {
    const char* manager_ends;
    std::string out;
    std::size_t finished;
    bool left_running;
  } rows[] = {
      {"unmoved:0", kDelete + "Interrupted after key 1 of 3" + after, 1, false},
      {"steady:0", ended, 0, true},
      {"wait:0", ended, 0, false},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"A", "B", "C"}));
    pid_t group = 0;
    const RunResult run = RunAndSignal({"-d", "71", "10"}, row.manager_ends, "", Target::kGroup,
                                       {SIGTERM}, 1, 0, &group);
    // Read at once: a process of the command still running would finish only later.
    EXPECT_EQ(RecordedFinishedCalls(), row.finished) << row.manager_ends;
    const bool group_left = !(kill(-group, 0) != 0 && errno == ESRCH);
    EXPECT_EQ(group_left, row.left_running) << row.manager_ends;
    EXPECT_EQ(run.err.find("left behind by the manager console, still runs.") != std::string::npos,
              row.left_running)
        << row.manager_ends << run.err;
    EXPECT_EQ(run.out, row.out) << row.manager_ends;
    EXPECT_EQ(run.exit_status, 128 + SIGTERM) << row.manager_ends;
    EXPECT_EQ(RecordedCalls().size(), 1u) << row.manager_ends;
    // The worker finishes, ignored by all, before the next row starts.
    for (int waited = 0; group_left && kill(-group, 0) == 0 && waited < 300; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

// A manager console that leaves a process running (a daemon in a session of its own, or a job
// in its process group) holds the console for a short wait only, also when that process holds
// the pipe the console relays its output through; the process is named, the key reported as
// sudo's end says, and the lock let go while the process runs on. An interruption during the
// wait ends it at once.
TEST_F(InterruptionTest, AProcessLeftBehindIsNamedAndHoldsTheConsoleOnlyBriefly) {
  const std::string after = "; -k shows the keys that are left.\n";
  for (const char* manager_ends : {"daemon:0", "job:0"}) {
    for (const bool interrupted : {false, true}) {
      const std::string shown = std::string(manager_ends) + (interrupted ? " SIGTERM" : "");
      TestRoot::Reset();
      TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"A"}));
      const auto start = std::chrono::steady_clock::now();
      RunResult run;
      if (interrupted) {
        run = RunAndSignal({"-d", "71", "10"}, manager_ends, "", Target::kConsole, {SIGTERM}, 1);
      } else {
        RunOptions options;  // standard output a pipe: relayed
        options.manager_ends = manager_ends;
        options.time_limit_seconds = 20;
        run = RunConsole({"-d", "71", "10"}, options);
      }
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
      // Taken while the process left behind still runs.
      const int lock = ::open(KORVEL_STAGED_LOCK_FILE, O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << shown;
      ::close(lock);
      const std::vector<pid_t> left = EndLeftBehind();
      ASSERT_EQ(left.size(), 1u) << shown;
      EXPECT_FALSE(run.timed_out) << shown;
      EXPECT_EQ(run.err, "KorvelDisplayData: process " + std::to_string(left[0]) +
                             " (sleep, 1 argument not shown), left behind by the manager console, "
                             "still runs.\n")
          << shown;
      EXPECT_EQ(run.out,
                kDelete + (interrupted ? "Interrupted after key 1 of 1" + after : std::string()))
          << shown;
      EXPECT_EQ(run.exit_status, interrupted ? 128 + SIGTERM : 0) << shown;
      if (interrupted) {
        EXPECT_LT(took, 1500) << shown;
      } else {
        EXPECT_GE(took, 1900) << shown;
        EXPECT_LT(took, 6000) << shown;
      }
    }
  }
}

// A process that the first key's command left behind is named once and waited for once: the
// later keys of the same -d go on at once, though it still runs.
TEST_F(InterruptionTest, AProcessLeftBehindIsNamedAndWaitedForOnce) {
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"A", "B", "C", "D"}));
  RunOptions options;
  options.manager_ends = "daemon:0 0";
  options.time_limit_seconds = 30;
  const auto start = std::chrono::steady_clock::now();
  const RunResult run = RunConsole({"-d", "71", "10"}, options);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  const std::vector<pid_t> left = EndLeftBehind();
  ASSERT_EQ(left.size(), 1u) << run.err;
  EXPECT_EQ(run.err, "KorvelDisplayData: process " + std::to_string(left[0]) +
                         " (sleep, 1 argument not shown), left behind by the manager console, "
                         "still runs.\n");
  EXPECT_EQ(RecordedCalls().size(), 4u);
  EXPECT_EQ(run.exit_status, 0) << run.out;
  // One wait of two seconds, not one for each later key.
  EXPECT_LT(took, 4000);
}

// A command starts with the signal mask the console was started with, not with the one the
// console holds while it checks: Ctrl-C reaches the manager console as it would reach the
// console. Tried where /bin/sh is bash, which, unlike dash, passes a blocked mask on: in a mount
// namespace of the test's own, bash bound over /bin/sh (needs root).
TEST_F(InterruptionTest, ACommandStartsWithTheConsolesStartingSignalMask) {
  if (geteuid() != 0) GTEST_SKIP() << "binding bash over /bin/sh needs root";
  const std::vector<std::string> launcher = {"unshare",
                                             "--mount",
                                             "--propagation",
                                             "private",
                                             "bash",
                                             "-c",
                                             "mount --bind /bin/bash /bin/sh && exec \"$@\"",
                                             "bash"};
  const struct {
    std::vector<std::string> args;
    int blocked_at_start;  // 0: none
    std::string recorded;
  } rows[] = {
      {{"-d", "71", "10"}, 0, "blocked:"},
      {{"-w"}, 0, "blocked:"},
      {{"-S"}, 0, "blocked:"},
      {{"-d", "71", "10"}, SIGQUIT, "blocked: 3"},
      {{"-w"}, SIGHUP, "blocked: 1"},
  };
  for (const auto& row : rows) {
    const std::string shown = ArgsShown(row.args) + std::to_string(row.blocked_at_start);
    TestRoot::Reset();
    TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"A", "B"}));
    TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
    TempDir io;
    const ConsoleExec exec(row.args, "0", io.path() + "/calls", launcher);
    const int null = ::open("/dev/null", O_RDWR);
    const pid_t pid = fork();
    if (pid == 0) {
      sigset_t mask;
      sigemptyset(&mask);
      if (row.blocked_at_start != 0) sigaddset(&mask, row.blocked_at_start);
      if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || sigprocmask(SIG_SETMASK, &mask, nullptr) != 0) {
        _exit(120);
      }
      exec.Run();
    }
    ::close(null);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown << " " << status;
    const std::vector<std::string> recorded = RecordedBlockedInterruptions();
    EXPECT_EQ(recorded, std::vector<std::string>(row.args[0] == "-d" ? 2 : 1, row.recorded))
        << shown;
  }
}

}  // namespace
