// Standard output a pipe whose reader has gone. What only prints ends as any filter does
// (`KorvelDisplayData -k | head -6`): at once, by SIGPIPE, nothing said. What runs the manager
// console (`KorvelDisplayData -d 71 10 | head -c 0`) never stops a command halfway: every write
// fails like any other lost output, each command writes to /dev/null instead of the dead pipe,
// the console goes on and says so at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using ClosedOutputPipeTest = ConsoleTest;

const std::string kBrokenPipe = "KorvelDisplayData: standard output: Broken pipe\n";

RunResult RunOnClosedPipe(const std::vector<std::string>& args, bool sigpipe_ignored = false) {
  RunOptions options;
  options.output_reader_gone = true;
  options.sigpipe_ignored = sigpipe_ignored;
  return RunConsole(args, options);
}

std::vector<std::vector<std::string>> DeleteCalls(const std::vector<std::string>& keys) {
  std::vector<std::vector<std::string>> calls;
  for (const std::string& key : keys) {
    calls.push_back(ManagerCall({"--delete", "-a", "71", "-m", "10", "-k", key}));
  }
  return calls;
}

// The actions that only print, each with something to print.
const std::vector<std::vector<std::string>> kPrintingRuns = {
    {"-k"},     {"-file" + std::string(KORVEL_EXAMPLES) + "/exported-keys.xml"},
    {"-c"},     {"-r"},
    {"--help"}, {"--version"},
};

void PlantEveryFile() {
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"K"}));
  TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
  TestRoot::WriteImportReport("{\"ImportSucceed\": true}\n");
}

// The actions that run the manager console, with what the console writes on standard output
// before the command, the stand-in's first argument and how many calls each makes (3 keys).
struct TalkingAction {
  std::vector<std::string> args;
  std::string before;
  std::string what;
  std::size_t calls;
};
const TalkingAction kTalkingActions[] = {
    {{"-d", "71", "10"}, "", "--delete", 3},
    {{"-w"}, "", "--export", 1},
    {{"-S"},
     "Company name (Acme):First name (John):Last name (Doe):Email (j@acme.example):Phone (123):",
     "--setUserInfo",
     1},
};

// Plants a store of 3 keys and the customer details, and runs `action` with `options`, its
// stand-in ending as `manager_ends`.
RunResult RunTalkingAction(const TalkingAction& action, RunOptions options,
                           const std::string& manager_ends) {
  TestRoot::Reset();
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"A", "B", "C"}));
  TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
  options.manager_ends = manager_ends;
  options.time_limit_seconds = 20;
  return RunConsole(action.args, options);
}

TEST_F(ClosedOutputPipeTest, WhatOnlyPrintsEndsQuietlyBySigpipe) {
  PlantEveryFile();
  for (const std::vector<std::string>& args : kPrintingRuns) {
    const RunResult run = RunOnClosedPipe(args);
    EXPECT_EQ(run.end_signal, SIGPIPE) << ArgsShown(args);
    EXPECT_EQ(run.err, "") << ArgsShown(args);
  }
}

// Every key still gets its command. Before each, the console finds that the reader has gone and
// gives the command /dev/null for its output, so the stand-in, which writes there, is not
// stopped by SIGPIPE halfway: every key is deleted, and the lost output ends the run with 1.
TEST_F(ClosedOutputPipeTest, DeletionRunsEveryCommandAndSaysSo) {
  const std::vector<std::string> keys = {"A", "B", "C"};
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", keys));
  const RunResult run = RunOnClosedPipe({"-d", "71", "10"});
  EXPECT_EQ(run.err, kBrokenPipe);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(RecordedCalls(), DeleteCalls(keys));
  EXPECT_EQ(RecordedSigpipeDispositions(),
            (std::vector<std::string>{"default", "default", "default"}));
}

