// deleteKey in-process: a key store in memory and a runner that records instead of running.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "FakeKeyReader.h"
#include "Interruption.h"
#include "KeyDeletion.h"
#include "MemoryOutput.h"
#include "ProductPaths.h"
#include "RecordingRunner.h"
#include "ShellWord.h"
#include "TestFiles.h"

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

std::string DeleteLine(const std::string& application, const std::string& module,
                       const std::string& key) {
  return "sudo " + ShellWord(kManagerConsolePath) + " --delete -a " + application + " -m " +
         module + " -k " + key;
}

Lines DeleteLines(const std::vector<std::string>& keys) {
  Lines lines;
  for (const std::string& key : keys) lines.push_back(DeleteLine("71", "10", key));
  return lines;
}

TEST(DeleteKeyTest, OneCommandPerKeyInStoreOrderAtMostSixteen) {
  std::vector<std::string> keys = NumberedKeys("K", 20);
  keys[3] = keys[2];  // a repeated key gets its own command
  FakeKeyReader reader({{{71, 10}, keys}});
  RecordingRunner runner;
  MemoryOutput out;
  EXPECT_EQ(deleteKey(reader, 71, 10, out.file()), 0);
  EXPECT_EQ(runner.commands(), DeleteLines({keys.begin(), keys.begin() + 16}));
  EXPECT_EQ(out.text(),
            "Only 16 of the module's 20 keys were taken; run -d again for the other 4.\n");
}

// The keys left behind are said after a run that went to its end: "run -d again" only when
// every key taken was deleted, since a key that stays keeps its place among the first 16.
// A run the operator interrupted says where it stopped instead.
TEST(DeleteKeyTest, KeysLeftBehindAreSaidTruthfully) {
  const std::string key_2 = "Error, can not delete key 2 of 16, the manager console ";
  const std::string run_again =
      "Only 16 of the module's 17 keys were taken; run -d again for the other 1.\n";
  std::vector<std::string> sixteen_nul;
  for (int i = 0; i < 16; ++i) sixteen_nul.push_back("N\0"s + std::to_string(i));
  std::vector<std::string> sixteen_nul_then_good = sixteen_nul;
  sixteen_nul_then_good.push_back("GOOD");
  std::string nul_lines;
  for (int i = 1; i <= 16; ++i) {
    nul_lines +=
        "Error, can not delete key " + std::to_string(i) + " of 16, it holds a NUL byte.\n";
  }
  const struct {
    const char* name;
    std::vector<std::string> keys;
    std::vector<int> statuses;
    std::string out;
    short result;
    std::size_t commands;
  } rows[] = {
      {"exactly 16, all deleted", NumberedKeys("K", 16), {}, "", 0, 16},
      {"17, all deleted", NumberedKeys("K", 17), {}, run_again, 0, 16},
      {"18, the second refused",
       NumberedKeys("K", 18),
       {0, ExitedWith(1)},
       key_2 + "ended with exit code 1.\n"
               "Only 16 of the module's 18 keys were taken; the other 2 were not tried.\n",
       3,
       16},
      {"16 holding a NUL byte, then a good one",
       sixteen_nul_then_good,
       {},
       nul_lines + "Only 16 of the module's 17 keys were taken; the other 1 were not tried.\n",
       3,
       0},
      {"16, interrupted at the second",
       NumberedKeys("K", 16),
       {0, ExitedWith(130)},
       key_2 + "ended with exit code 130.\nInterrupted at key 2 of 16; -k shows the keys that are "
               "left.\n",
       130,
       2},
      {"17, interrupted at the second: nothing said of the 17th",
       NumberedKeys("K", 17),
       {0, EndedBySignal(SIGINT)},
       key_2 +
           "was ended by signal 2.\nInterrupted at key 2 of 16; -k shows the keys that are left.\n",
       130,
       2},
  };
  for (const auto& row : rows) {
    FakeKeyReader reader({{{71, 10}, row.keys}});
    RecordingRunner runner(row.statuses);
    MemoryOutput out;
    EXPECT_EQ(deleteKey(reader, 71, 10, out.file()), row.result) << row.name;
    EXPECT_EQ(out.text(), row.out) << row.name;
    EXPECT_EQ(runner.commands().size(), row.commands) << row.name;
  }
}

