#include "ConsoleRun.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

// Every record file and the scratch folder live under this root, and Reset removes them all
// between runs.
const std::string kRoot = KORVEL_STAGED_ROOT;

std::string RecordPath() { return kRoot + "/record"; }
std::string SigpipeRecordPath() { return kRoot + "/record-sigpipe"; }
std::string FinishedRecordPath() { return kRoot + "/record-finished"; }
std::string LeftRecordPath() { return kRoot + "/record-left"; }
std::string MaskRecordPath() { return kRoot + "/record-mask"; }
std::string ScratchFolder() { return kRoot + "/scratch"; }

// The 0600 mode matters only when `flags` include O_CREAT.
int OpenOrThrow(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return fd;
}

// The pointers point into the buffers of `strings`, so they hold only while `strings` is left
// unchanged; the trailing null ends the list as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The launcher goes first, so {"peak", "/x/peak"} joined with {"console", "-d"} runs the peak
// tool, which then runs the console.
std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The writing end of a pipe whose reading end is closed already.
int PipeWithoutReader() {
  // With no reader, a write by the console fails with EPIPE or ends it by SIGPIPE, depending on
  // how SIGPIPE stands in the console.
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
  ::close(ends[0]);
  return ends[1];
}

// A pipe or a connected socket pair: [0] to read, [1] to write.
void OutputChannel(RunOptions::LeavingReader kind, int ends[2]) {
  // Both ends are close-on-exec, so the console keeps only the copy that dup2 gives it as
  // descriptor 1 or 2. Once this process closes its reading end, no reader is left anywhere.
  const int made = kind == RunOptions::LeavingReader::kSocket
                       ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends)
                       : pipe2(ends, O_CLOEXEC);
  if (made != 0) throw std::runtime_error("no pipe or socket pair");
}