// -S and -w keep going too: their lines are lost, the command still runs to its end, the run
// says so and ends with 1.
TEST_F(ClosedOutputPipeTest, DetailActionsRunTheirCommandAndSaySo) {
  const struct {
    const char* action;
    bool details_stored;
    int exit_status;
    std::size_t calls;
  } rows[] = {
      {"-w", false, 252, 0},  // no customer details: result -4, nothing run
      {"-w", true, 1, 1},
      {"-S", true, 1, 1},  // every prompt answered by the end of input: the stored details
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    if (row.details_stored) TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
    const RunResult run = RunOnClosedPipe({row.action});
    EXPECT_EQ(run.err, (row.details_stored ? "" : CustomerFileNotRead()) + kBrokenPipe)
        << row.action;
    EXPECT_EQ(run.exit_status, row.exit_status) << row.action;
    EXPECT_EQ(RecordedCalls().size(), row.calls) << row.action;
  }
}

// A reader that leaves while a command runs, between two of its writes (`-S | head -n 1`), on
// a pipe or a socket: the command writes into the console's own pipe, so it runs to its own end
// and is not ended by SIGPIPE; later commands run too; the loss is said and the run ends with 1.
TEST_F(ClosedOutputPipeTest, AReaderThatLeavesMidCommandStopsNoCommand) {
  using Reader = RunOptions::LeavingReader;
  for (const Reader reader : {Reader::kPipe, Reader::kSocket}) {
    for (const TalkingAction& action : kTalkingActions) {
      const std::string shown =
          ArgsShown(action.args) + (reader == Reader::kPipe ? "pipe" : "socket");
      RunOptions options;
      options.reader_leaves_after_first_line = reader;
      const RunResult run = RunTalkingAction(action, options, "talk:0");
      EXPECT_EQ(run.out, action.before + "[manager console " + action.what + "]\n") << shown;
      EXPECT_EQ(RecordedCalls().size(), action.calls) << shown;
      EXPECT_EQ(RecordedFinishedCalls(), action.calls) << shown;
      EXPECT_EQ(run.err, kBrokenPipe) << shown;
      EXPECT_EQ(run.exit_status, 1) << shown;
    }
  }
}

// -d without two whole numbers runs nothing, yet its usage line is lost output like any other:
// the closed pipe is said and the status stays 2.
TEST_F(ClosedOutputPipeTest, DeletionWithoutNumbersSaysTheLostLine) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-d"}, {"-d", "71"}, {"-d", "x", "10"}}) {
    const RunResult run = RunOnClosedPipe(args);
    EXPECT_EQ(run.err, kBrokenPipe) << ArgsShown(args);
    EXPECT_EQ(run.exit_status, 2) << ArgsShown(args);
  }
  EXPECT_TRUE(RecordedCalls().empty());
}

// Started with SIGPIPE ignored, the console keeps it so: every action reports the lost output
// as any other write error, and the manager console runs inherit the ignored SIGPIPE. A deletion
// that prints nothing itself still says that the output's reader had gone.
TEST_F(ClosedOutputPipeTest, AnIgnoredSigpipeStaysIgnored) {
  PlantEveryFile();
  for (const std::vector<std::string>& args : kPrintingRuns) {
    const RunResult run = RunOnClosedPipe(args, true);
    EXPECT_EQ(run.err, kBrokenPipe) << ArgsShown(args);
    EXPECT_EQ(run.exit_status, 1) << ArgsShown(args);
  }
  TestRoot::Reset();
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"A", "B"}));
  const RunResult run = RunOnClosedPipe({"-d", "71", "10"}, true);
  EXPECT_EQ(run.err, kBrokenPipe);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(RecordedCalls(), DeleteCalls({"A", "B"}));
  EXPECT_EQ(RecordedSigpipeDispositions(), (std::vector<std::string>{"ignored", "ignored"}));
}