TEST(DeleteKeyTest, LooksUpTheLowEightBitsAndPassesTheFullNumbers) {
  const struct {
    std::int32_t application;
    std::int32_t module;
    FakeKeyReader::Module looked_up;
    std::string application_text;
    std::string module_text;
  } rows[] = {
      {300, 10, {44, 10}, "300", "10"},
      {-1, 266, {255, 10}, "-1", "266"},
      {-2147483647 - 1, 2147483647, {0, 255}, "-2147483648", "2147483647"},
  };
  for (const auto& row : rows) {
    FakeKeyReader reader({{row.looked_up, {"K"}}});
    RecordingRunner runner;
    MemoryOutput out;
    EXPECT_EQ(deleteKey(reader, row.application, row.module, out.file()), 0) << row.application;
    EXPECT_EQ(runner.commands(), Lines{DeleteLine(row.application_text, row.module_text, "K")});
  }
}

TEST(DeleteKeyTest, NoKeyRunsNothingAndReportsOne) {
  FakeKeyReader reader({{{71, 10}, {}}, {{71, 11}, {"K"}}});
  RecordingRunner runner;
  MemoryOutput out;
  EXPECT_EQ(deleteKey(reader, 71, 10, out.file()), 1);  // module without keys
  EXPECT_EQ(deleteKey(reader, 72, 11, out.file()), 1);  // no such module
  EXPECT_TRUE(runner.commands().empty());
  EXPECT_EQ(out.text(),
            "No key of module 10 of application 71 is stored; -k shows what the store holds.\n"
            "No key of module 11 of application 72 is stored; -k shows what the store holds.\n");
}

// Each failed command gets its line; the others still run, unless the operator interrupted
// one, which ends the deletion there.
TEST(DeleteKeyTest, FailedAndInterruptedCommands) {
  const std::string key_2 = "Error, can not delete key 2 of 3, the manager console ";
  const std::string stopped = "Interrupted at key 2 of 3; -k shows the keys that are left.\n";
  const std::vector<std::string> all = {"A", "B", "C"};
  const std::vector<std::string> up_to_b = {"A", "B"};
  const struct {
    const char* name;
    std::vector<int> statuses;
    std::string out;
    short result;
    std::vector<std::string> keys_run;
  } rows[] = {
      {"every command succeeds", {0, 0, 0}, "", 0, all},
      {"the second exits with 1",
       {0, ExitedWith(1), 0},
       key_2 + "ended with exit code 1.\n",
       3,
       all},
      {"every command fails",
       {ExitedWith(1), ExitedWith(2), ExitedWith(255)},
       "Error, can not delete key 1 of 3, the manager console ended with exit code 1.\n" + key_2 +
           "ended with exit code 2.\n"
           "Error, can not delete key 3 of 3, the manager console ended with exit code 255.\n",
       3,
       all},
      {"no shell could start", {0, -1, 0}, key_2 + "could not be started.\n", 3, all},
      {"ended by SIGTERM",
       {0, EndedBySignal(SIGTERM), 0},
       key_2 + "was ended by signal 15.\n",
       3,
       all},
      {"exit code 129 is no interruption",
       {0, ExitedWith(129), 0},
       key_2 + "ended with exit code 129.\n",
       3,
       all},
      {"ended by SIGINT",
       {0, EndedBySignal(SIGINT), 0},
       key_2 + "was ended by signal 2.\n" + stopped,
       130,
       up_to_b},
      {"ended by SIGQUIT",
       {0, EndedBySignal(SIGQUIT), 0},
       key_2 + "was ended by signal 3.\n" + stopped,
       131,
       up_to_b},
      {"exit code 130, as sudo reports Ctrl-C",
       {0, ExitedWith(130), 0},
       key_2 + "ended with exit code 130.\n" + stopped,
       130,
       up_to_b},
      {"exit code 131",
       {0, ExitedWith(131), 0},
       key_2 + "ended with exit code 131.\n" + stopped,
       131,
       up_to_b},
  };
  for (const auto& row : rows) {
    FakeKeyReader reader({{{71, 10}, all}});
    RecordingRunner runner(row.statuses);
    MemoryOutput out;
    EXPECT_EQ(deleteKey(reader, 71, 10, out.file()), row.result) << row.name;
    EXPECT_EQ(out.text(), row.out) << row.name;
    EXPECT_EQ(runner.commands(), DeleteLines(row.keys_run)) << row.name;
  }
}

