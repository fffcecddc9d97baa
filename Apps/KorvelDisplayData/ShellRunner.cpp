#include "ShellRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "Interruption.h"
#include "Output.h"

namespace {

// How often the relay looks whether the command has ended while its pipes stay open (a program
// it started may hold them without writing).
constexpr int kRelayCheckMilliseconds = 200;
// How long the start of a line (a prompt, say) waits in the relay for the rest of its line
// before it is passed on as it is.
constexpr int kLineEndWaitMilliseconds = 50;
// The longest start of a line the relay holds back; a longer one is passed on in pieces.
constexpr std::size_t kLongestHeldLine = 4096;

// Where one of the command's two outputs goes.
enum class Destination { kInherited, kDiscarded, kRelayed };

// Standard output or standard error of the command.
struct Stream {
  int fd = STDOUT_FILENO;  // STDOUT_FILENO or STDERR_FILENO: the console's own, and the command's
  Destination destination = Destination::kInherited;
  int relay[2] = {-1, -1};  // the console's pipe, when relayed: [0] read here, [1] the command's
  bool discard = false;     // the reader has gone or a write failed: what arrives goes nowhere
  std::string held;         // the start of a line whose end has not arrived yet
};

// A pipe or socket, whose reader may leave at any moment, gets the relay. Without a pipe of its
// own the command is at least kept from a reader that has gone.
void ChooseDestination(Stream& stream) {
  if (!IsPipeOrSocket(stream.fd)) return;
  const bool reader_gone = ReaderGone(stream.fd);
  if (pipe2(stream.relay, O_CLOEXEC) == 0) {
    stream.destination = Destination::kRelayed;
    stream.discard = reader_gone;
  } else if (reader_gone) {
    stream.destination = Destination::kDiscarded;
  }
}

void CloseRelay(Stream& stream, int end) {
  if (stream.relay[end] >= 0) ::close(stream.relay[end]);
  stream.relay[end] = -1;
}

// In the child, between fork and exec: only async-signal-safe calls. The command starts with
// the signal mask `mask` (the console's at start) and the dispositions exec leaves: the
// console's handlers become the default again, what it was started with ignored stays ignored.
[[noreturn]] void ExecShell(const char* command_line, const sigset_t& mask,
                            const Stream (&streams)[2]) {
  for (const Stream& stream : streams) {
    if (stream.destination == Destination::kDiscarded) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (null < 0 || dup2(null, stream.fd) < 0) _exit(127);
      if (null != stream.fd) ::close(null);
    } else if (stream.destination == Destination::kRelayed) {
      // dup2 leaves the copy without close-on-exec; both ends of the relay close at exec.
      if (dup2(stream.relay[1], stream.fd) < 0) _exit(127);
    }
  }
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  execl("/bin/sh", "sh", "-c", command_line, static_cast<char*>(nullptr));
  _exit(127);
}

// Writes all of `size` bytes to the stream's descriptor; once a write fails, the failure is
// kept for FinishOutput and the stream discards the rest.
void WriteOut(Stream& stream, const char* data, std::size_t size) {
  while (size > 0 && !stream.discard) {
    const ssize_t written = ::write(stream.fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      pollfd output{stream.fd, POLLOUT, 0};
      poll(&output, 1, -1);
    } else if (written < 0 && errno != EINTR) {
      KeepOutputError(stream.fd, errno);
      stream.discard = true;
    }
  }
}

// Passes on what arrived, whole lines at once: a line that arrives in two reads is not split
// by a line of the other stream when both go to one reader (`2>&1 |`).
void Pass(Stream& stream, const char* data, std::size_t size) {
  if (stream.discard) return;
  stream.held.append(data, size);
  const std::size_t last_end = stream.held.rfind('\n');
  if (last_end != std::string::npos) {
    WriteOut(stream, stream.held.data(), last_end + 1);
    stream.held.erase(0, last_end + 1);
  }
  if (stream.held.size() >= kLongestHeldLine) {
    WriteOut(stream, stream.held.data(), stream.held.size());
    stream.held.clear();
  }
}

void PassHeld(Stream& stream) {
  WriteOut(stream, stream.held.data(), stream.held.size());
  stream.held.clear();
}

// The processes of one command: the shell, and every process started under it. The console is
// their subreaper, so a process whose parent has ended becomes the console's child, and the
// command has ended only when none of them is left. Only the shell's end is the command's: a
// process left behind (a helper whose parent died of a signal before it had waited for it, or
// one started as the signal came) may end in any way, and says nothing of how its parent's
// work ended.
class CommandProcesses {
 public:
  explicit CommandProcesses(pid_t shell) : shell_(shell) {}

