// -d: the key store read afresh and one --delete command per key reaching the manager console.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TestFiles.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;
using KeyDeletionTest = ConsoleTest;

Calls DeleteCalls(const std::string& application, const std::string& module,
                  const std::vector<std::string>& keys) {
  Calls calls;
  for (const std::string& key : keys) {
    calls.push_back(ManagerCall({"--delete", "-a", application, "-m", module, "-k", key}));
  }
  return calls;
}

std::string StandInLines(std::size_t count) {
  std::string lines;
  for (std::size_t i = 0; i < count; ++i) lines += "[manager console --delete]\n";
  return lines;
}

// Runs `-d 71 10` on a store whose module 10 of application 71 holds `keys`, the stand-in
// ending as `manager_ends` says, and checks the output, the exit status and that the first
// `calls` keys, and only those, got their command.
void ExpectDeletion(const std::vector<std::string>& keys, const std::string& manager_ends,
                    const std::string& out, int exit_status, std::size_t calls) {
  TestRoot::Reset();
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", keys));
  RunOptions options;
  options.manager_ends = manager_ends;
  const RunResult run = RunConsole({"-d", "71", "10"}, options);
  EXPECT_EQ(run.out, out) << manager_ends;
  EXPECT_EQ(run.exit_status, exit_status) << manager_ends;
  EXPECT_EQ(RecordedCalls(), DeleteCalls("71", "10", {keys.begin(), keys.begin() + calls}))
      << manager_ends;
}

TEST_F(KeyDeletionTest, OneCommandPerKeyInStoreOrder) {
  const std::vector<std::string> keys = {"7F3A-22C1", "0C19-E7A2", "91D0-3B7C"};
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", keys));
  const RunResult run = RunConsole({"-d", "71", "10"});
  EXPECT_EQ(run.out, StandInLines(3));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(RecordedCalls(), DeleteCalls("71", "10", keys));
}

