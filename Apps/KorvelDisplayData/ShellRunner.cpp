#include "ShellRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "Interruption.h"
#include "Output.h"

namespace {

// How often the relay looks whether the command has ended while its pipe stays open (a program
// it started and left running may hold the pipe).
constexpr int kRelayCheckMilliseconds = 200;

// Where the command's standard output goes.
enum class CommandOutput { kInherited, kDiscarded, kRelayed };

// In the child, between fork and exec: only async-signal-safe calls. The command starts with
// the console's signal mask `mask`, less the interruptions it `heeded` (held back for itself).
[[noreturn]] void ExecShell(const char* command_line, const sigset_t& mask, const sigset_t& heeded,
                            CommandOutput output, int relay_end) {
  if (output == CommandOutput::kDiscarded) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(127);
    if (null != STDOUT_FILENO) ::close(null);
  } else if (output == CommandOutput::kRelayed) {
    // dup2 leaves the copy without close-on-exec; both ends of the relay close at exec.
    if (dup2(relay_end, STDOUT_FILENO) < 0) _exit(127);
  }
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigprocmask(SIG_UNBLOCK, &heeded, nullptr);
  execl("/bin/sh", "sh", "-c", command_line, static_cast<char*>(nullptr));
  _exit(127);
}

// Writes all of `size` bytes to standard output; false, with the failure kept for
// FinishStandardOutput, when a write fails.
bool WriteToStandardOutput(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      pollfd output{STDOUT_FILENO, POLLOUT, 0};
      poll(&output, 1, -1);
    } else if (written < 0 && errno != EINTR) {
      KeepStandardOutputError(errno);
      return false;
    }
  }
  return true;
}

// Whether the command `pid` has ended; its wait status goes to `status`.
bool Reaped(pid_t pid, int& status) {
  pid_t ended = 0;
  do {
    ended = waitpid(pid, &status, WNOHANG);
  } while (ended < 0 && errno == EINTR);
  if (ended < 0) status = -1;
  return ended != 0;
}

// Copies what the command writes into `from` to standard output, and into nothing once
// `discard` is set or a write fails, until every writer has closed the pipe, or the command has
// ended and nothing more is waiting. Returns whether the command was reaped on the way.
bool Relay(int from, pid_t pid, bool discard, int& status) {
  char buffer[4096];
  bool reaped = false;
  for (;;) {
    pollfd input{from, POLLIN, 0};
    const int ready = poll(&input, 1, reaped ? 0 : kRelayCheckMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (reaped) return true;
      reaped = Reaped(pid, status);
      continue;
    }
    ssize_t got = 0;
    do {
      got = ::read(from, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return reaped;
    if (!discard) discard = !WriteToStandardOutput(buffer, static_cast<std::size_t>(got));
  }
}

// Takes the SIGPIPE that a failed relay write left waiting while it was blocked.
void DropHeldSigpipe() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  const timespec no_wait{};
  while (sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0 || errno == EINTR) {
  }
}

}  // namespace

int RunThroughShell(const std::string& command_line) {
  if (command_line.size() > kLongestCommandLine) return -1;

  CommandOutput output = CommandOutput::kInherited;
  int relay[2] = {-1, -1};
  const bool reader_gone = StandardOutputReaderGone();
  if (StandardOutputIsPipeOrSocket()) {
    // Without a pipe of its own, the command is at least kept from a reader that has gone.
    output = pipe2(relay, O_CLOEXEC) == 0 ? CommandOutput::kRelayed
             : reader_gone                ? CommandOutput::kDiscarded
                                          : CommandOutput::kInherited;
  }

  // The interruptions are held back while the command runs (a deletion holds them back between
  // its commands as well), and SIGPIPE while the relay writes.
  const sigset_t heeded = InterruptionSignalsHeeded();
  sigset_t held = heeded;
  sigaddset(&held, SIGPIPE);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &held, &mask);

  const pid_t pid = fork();
  if (pid == 0) ExecShell(command_line.c_str(), mask, heeded, output, relay[1]);
  int status = -1;
  bool reaped = pid < 0;
  if (output == CommandOutput::kRelayed) {
    ::close(relay[1]);
    if (pid > 0) reaped = Relay(relay[0], pid, reader_gone, status);
    ::close(relay[0]);
  }
  while (!reaped && waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  if (sigismember(&mask, SIGPIPE) != 1) DropHeldSigpipe();
  TakeHeldInterruptions();
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  return status;
}