// Reads from `fd` up to and including the first line end (or its end), then closes it.
std::string TakeFirstLineAndLeave(int fd) {
  std::string line;
  char c = 0;
  // Reading one byte at a time takes nothing past the first line end, and the close that follows
  // is what makes the reader leave.
  while (::read(fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  ::close(fd);
  return line;
}

// Waits for `pid`, killing it once `time_limit_seconds` (when not 0) have passed.
int WaitWithin(pid_t pid, int time_limit_seconds, bool& timed_out) {
  // With a limit of 0, waitpid blocks, so the deadline is never checked.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit_seconds);
  int status = 0;
  for (;;) {
    // Under WNOHANG, 0 means the child is still running; after a kill, the loop keeps polling
    // until the child is reaped.
    const pid_t ended = waitpid(pid, &status, time_limit_seconds == 0 ? 0 : WNOHANG);
    if (ended == pid) return status;
    if (ended < 0) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline) {
      timed_out = true;
      kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// Removing first and then recreating replaces whatever a test left in these places, such as a
// folder where a file belongs. The settings are written last.
void TestRoot::Reset() {
  for (const std::string& path :
       {CustomerFile(), KeyStore(), ImportReport(), ExportFolder(), ScratchFolder(), RecordPath(),
        SigpipeRecordPath(), FinishedRecordPath(), MaskRecordPath(), LeftRecordPath()}) {
    fs::remove_all(path);
  }
  for (const std::string& file : {CustomerFile(), KeyStore(), ImportReport()}) {
    fs::create_directories(fs::path(file).parent_path());
  }
  fs::create_directories(ScratchFolder());
  WriteSettings(kDefaultSettings);
}

std::string TestRoot::CustomerFile() { return KORVEL_STAGED_CUSTOMER_FILE; }
std::string TestRoot::KeyStore() { return KORVEL_STAGED_KEY_STORE; }
std::string TestRoot::ImportReport() { return KORVEL_STAGED_IMPORT_REPORT; }
std::string TestRoot::ManagerConsole() { return KORVEL_STAGED_MANAGER_CONSOLE; }
std::string TestRoot::ExportFolder() { return KORVEL_STAGED_EXPORT_FOLDER; }
std::string TestRoot::SettingsFile() { return KORVEL_STAGED_SETTINGS_FILE; }
std::string TestRoot::Scratch(const std::string& name) { return ScratchFolder() + "/" + name; }

void TestRoot::WriteCustomerFile(std::string_view content) { WriteFile(CustomerFile(), content); }
void TestRoot::WriteKeyStore(std::string_view content) { WriteFile(KeyStore(), content); }
void TestRoot::WriteImportReport(std::string_view content) { WriteFile(ImportReport(), content); }
void TestRoot::WriteSettings(std::string_view content) {
  // Whatever a test left there (a named pipe, a folder) goes first: nothing is written through it.
  fs::remove_all(SettingsFile());
  WriteFile(SettingsFile(), content);
  fs::permissions(SettingsFile(), fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::others_read);
}

// The staged console binary that every run execs, possibly behind a wrapper or launcher.
std::string VariantBinary() { return KORVEL_STAGED_CONSOLE; }

// The wrapper is split on blanks without quoting, so "valgrind -q" gives {"valgrind", "-q",
// console, args...}.
std::vector<std::string> ConsoleCommand(const std::vector<std::string>& args) {
  std::vector<std::string> command;
  // KORVEL_E2E_WRAPPER runs the console under a tool, e.g. "valgrind -q --error-exitcode=99".
  if (const char* wrapper = std::getenv("KORVEL_E2E_WRAPPER")) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) command.push_back(word);
  }
  command.push_back(VariantBinary());
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// The console gets only this environment and nothing inherited. LC_ALL=C keeps system error texts
// such as "Invalid argument" in the form the tests compare against.
std::vector<std::string> ConsoleEnvironment(const std::string& manager_ends,
                                            const std::string& call_count_file) {
  return {
      std::string("PATH=") + KORVEL_SHIM_DIR + ":/usr/bin:/bin",
      "KORVEL_STANDIN_RECORD=" + RecordPath(),
      "KORVEL_STANDIN_SIGPIPE_RECORD=" + SigpipeRecordPath(),
      "KORVEL_STANDIN_FINISHED=" + FinishedRecordPath(),
      "KORVEL_STANDIN_LEFT=" + LeftRecordPath(),
      "KORVEL_STANDIN_MASK_RECORD=" + MaskRecordPath(),
      "KORVEL_STANDIN_ENDS=" + manager_ends,
      "KORVEL_STANDIN_COUNT=" + call_count_file,
      "LC_ALL=C",
      "TERM=dumb",
  };
}

ConsoleExec::ConsoleExec(const std::vector<std::string>& args, const std::string& manager_ends,
                         const std::string& call_count_file,
                         const std::vector<std::string>& launcher)
    : argv_strings_(Joined(launcher, ConsoleCommand(args))),
      env_strings_(ConsoleEnvironment(manager_ends, call_count_file)),
      argv_(Pointers(argv_strings_)),
      envp_(Pointers(env_strings_)) {}

// push_back may move the strings' storage, so the pointer list is rebuilt rather than extended.
void ConsoleExec::AddEnvironment(const std::string& entry) {
  env_strings_.push_back(entry);
  envp_ = Pointers(env_strings_);
}

// Exit code 121 marks a failed exec, apart from 120, which marks a failed setup of the child's
// descriptors, folder or SIGPIPE.
void ConsoleExec::Run() const {
  execvpe(argv_[0], argv_.data(), envp_.data());
  _exit(121);
}

std::string CustomerFileNotRead() {
  return "KorvelDisplayData: no customer details file could be read at " +
         TestRoot::CustomerFile() + ".\n";
}

RunResult RunConsole(const std::vector<std::string>& args, const RunOptions& options) {
  TempDir io;
  const std::string in_path = io.Write("stdin", options.input);
  const std::string out_path =
      options.output_to.empty() ? io.path() + "/stdout" : options.output_to;
  const std::string err_path = io.path() + "/stderr";
  const std::string cwd = options.working_dir.empty() ? io.path() : options.working_dir;

  const std::string peak_path = io.path() + "/peak";
  std::vector<std::string> launcher;
  if (options.measure_peak_memory) launcher = {KORVEL_PEAK_MEMORY, peak_path};
  const ConsoleExec exec(args, options.manager_ends, io.path() + "/calls", launcher);

  const int in_fd = OpenOrThrow(in_path, O_RDONLY);
  // A leaving reader sends standard output into a channel read here, not into a file.
  const bool reader_leaves =
      options.reader_leaves_after_first_line != RunOptions::LeavingReader::kNone;
  int channel[2] = {-1, -1};
  if (reader_leaves) OutputChannel(options.reader_leaves_after_first_line, channel);
  // A leaving reader takes precedence over output_reader_gone, and a file is used only when
  // neither applies.
  const int out_fd = reader_leaves ? channel[1]
                     : options.output_reader_gone
                         ? PipeWithoutReader()
                         : OpenOrThrow(out_path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY);
  using ErrorTo = RunOptions::ErrorTo;
  int err_channel[2] = {-1, -1};
  if (options.error_to == ErrorTo::kLeavingPipe) {
    OutputChannel(RunOptions::LeavingReader::kPipe, err_channel);
  } else if (options.error_to == ErrorTo::kTerminal &&
             openpty(&err_channel[0], &err_channel[1], nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  // For kOutput the descriptor is duplicated, so the parent can close out_fd and err_fd separately
  // without closing the same one twice.
  const int err_fd = options.error_to == ErrorTo::kOutput ? dup(out_fd)
                     : err_channel[1] >= 0                ? err_channel[1]
                                           : OpenOrThrow(err_path, O_WRONLY | O_CREAT | O_TRUNC);
  const pid_t pid = fork();
  if (pid == 0) {
    // SIGPIPE as a shell leaves it for the programs of a pipeline, whatever the test runner did,
    // or ignored, as a parent that ignores it passes it on.
    if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
        chdir(cwd.c_str()) != 0 ||
        signal(SIGPIPE, options.sigpipe_ignored ? SIG_IGN : SIG_DFL) == SIG_ERR) {
      _exit(120);
    }
    exec.Run();
  }
  ::close(in_fd);
  ::close(out_fd);
  ::close(err_fd);
  // The descriptors are closed before this throw, so a failed fork leaks none of them.
  if (pid < 0) throw std::runtime_error("fork failed");

  RunResult result;
  // The first line is taken before waiting, so the reader has already left while the console may
  // still be writing.
  if (reader_leaves) result.out = TakeFirstLineAndLeave(channel[0]);
  if (options.error_to == ErrorTo::kLeavingPipe) result.err = TakeFirstLineAndLeave(err_channel[0]);
  // The terminal is read while the console runs, to its end (EIO once every writer has gone).
  std::thread terminal_reader;
  if (options.error_to == ErrorTo::kTerminal) {
    // The thread alone writes result.err until the join after the wait. Its read ends with an
    // error once every holder of the terminal's other end has closed it.
    terminal_reader = std::thread([&result, fd = err_channel[0]] {
      char buffer[4096];
      for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        result.err.append(buffer, static_cast<std::size_t>(got));
      }
      ::close(fd);
    });
  }
  const int status = WaitWithin(pid, options.time_limit_seconds, result.timed_out);
  if (terminal_reader.joinable()) terminal_reader.join();
  // When output_to names a file, the caller reads that file itself, and no output exists to read
  // when the reader left or was never there.
  if (options.output_to.empty() && !options.output_reader_gone && !reader_leaves) {
    result.out = ReadFile(out_path);
  }
  if (options.measure_peak_memory) {
    const std::string peak = ReadFile(peak_path);
    if (!peak.empty()) result.peak_kib = std::stol(peak);
  }
  if (options.error_to == ErrorTo::kFile) result.err = ReadFile(err_path);
  // exit_status is -1 when a signal ended the console, and end_signal is 0 when it exited.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

// Each call starts from a reset root with just the planted item, and has a 10-second limit.
RunResult RunWithPlanted(Planted planted, const std::string& path,
                         const std::vector<std::string>& args) {
  TestRoot::Reset();
  Plant(planted, path);
  RunOptions options;
  options.time_limit_seconds = 10;
  return RunConsole(args, options);
}

std::vector<std::string> RecordedBlockedInterruptions() {
  std::vector<std::string> lines;
  std::istringstream record(ReadFile(MaskRecordPath()));
  for (std::string line; std::getline(record, line);) lines.push_back(line);
  return lines;
}

// The lengths, not the line ends, delimit arguments, so an argument may hold line ends. For
// example, "1\n3\nabc\n" parses to one call {"abc"}, and "2\n1\na\n0\n\n" parses to {"a", ""}.
std::vector<std::vector<std::string>> RecordedCalls() {
  const std::string record = ReadFile(RecordPath());
  std::vector<std::vector<std::string>> calls;
  std::size_t at = 0;
  auto read_number = [&]() {
    const std::size_t line_end = record.find('\n', at);
    if (line_end == std::string::npos) throw std::runtime_error("truncated record");
    const std::size_t number = std::stoul(record.substr(at, line_end - at));
    at = line_end + 1;
    return number;
  };
  while (at < record.size()) {
    const std::size_t count = read_number();
    std::vector<std::string> call;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t length = read_number();
      if (at + length + 1 > record.size()) throw std::runtime_error("truncated record");
      call.push_back(record.substr(at, length));
      at += length + 1;
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

std::vector<std::string> RecordedSigpipeDispositions() {
  std::istringstream record(ReadFile(SigpipeRecordPath()));
  std::vector<std::string> dispositions;
  for (std::string line; std::getline(record, line);) dispositions.push_back(line);
  return dispositions;
}

std::vector<pid_t> EndLeftBehind() {
  std::vector<pid_t> left;
  std::istringstream record(ReadFile(LeftRecordPath()));
  for (long pid = 0; record >> pid;) {
    left.push_back(static_cast<pid_t>(pid));
    kill(static_cast<pid_t>(pid), SIGKILL);
  }
  return left;
}

std::size_t RecordedFinishedCalls() {
  const std::string record = ReadFile(FinishedRecordPath());
  return static_cast<std::size_t>(std::count(record.begin(), record.end(), '\n'));
}

// {"-d", ""} shows as "[-d] [] ", which keeps an empty argument visible.
std::string ArgsShown(const std::vector<std::string>& args) {
  std::string shown;
  for (const std::string& arg : args) shown += "[" + arg + "] ";
  return shown;
}

std::vector<std::string> ManagerCall(std::vector<std::string> args) {
  args.insert(args.begin(), TestRoot::ManagerConsole());
  return args;
}

// This is the UTC date, offset by whole days; Day(-1) is yesterday in UTC.
std::string Day(std::int64_t days) {
  const std::time_t then = std::time(nullptr) + days * 86'400;
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&then));
  return text;
}

// The run is repeated if the UTC date changed while it ran, so the console and any Day(0) taken
// after it agree on the date.
RunResult RunOnOneDay(const std::vector<std::string>& args) {
  for (;;) {
    const std::string before = Day(0);
    RunResult run = RunConsole(args);
    if (Day(0) == before) return run;
  }
}