  // Reaps every process of the command that has ended, after waiting until one ends when
  // `wait`. True once none is left.
  bool Reap(bool wait) {
    for (;;) {
      int status = 0;
      const pid_t ended = waitpid(-1, &status, wait ? 0 : WNOHANG);
      if (ended > 0) {
        // Once reaped, the shell's number may be given to a process started after it.
        if (ended == shell_ && !shell_reaped_) {
          shell_reaped_ = true;
          shell_status_ = status;
        }
        wait = false;
      } else if (ended == 0) {
        return false;
      } else if (errno != EINTR) {
        return true;  // ECHILD: no child left
      }
    }
  }

  void ReapAll() {
    while (!Reap(true)) {
    }
  }

  // The shell's wait status, -1 until it has been reaped.
  int Status() const { return shell_status_; }

 private:
  pid_t shell_;
  bool shell_reaped_ = false;
  int shell_status_ = -1;
};

// Copies what the command writes into the relayed streams' pipes until every writer has closed
// them, or every process of the command has ended and nothing more is waiting; then waits for
// the processes left.
void Relay(Stream (&streams)[2], CommandProcesses& processes) {
  bool none_left = false;
  for (;;) {
    pollfd inputs[2];
    Stream* from[2];
    nfds_t count = 0;
    bool holding = false;
    for (Stream& stream : streams) {
      if (stream.relay[0] < 0) continue;
      inputs[count] = {stream.relay[0], POLLIN, 0};
      from[count++] = &stream;
      holding = holding || !stream.held.empty();
    }
    if (count == 0) break;
    const int timeout = none_left ? 0
                        : holding ? kLineEndWaitMilliseconds
                                  : kRelayCheckMilliseconds;
    const int ready = poll(inputs, count, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      for (Stream& stream : streams) PassHeld(stream);
      if (none_left || ready < 0) break;
      none_left = processes.Reap(false);
      continue;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (inputs[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = 0;
      do {
        got = ::read(inputs[i].fd, buffer, sizeof buffer);
      } while (got < 0 && errno == EINTR);
      if (got > 0) {
        Pass(*from[i], buffer, static_cast<std::size_t>(got));
      } else {
        PassHeld(*from[i]);
        CloseRelay(*from[i], 0);
      }
    }
  }
  for (Stream& stream : streams) {
    PassHeld(stream);
    CloseRelay(stream, 0);
  }
  if (!none_left) processes.ReapAll();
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

// The wait status that a shell waiting for the command would have ended with, as dash, which
// does not hand its process over, ends: for a command ended by a signal that reached the console
// as well (one to the process group), that signal, the shell dying of it too; for one ended by
// any other signal, the exit code 128 + its number.
int AsAWaitingShellEnds(int status, const sigset_t& arrived) {
  if (status < 0 || !WIFSIGNALED(status) || sigismember(&arrived, WTERMSIG(status)) == 1) {
    return status;
  }
  return W_EXITCODE(InterruptedResult(WTERMSIG(status)), 0);
}

// RunThroughShell, the shell handing its process to the command when `in_place`.
int Run(const std::string& command_line, bool in_place) {
  if (command_line.size() > kLongestCommandLine) return -1;

  Stream streams[2];
  streams[0].fd = STDOUT_FILENO;
  streams[1].fd = STDERR_FILENO;
  for (Stream& stream : streams) ChooseDestination(stream);

  // The interruptions are held back while the command runs (a deletion holds them back between
  // its commands as well), and SIGPIPE while the relay writes.
  const sigset_t heeded = InterruptionSignalsHeeded();
  sigset_t held = heeded;
  sigaddset(&held, SIGPIPE);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &held, &mask);
  const sigset_t starting_mask = StartingSignalMask();

  // Every process of the command that outlives its parent comes back to the console.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t pid = fork();
  if (pid == 0) ExecShell(command_line.c_str(), starting_mask, streams);
  for (Stream& stream : streams) CloseRelay(stream, 1);
  int status = -1;
  if (pid > 0) {
    CommandProcesses processes(pid);
    Relay(streams, processes);
    status = processes.Status();
  }
  for (Stream& stream : streams) CloseRelay(stream, 0);
  if (sigismember(&mask, SIGPIPE) != 1) DropHeldSigpipe();
  // The interruptions that came while the command ran, all still held back (a SIGPIPE left
  // there came from the relay's own write).
  sigset_t arrived;
  sigpending(&arrived);
  sigdelset(&arrived, SIGPIPE);
  TakeHeldInterruptions();
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  return in_place ? AsAWaitingShellEnds(status, arrived) : status;
}

}  // namespace

int RunThroughShell(const std::string& command_line) { return Run(command_line, false); }

int RunInPlaceOfShell(const std::string& command_line) { return Run("exec " + command_line, true); }
