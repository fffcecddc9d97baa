#ifndef KORVEL_TESTS_CONSOLE_RUN_H
#define KORVEL_TESTS_CONSOLE_RUN_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TestFiles.h"

// Runs the test variant of the console, whose fixed paths all lie in one staged root folder
// (cmake/KorvelProductPaths.cmake); TestRoot names each of its fixed files. The manager console
// there is the recording stand-in, and the console finds the sudo stand-in first on its PATH.

struct RunResult {
  std::string out;         // standard output, byte for byte
  std::string err;         // standard error
  int exit_status = -1;    // -1 when the process did not end normally
  int end_signal = 0;      // the signal that ended the process, 0 when it exited
  bool timed_out = false;  // killed after RunOptions::time_limit_seconds
  long peak_kib = -1;      // peak resident memory, with RunOptions::measure_peak_memory
};

struct RunOptions {
  std::string input;  // standard input
  // How the stand-in manager console ends each call, in call order: exit codes or "signal:N",
  // separated by blanks; the last one holds for the further calls.
  std::string manager_ends = "0";
  std::string working_dir;  // the run's working folder; a fresh one when empty
  std::string output_to;    // a file for standard output instead of capturing it (/dev/full)
  bool output_reader_gone = false;  // standard output a pipe whose reader has already closed
  // Standard output a pipe or a socket whose reader takes the first line (RunResult::out) and
  // then closes its end, as `| head -n 1` does.
  enum class LeavingReader { kNone, kPipe, kSocket };
  LeavingReader reader_leaves_after_first_line = LeavingReader::kNone;
  // Where standard error goes: a file (RunResult::err), the same place as standard output
  // (`2>&1`), a pipe whose reader takes the first line (RunResult::err) and then closes it, or
  // a terminal (RunResult::err: what it showed, its line ends as "\r\n").
  enum class ErrorTo { kFile, kOutput, kLeavingPipe, kTerminal };
  ErrorTo error_to = ErrorTo::kFile;
  bool sigpipe_ignored = false;      // start the console with SIGPIPE ignored (else default)
  int time_limit_seconds = 0;        // kill the console after this long; 0: no limit
  bool measure_peak_memory = false;  // fills RunResult::peak_kib
};

class TestRoot {
 public:
  // Removes every data file, the export folder, the scratch folder and the record of earlier
  // runs, and makes the folders of the data files anew.
  static void Reset();

  // The fixed files of the test variant.
  static std::string CustomerFile();
  static std::string KeyStore();
  static std::string ImportReport();
  static std::string ManagerConsole();
  static std::string ExportFolder();
  // The settings of what --check, --json and --metrics judge when not told: Reset writes them
  // naming no exported key file, mode 0644.
  static std::string SettingsFile();

  // A file of the test's own, in a scratch folder inside the root that Reset empties.
  static std::string Scratch(const std::string& name);

  static void WriteCustomerFile(std::string_view content);
  static void WriteKeyStore(std::string_view content);
  static void WriteImportReport(std::string_view content);
  // Writes the settings file, mode 0644.
  static void WriteSettings(std::string_view content);
  // What Reset writes there: no exported key file, the default bounds.
  static constexpr std::string_view kDefaultSettings =
      "# No exported key file; the default bounds.\n";
};

// The line on standard error of -c, -S and -w when the customer details file cannot be read.
std::string CustomerFileNotRead();

// Runs the console with `args` (after the program name) and waits for it.
RunResult RunConsole(const std::vector<std::string>& args, const RunOptions& options = {});

// The day `days` from today (UTC), as YYYY-MM-DD.
std::string Day(std::int64_t days);

// Runs the console on one calendar day: again when midnight (UTC) passed during the run, as the
// days a test counts from would then be off by one.
RunResult RunOnOneDay(const std::vector<std::string>& args);

// Empties the test root, plants `planted` at `path` (one of its fixed files) and runs the
// console with `args`, killing it after 10 seconds, as a reader that blocks would never end.
RunResult RunWithPlanted(Planted planted, const std::string& path,
                         const std::vector<std::string>& args);

// The argument vectors that reached the stand-in manager console since the last Reset, in the
// order of the runs, each with argv[0] (the path the manager console was started as).
std::vector<std::vector<std::string>> RecordedCalls();
// How SIGPIPE stood when each of those calls started: "default", "ignored" or "caught".
std::vector<std::string> RecordedSigpipeDispositions();
// The processes that the stand-in's "daemon:N" and "job:N" calls left behind since the last Reset,
// each sent SIGKILL.
std::vector<pid_t> EndLeftBehind();
// How many of those calls ran to their own end (the stand-in's "talk:N" calls).
std::size_t RecordedFinishedCalls();
// Which interruptions were blocked when each of those calls started: "blocked:" and the
// numbers, one line per call.
std::vector<std::string> RecordedBlockedInterruptions();

// The environment the console runs in: the stand-ins' settings and the shim on PATH. The calls
// of the stand-in are counted in `call_count_file`, which must be new for each run.
std::vector<std::string> ConsoleEnvironment(const std::string& manager_ends,
                                            const std::string& call_count_file);

std::string VariantBinary();
// The argument vector that starts the console with `args`, under KORVEL_E2E_WRAPPER if set.
std::vector<std::string> ConsoleCommand(const std::vector<std::string>& args);

// One start of the console, its argument vector and environment made ready before a fork so
// that the child only has to call Run.
class ConsoleExec {
 public:
  // `launcher`, when given, is put in front: the program that starts the console.
  ConsoleExec(const std::vector<std::string>& args, const std::string& manager_ends,
              const std::string& call_count_file, const std::vector<std::string>& launcher = {});
  // Adds `entry` ("NAME=value") to the console's environment.
  void AddEnvironment(const std::string& entry);
  // Replaces the process with the console; ends it with status 121 when that fails.
  [[noreturn]] void Run() const;

 private:
  std::vector<std::string> argv_strings_;
  std::vector<std::string> env_strings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Base of the end-to-end tests: every test starts from an empty test root, and leaves the
// settings as it found them, for the other tests of the staged console.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override { TestRoot::Reset(); }
  void TearDown() override { TestRoot::WriteSettings(TestRoot::kDefaultSettings); }
};

// `args` as a failure message shows them: each in brackets, so that empty and blank-holding
// arguments can be told apart.
std::string ArgsShown(const std::vector<std::string>& args);

// The manager console's argument vector for `args`, argv[0] included.
std::vector<std::string> ManagerCall(std::vector<std::string> args);

#endif  // KORVEL_TESTS_CONSOLE_RUN_H