// A signal that reached the console stops the deletion before the next key; the command that
// ran is reported as usual. Only a command the signal ended too is "at" the key.
TEST(DeleteKeyTest, AnInterruptionStopsBeforeTheNextKey) {
  const std::string key_2 = "Error, can not delete key 2 of 3, the manager console ";
  const std::string left = "; -k shows the keys that are left.\n";
  const struct {
    const char* name;
    std::size_t during;  // the command the signal came during; 0: before the first
    int signal;
    std::vector<int> statuses;
    std::string out;
    short result;
    std::size_t commands;
  } rows[] = {
      {"before the first", 0, SIGTERM, {}, "Interrupted after key 0 of 3" + left, 143, 0},
      {"during the first, which succeeds",
       1,
       SIGHUP,
       {},
       "Interrupted after key 1 of 3" + left,
       129,
       1},
      {"during the last, which succeeds",
       3,
       SIGINT,
       {},
       "Interrupted after key 3 of 3" + left,
       130,
       3},
      {"during the second, which it ended",
       2,
       SIGTERM,
       {0, EndedBySignal(SIGTERM)},
       key_2 + "was ended by signal 15.\nInterrupted at key 2 of 3" + left,
       143,
       2},
      {"during the second, which the shell reports as 128 + N",
       2,
       SIGHUP,
       {0, ExitedWith(129)},
       key_2 + "ended with exit code 129.\nInterrupted at key 2 of 3" + left,
       129,
       2},
      {"during the second, which failed on its own",
       2,
       SIGQUIT,
       {0, ExitedWith(1)},
       key_2 + "ended with exit code 1.\nInterrupted after key 2 of 3" + left,
       131,
       2},
  };
  for (const auto& row : rows) {
    FakeKeyReader reader({{{71, 10}, {"A", "B", "C"}}});
    RecordingRunner runner(row.statuses);
    if (row.during == 0) {
      NoteInterruption(row.signal);  // the runner has just forgotten earlier ones
    } else {
      runner.InterruptDuring(row.during, row.signal);
    }
    MemoryOutput out;
    EXPECT_EQ(deleteKey(reader, 71, 10, out.file()), row.result) << row.name;
    EXPECT_EQ(out.text(), row.out) << row.name;
    EXPECT_EQ(runner.commands().size(), row.commands) << row.name;
  }
}

// A signal is looked for only while the four are held back, and they stay held back until the
// command has been handed to the runner: one that comes after a check waits for the next check,
// it cannot let a command start. A signal already waiting, held back, stops the first command.
TEST(DeleteKeyTest, NoSignalComesBetweenTheCheckAndTheCommand) {
  {
    FakeKeyReader reader({{{71, 10}, {"A", "B", "C"}}});
    RecordingRunner runner;
    MemoryOutput out;
    EXPECT_EQ(deleteKey(reader, 71, 10, out.file()), 0);
    EXPECT_EQ(runner.interruptions_held_back(), (std::vector<bool>{true, true, true}));
  }
  struct sigaction previous {};
  sigaction(SIGTERM, nullptr, &previous);
  CatchInterruptions();
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &term, &mask);
  raise(SIGTERM);  // waiting, as one that came right after a check would be
  FakeKeyReader reader({{{71, 10}, {"A", "B", "C"}}});
  RecordingRunner runner;
  MemoryOutput out;
  EXPECT_EQ(deleteKey(reader, 71, 10, out.file()), 128 + SIGTERM);
  EXPECT_TRUE(runner.commands().empty());
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGTERM, &previous, nullptr);
  ForgetInterruptions();
}

// A key holding a NUL byte cannot be passed on: it is said and skipped, and the keys around it
// are still deleted.
TEST(DeleteKeyTest, KeyHoldingNulIsSkipped) {
  FakeKeyReader reader({{{71, 10}, {"A", "B\0C"s, "D"}}});
  RecordingRunner runner;
  MemoryOutput out;
  EXPECT_EQ(deleteKey(reader, 71, 10, out.file()), 3);
  EXPECT_EQ(out.text(), "Error, can not delete key 2 of 3, it holds a NUL byte.\n");
  EXPECT_EQ(runner.commands(), DeleteLines({"A", "D"}));
}

}  // namespace
