// One change at a time on a workstation: -d, -S and -w hold the workstation's lock for their
// whole action. A console that finds it held says once, on standard error, for whom it waits,
// runs nothing until the lock is free, and ends with 128 + N when interruption N comes while
// it waits. A task that holds the lock hands it to the console it starts (KORVEL_LOCK_FD); a
// descriptor that does not hold it lets nothing past. What only shows takes no lock.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using WorkstationLockTest = ConsoleTest;
using std::chrono::milliseconds;

const std::string kLock = KORVEL_STAGED_LOCK_FILE;

// Opens `path`, making it (and its folder) as the console would when they are missing.
int OpenMaking(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  return ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0640);
}

// An open of the lock file, holding the lock when asked, as another console or task would.
class LockFile {
 public:
  explicit LockFile(const std::string& path = kLock) : fd_(OpenMaking(path)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  }
  ~LockFile() { ::close(fd_); }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  void Take() {
    if (flock(fd_, LOCK_EX) != 0) throw std::runtime_error("flock failed");
  }
  void Release() { flock(fd_, LOCK_UN); }
  // Left open across exec, as a task that hands its lock over leaves it.
  void Inheritable() { fcntl(fd_, F_SETFD, 0); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A console started in the background; standard input empty, its outputs in files.
class StartedConsole {
 public:
  StartedConsole(const std::vector<std::string>& args, const std::string& lock_fd_variable = "")
      : exec_(args, "0", io_.path() + "/calls") {
    if (!lock_fd_variable.empty()) exec_.AddEnvironment("KORVEL_LOCK_FD=" + lock_fd_variable);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open((io_.path() + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((io_.path() + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
      if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(120);
      exec_.Run();
    }
    for (const int fd : {in, out, err}) ::close(fd);
    if (pid_ < 0) throw std::runtime_error("fork failed");
  }
  ~StartedConsole() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  StartedConsole(const StartedConsole&) = delete;
  StartedConsole& operator=(const StartedConsole&) = delete;

  std::string Err() const { return ReadFile(io_.path() + "/stderr"); }
  std::string Out() const { return ReadFile(io_.path() + "/stdout"); }
  pid_t pid() const { return pid_; }

  // Waits, at most 5 seconds, until standard error holds `text`; whether it came.
  bool AwaitErr(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Err().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }

  // The exit status, -1 when a signal ended it.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  TempDir io_;
  ConsoleExec exec_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

// The line that names this test process as the holder: its number, its user, its program
// (this test binary) and how many arguments it was started with, never what they are.
std::string WaitingLine(pid_t holder) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string program = command.substr(0, command.find('\0'));
  const auto arguments = std::count(command.begin(), command.end(), '\0') - 1;
  const passwd* user = getpwuid(getuid());
  return "KorvelDisplayData: waiting for process " + std::to_string(holder) + " (" +
         (user != nullptr ? user->pw_name : std::to_string(getuid())) + ": " +
         program.substr(0, 200) + (program.size() > 200 ? "..." : "") +
         (arguments > 0 ? ", " + std::to_string(arguments) +
                              (arguments == 1 ? " argument" : " arguments") + " not shown"
                        : std::string()) +
         "), which holds the lock " + kLock +
         ": another change is being made on this workstation.\n";
}

void PlantEverything() {
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"A", "B"}));
  TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
}

const struct {
  std::vector<std::string> args;
  std::size_t calls;
} kChanges[] = {
    {{"-d", "71", "10"}, 2},
    {{"-S"}, 1},
    {{"-w"}, 1},
};

TEST_F(WorkstationLockTest, AChangeWaitsForTheHolderAndSaysForWhom) {
  for (const auto& change : kChanges) {
    const std::string shown = ArgsShown(change.args);
    TestRoot::Reset();
    PlantEverything();
    LockFile holder;
    holder.Take();
    StartedConsole console(change.args);
    ASSERT_TRUE(console.AwaitErr(WaitingLine(getpid()))) << shown << console.Err();
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(RecordedCalls().empty()) << shown;
    holder.Release();
    EXPECT_EQ(console.Wait(), 0) << shown;
    EXPECT_EQ(console.Err(), WaitingLine(getpid())) << shown;  // said once
    EXPECT_EQ(RecordedCalls().size(), change.calls) << shown;
  }
}

TEST_F(WorkstationLockTest, AnInterruptionWhileWaitingRunsNothing) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (std::size_t i = 0; i < std::size(kChanges); ++i) {
    const std::string shown = ArgsShown(kChanges[i].args);
    TestRoot::Reset();
    PlantEverything();
    LockFile holder;
    holder.Take();
    StartedConsole console(kChanges[i].args);
    ASSERT_TRUE(console.AwaitErr(WaitingLine(getpid()))) << shown;
    kill(console.pid(), signals[i]);
    EXPECT_EQ(console.Wait(), 128 + signals[i]) << shown;
    EXPECT_EQ(console.Err(),
              WaitingLine(getpid()) +
                  "KorvelDisplayData: interrupted while waiting for the lock; nothing was run.\n")
        << shown;
    EXPECT_TRUE(RecordedCalls().empty()) << shown;
  }
}

// The hand-over: the descriptor that holds the lock, named in KORVEL_LOCK_FD, lets the console
// in at once. One that is open on another file, or on the lock file without holding the lock,
// lets nothing past the holder.
TEST_F(WorkstationLockTest, OnlyTheDescriptorThatHoldsTheLockHandsItOver) {
  PlantEverything();
  {
    LockFile task;
    task.Take();
    task.Inheritable();
    StartedConsole console({"-d", "71", "10"}, std::to_string(task.fd()));
    EXPECT_EQ(console.Wait(), 0);
    EXPECT_EQ(console.Err(), "");
    EXPECT_EQ(RecordedCalls().size(), 2u);
  }
  LockFile other_file(TestRoot::Scratch("not-the-lock"));
  LockFile not_holding;
  LockFile holder;
  holder.Take();
  other_file.Inheritable();
  not_holding.Inheritable();
  for (const int named : {other_file.fd(), not_holding.fd()}) {
    TestRoot::Reset();
    PlantEverything();
    StartedConsole console({"-d", "71", "10"}, std::to_string(named));
    EXPECT_TRUE(console.AwaitErr(WaitingLine(getpid()))) << named << console.Err();
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(RecordedCalls().empty()) << named;
  }
}

TEST_F(WorkstationLockTest, WhatOnlyShowsTakesNoLock) {
  PlantEverything();
  TestRoot::WriteImportReport("{\"ImportSucceed\": true}\n");
  LockFile holder;
  holder.Take();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-k"},
                                             {"-c"},
                                             {"-r"},
                                             {"--metrics"},
                                             {"--json"},
                                             {"--check"},
                                             {"-file" + TestRoot::Scratch("x.xml")}}) {
    RunOptions options;
    options.time_limit_seconds = 5;
    const RunResult run = RunConsole(args, options);
    EXPECT_FALSE(run.timed_out) << ArgsShown(args);
    EXPECT_EQ(run.err.find("waiting for"), std::string::npos) << ArgsShown(args);
  }
}