TEST_F(KeyDeletionTest, AtMostSixteenKeysPerRunAndRepeatsKept) {
  std::vector<std::string> keys = NumberedKeys("KEY-", 20);
  keys[1] = keys[0];
  TestRoot::WriteKeyStore(KeyStoreWithModule("1", "2", keys));
  const RunResult run = RunConsole({"-d", "1", "2"});
  EXPECT_EQ(run.out, StandInLines(16) +
                         "Only 16 of the module's 20 keys were taken; run -d again for the other "
                         "4.\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(RecordedCalls(), DeleteCalls("1", "2", {keys.begin(), keys.begin() + 16}));
}

// The keys left behind are said only after a run that went to its end, and "run -d again"
// only when every key taken was deleted; an interrupted run says where it stopped.
TEST_F(KeyDeletionTest, WhatADeletionLeavesIsSaidTruthfully) {
  const struct {
    const char* manager_ends;
    int stored;
    std::string out;
    int exit_status;
    std::size_t calls;
  } rows[] = {
      {"0 signal:2 0", 17,
       StandInLines(2) +
           "Error, can not delete key 2 of 16, the manager console ended with exit code 130.\n"
           "Interrupted at key 2 of 16; -k shows the keys that are left.\n",
       130, 2},
      {"0 1 0", 18,
       StandInLines(2) +
           "Error, can not delete key 2 of 16, the manager console ended with exit code 1.\n" +
           StandInLines(14) +
           "Only 16 of the module's 18 keys were taken; the other 2 were not tried.\n",
       3, 16},
  };
  for (const auto& row : rows) {
    ExpectDeletion(NumberedKeys("KEY-", row.stored), row.manager_ends, row.out, row.exit_status,
                   row.calls);
  }
}

TEST_F(KeyDeletionTest, LooksUpTheLowEightBitsAndPassesTheFullNumbers) {
  const struct {
    std::string application_arg;
    std::string stored_application;
    std::string module_arg;
    std::string stored_module;
  } rows[] = {
      {"300", "44", "10", "10"},
      {"-1", "255", "266", "10"},
      {"-2147483648", "0", "2147483647", "255"},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    TestRoot::WriteKeyStore(KeyStoreWithModule(row.stored_application, row.stored_module, {"K"}));
    const RunResult run = RunConsole({"-d", row.application_arg, row.module_arg});
    EXPECT_EQ(run.exit_status, 0) << row.application_arg;
    EXPECT_EQ(RecordedCalls(), DeleteCalls(row.application_arg, row.module_arg, {"K"}))
        << row.application_arg;
  }
}

// A deletion that finds nothing says why: the store holds no key for the numbers, or no store
// could be read at all. Nothing runs, and the status is 1.
TEST_F(KeyDeletionTest, NoKeyRunsNothingAndSaysWhy) {
  const std::string store = KeyStoreWithModule("71", "10", {"K"});
  const std::string no_keys = KeyStoreWithModule("71", "10", {});
  std::string deep = "<TARN_KORVEL_DATA_KEYS><keys>";
  for (int i = 0; i < 100000; ++i) deep += "<application>";
  const std::string not_read = "No key store could be read at " + TestRoot::KeyStore() + ".\n";
  auto no_key = [](const std::string& module, const std::string& application) {
    return "No key of module " + module + " of application " + application +
           " is stored; -k shows what the store holds.\n";
  };
  const struct {
    const char* name;
    std::string store;  // empty: no key store file
    std::vector<std::string> args;
    std::string out;
    std::string err = "";
  } rows[] = {
      {"unknown application", store, {"-d", "72", "10"}, no_key("10", "72")},
      {"unknown module", store, {"-d", "71", "11"}, no_key("11", "71")},
      {"module without keys", no_keys, {"-d", "71", "10"}, no_key("10", "71")},
      {"numbers as the commands carry them",
       store,
       {"-d", "4294967368", "-246"},
       no_key("-246", "72"),
       "KorvelDisplayData: module -246 is looked up as 10, its low eight bits.\n"},
      // Each end of 0 to 255, inside (nothing said) and outside.
      {"0 and 255 are looked up as they are", store, {"-d", "0", "255"}, no_key("255", "0")},
      {"256 and -1 are not",
       store,
       {"-d", "256", "-1"},
       no_key("-1", "256"),
       "KorvelDisplayData: application 256 is looked up as 0, its low eight bits.\n"
       "KorvelDisplayData: module -1 is looked up as 255, its low eight bits.\n"},
      {"no key store", "", {"-d", "71", "10"}, not_read},
      {"broken key store", store.substr(0, store.size() / 2), {"-d", "71", "10"}, not_read},
      {"key store nested 100 000 deep", deep, {"-d", "71", "10"}, not_read},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    if (!row.store.empty()) TestRoot::WriteKeyStore(row.store);
    const RunResult run = RunConsole(row.args);
    EXPECT_EQ(run.out, row.out) << row.name;
    EXPECT_EQ(run.exit_status, 1) << row.name;
    EXPECT_EQ(run.err, row.err) << row.name;
    EXPECT_TRUE(RecordedCalls().empty()) << row.name;
  }
}

// Anything but a regular file at the key store path cannot be read, and never hangs or crashes
// the console: a directory (on tmpfs too, where reading one used to crash the loader), a named
// pipe without a writer, an endless device.
TEST_F(KeyDeletionTest, KeyStoreThatIsNoRegularFileIsNotRead) {
  for (const Planted planted : kEveryPlanted) {
    const RunResult run = RunWithPlanted(planted, TestRoot::KeyStore(), {"-d", "71", "10"});
    EXPECT_FALSE(run.timed_out) << NameOf(planted);
    EXPECT_EQ(run.out, "No key store could be read at " + TestRoot::KeyStore() + ".\n")
        << NameOf(planted);
    EXPECT_EQ(run.exit_status, 1) << NameOf(planted);
  }
  EXPECT_TRUE(RecordedCalls().empty());
}

const std::string kStandInLine = "[manager console --delete]\n";

std::string FailureLine(int position, const std::string& why) {
  return "Error, can not delete key " + std::to_string(position) + " of 3, " + why + ".\n";
}

// A failed command is said, key by key, and the other keys still get theirs; a command the
// operator interrupted (Ctrl-C or Ctrl-\) ends the deletion there. The shell between the
// console and the stand-in reports a child ended by SIGINT or SIGQUIT as exit code 130 or 131,
// as sudo does.
TEST_F(KeyDeletionTest, FailedAndInterruptedCommandsAreReported) {
  const std::vector<std::string> keys = {"A", "B", "C"};
  const std::string code_1 = "the manager console ended with exit code 1";
  auto interrupted = [](const std::string& code) {
    return kStandInLine + kStandInLine +
           FailureLine(2, "the manager console ended with exit code " + code) +
           "Interrupted at key 2 of 3; -k shows the keys that are left.\n";
  };
  const struct {
    std::string manager_ends;
    std::string out;
    int exit_status;
    std::size_t calls;
  } rows[] = {
      {"0 1 0", kStandInLine + kStandInLine + FailureLine(2, code_1) + kStandInLine, 3, 3},
      {"1",
       kStandInLine + FailureLine(1, code_1) + kStandInLine + FailureLine(2, code_1) +
           kStandInLine + FailureLine(3, code_1),
       3, 3},
      {"0 signal:2 0", interrupted("130"), 130, 2},
      {"0 signal:3 0", interrupted("131"), 131, 2},
      {"0 130 0", interrupted("130"), 130, 2},
      {"0 131 0", interrupted("131"), 131, 2},
  };
  for (const auto& row : rows) {
    ExpectDeletion(keys, row.manager_ends, row.out, row.exit_status, row.calls);
  }
}

// A key that holds a NUL byte cannot be passed on; the keys around it are still deleted.
TEST_F(KeyDeletionTest, KeyHoldingNulIsSkippedAndReported) {
  TestRoot::WriteKeyStore(KeyStoreText(
      ApplicationXml("1", ModuleXml("2", SoftkeysXml({"FIRST"}) + "<softkey>A&#0;B</softkey>" +
                                             SoftkeysXml({"LAST"})))));
  const RunResult run = RunConsole({"-d", "1", "2"});
  EXPECT_EQ(run.out, kStandInLine + FailureLine(2, "it holds a NUL byte") + kStandInLine);
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(RecordedCalls(), DeleteCalls("1", "2", {"FIRST", "LAST"}));
}

}  // namespace