// Standard error is relayed as standard output is. A manager console that writes on both
// while it works ("both:0"), and a reader that takes the first line and leaves: of both
// outputs at once (`2>&1 | head -n 1`), or of standard error alone (`2>&1 >out | head -n 1`).
// Every command runs to its end; the loss is said (to no one) and the run ends with 1.
TEST_F(ClosedOutputPipeTest, AReaderOfStandardErrorThatLeavesStopsNoCommand) {
  using ErrorTo = RunOptions::ErrorTo;
  for (const ErrorTo error_to : {ErrorTo::kOutput, ErrorTo::kLeavingPipe}) {
    for (const TalkingAction& action : kTalkingActions) {
      const std::string shown =
          ArgsShown(action.args) + (error_to == ErrorTo::kOutput ? "2>&1" : "stderr alone");
      RunOptions options;
      options.error_to = error_to;
      if (error_to == ErrorTo::kOutput) {
        options.reader_leaves_after_first_line = RunOptions::LeavingReader::kPipe;
      }
      const RunResult run = RunTalkingAction(action, options, "both:0");
      const std::string started = "[manager console " + action.what + "]\n";
      const std::string done = "[manager console " + action.what + " done]\n";
      if (error_to == ErrorTo::kOutput) {
        EXPECT_EQ(run.out, action.before + started) << shown;
      } else {
        // Standard output, a file, has everything; standard error's reader had the first line.
        std::string all;
        for (std::size_t i = 0; i < action.calls; ++i) all += started + done;
        EXPECT_EQ(run.out, action.before + all) << shown;
        EXPECT_EQ(run.err, "[manager console " + action.what + " says]\n") << shown;
      }
      EXPECT_EQ(RecordedCalls().size(), action.calls) << shown;
      EXPECT_EQ(RecordedFinishedCalls(), action.calls) << shown;
      EXPECT_EQ(run.exit_status, 1) << shown;
    }
  }
}

// Standard error a terminal and standard output a pipe whose reader leaves: the command writes
// on the terminal itself, its standard output is relayed; every command runs to its end, and
// the terminal shows what the command said there and the lost output.
TEST_F(ClosedOutputPipeTest, StandardErrorOnATerminalWhileStandardOutputsReaderLeaves) {
  RunOptions options;
  options.error_to = RunOptions::ErrorTo::kTerminal;
  options.reader_leaves_after_first_line = RunOptions::LeavingReader::kPipe;
  const RunResult run = RunTalkingAction(kTalkingActions[0], options, "both:0");
  std::string shown;
  for (int i = 0; i < 3; ++i) {
    shown += "[manager console --delete says]\r\n[manager console --delete says: done]\r\n";
  }
  EXPECT_EQ(run.out, "[manager console --delete]\n");
  EXPECT_EQ(run.err, shown + "KorvelDisplayData: standard output: Broken pipe\r\n");
  EXPECT_EQ(RecordedFinishedCalls(), 3u);
  EXPECT_EQ(run.exit_status, 1);
}

// Through the relay, the start of a line that the manager console leaves without its end while
// it works (a prompt, "deleting key ") arrives within about 50 ms, not when the line ends.
TEST_F(ClosedOutputPipeTest, TheStartOfALineArrivesWhileTheCommandWaits) {
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"A"}));
  TempDir io;
  const ConsoleExec exec({"-d", "71", "10"}, "prompt:0", io.path() + "/calls");
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(null, 2) < 0) _exit(120);
    exec.Run();
  }
  ::close(out[1]);
  std::string arrived;
  const auto start = std::chrono::steady_clock::now();
  long first_line_at = -1;
  long line_start_at = -1;
  for (char buffer[256];;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    arrived.append(buffer, static_cast<std::size_t>(got));
    const long now = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count());
    if (first_line_at < 0 && arrived.find("--delete]\n") != std::string::npos) first_line_at = now;
    if (line_start_at < 0 && arrived.find("deleting key ") != std::string::npos)
      line_start_at = now;
  }
  ::close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(arrived, "[manager console --delete]\ndeleting key done\n");
  ASSERT_GE(first_line_at, 0);
  ASSERT_GE(line_start_at, 0);
  // The line ends a second after it started: its start came well before.
  EXPECT_LT(line_start_at - first_line_at, 500) << arrived;
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

}  // namespace