void GiveToNobody(const std::string& path) {
  if (chown(path.c_str(), 65534, 65534) != 0) throw std::runtime_error("cannot chown " + path);
}

// A mistyped -d says what is wrong at once, while another holds the lock: its numbers are read
// before the lock is taken.
TEST_F(WorkstationLockTest, ABadDeletionSaysSoWithoutWaiting) {
  PlantEverything();
  LockFile holder;
  holder.Take();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-d"}, {"-d", "71"}, {"-d", "x", "10"}, {"-d", "71", "1O"}, {"-d", "", "10"}}) {
    RunOptions options;
    options.time_limit_seconds = 5;
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunConsole(args, options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << ArgsShown(args);
    EXPECT_EQ(run.exit_status, 2) << ArgsShown(args);
    EXPECT_EQ(run.err.find("waiting for"), std::string::npos) << ArgsShown(args) << run.err;
    EXPECT_TRUE(RecordedCalls().empty()) << ArgsShown(args);
  }
}

// A lock whose file or folder others than its owner may change, or a link in its place, stops
// the change before anything runs, with exit status 4: whoever could remove or replace the file
// could let a second change run beside the first.
// A group of the machine that is not the lock's (Debian's "users"), and its name.
constexpr gid_t kUsers = 100;
std::string GroupName(gid_t gid) {
  const group* found = getgrgid(gid);
  return found != nullptr ? found->gr_name : std::to_string(gid);
}

TEST_F(WorkstationLockTest, ALockThatOthersMayChangeIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  const std::string folder = std::filesystem::path(kLock).parent_path();
  const std::string elsewhere = TestRoot::Scratch("elsewhere");
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string err;
  } rows[] = {
      {"file of another user", [] { GiveToNobody(kLock); }, "is refused: it is not root's"},
      {"file the group may write", [] { chmod(kLock.c_str(), 0660); },
       "is refused: it may be written by others than root"},
      {"file others may write", [] { chmod(kLock.c_str(), 0646); },
       "is refused: it may be written by others than root"},
      // Members of another group could open it, flock it and keep root waiting.
      {"file another group may open", [] { EXPECT_EQ(chown(kLock.c_str(), 0, kUsers), 0); },
       "is refused: its group " + GroupName(kUsers) + " may open it, not the group korvel alone"},
      {"folder of another user", [&] { GiveToNobody(folder); },
       "is refused: its folder is not root's"},
      {"folder the group may write", [&] { chmod(folder.c_str(), 0775); },
       "is refused: its folder may be written by others than root"},
      {"sticky folder anyone may write", [&] { chmod(folder.c_str(), 01777); },
       "is refused: its folder may be written by others than root"},
      {"link to a root file",
       [&] {
         std::filesystem::remove(kLock);
         WriteFile(elsewhere, "");
         std::filesystem::create_symlink(elsewhere, kLock);
       },
       "could not be opened: Too many levels of symbolic links"},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    PlantEverything();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    chmod(folder.c_str(), 0755);
    WriteFile(kLock, "");
    chmod(kLock.c_str(), 0640);
    row.plant();
    const RunResult run = RunConsole({"-d", "71", "10"});
    EXPECT_EQ(run.exit_status, 4) << row.what;
    EXPECT_EQ(run.err,
              "KorvelDisplayData: the lock " + kLock + " " + row.err + "; nothing was run.\n")
        << row.what;
    EXPECT_TRUE(RecordedCalls().empty()) << row.what;
  }
  std::filesystem::remove_all(folder);
}

// A lock file removed while a console waits for it, and made anew by another that then holds
// it, is no way past that other: the waiting console finds its path names another file, and
// waits for that one.
TEST_F(WorkstationLockTest, ALockFileReplacedWhileWaitingIsTakenAgain) {
  PlantEverything();
  auto first = std::make_unique<LockFile>();
  first->Take();
  StartedConsole console({"-d", "71", "10"});
  ASSERT_TRUE(console.AwaitErr("waiting for")) << console.Err();
  std::filesystem::remove(kLock);
  LockFile second;
  second.Take();
  first.reset();
  std::this_thread::sleep_for(milliseconds(400));
  EXPECT_TRUE(RecordedCalls().empty());
  second.Release();
  EXPECT_EQ(console.Wait(), 0);
  EXPECT_EQ(RecordedCalls().size(), 2u);
}

// A lock file that cannot be opened (a folder in its place) stops the change before anything
// runs, with exit status 4.
TEST_F(WorkstationLockTest, ALockThatCannotBeOpenedRunsNothing) {
  PlantEverything();
  std::filesystem::remove(kLock);
  std::filesystem::create_directories(kLock);
  const RunResult run = RunConsole({"-d", "71", "10"});
  std::filesystem::remove(kLock);
  EXPECT_EQ(run.exit_status, 4);
  EXPECT_EQ(run.err, "KorvelDisplayData: the lock " + kLock +
                         " could not be opened: Invalid argument; nothing was run.\n");
  EXPECT_TRUE(RecordedCalls().empty());
}

}  // namespace
