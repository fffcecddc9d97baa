#include "ShellRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "Interruption.h"
#include "Output.h"
#include "ProcessInfo.h"

namespace {

// How long the processes that a command left behind are waited for once sudo has ended. A helper
// that finishes its parent's last step (a flush, a rename) ends within milliseconds even on a
// busy machine; what still runs after two seconds is a daemon or a forgotten job, which would
// otherwise hold the console, its lock and the task that started it for as long as it runs.
// Even so, a deletion of 16 keys whose every command leaves one behind takes at most about half a
// minute longer.
constexpr int kLeftoverWaitMilliseconds = 2000;
// How long the wait goes on after an interruption came: a signal to the process group ends the
// jobs the command left in it, and they are given that long to be seen ended.
constexpr int kInterruptedLeftoverWaitMilliseconds = 100;
// How often the processes left behind, or the shell where the kernel gives no descriptor of its
// end, are looked at.
constexpr int kPollMilliseconds = 50;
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
// their subreaper, so a process whose parent has ended becomes the console's child. The command
// has ended when the shell (sudo, in its place) has; only its end is the command's: a process
// left behind (a helper whose parent died of a signal before it had waited for it, a daemon)
// may end in any way, and says nothing of how its parent's work ended.
class CommandProcesses {
 public:
  explicit CommandProcesses(pid_t shell)
      : shell_(shell), shell_end_(OpenProcessDescriptor(shell)) {}
  ~CommandProcesses() {
    if (shell_end_ >= 0) ::close(shell_end_);
  }
  CommandProcesses(const CommandProcesses&) = delete;
  CommandProcesses& operator=(const CommandProcesses&) = delete;

  // Reaps every process of the command that has ended, without waiting. True once none is
  // left.
  bool Reap() {
    for (;;) {
      int status = 0;
      const pid_t ended = waitpid(-1, &status, WNOHANG);
      if (ended > 0) {
        // Once reaped, the shell's number may be given to a process started after it.
        if (ended == shell_ && !ShellEnded()) {
          shell_status_ = status;
          leftover_deadline_ = Now() + kLeftoverWaitMilliseconds;
        }
      } else if (ended == 0) {
        return false;
      } else if (errno != EINTR) {
        return true;  // ECHILD: no child left
      }
    }
  }

  bool ShellEnded() const { return shell_status_ != -1; }

  // A descriptor that poll(2) finds readable once the shell has ended; -1 where the kernel
  // gives none (then the shell's end is looked for every kPollMilliseconds).
  int ShellEndDescriptor() const { return ShellEnded() ? -1 : shell_end_; }

  // Whether the wait for the processes that the shell left behind is over: none runs any more
  // (those named after an earlier command do not count), its time has passed, or an
  // interruption came. Names each one still running when it is over, once.
  bool LeftoverWaitOver() {
    if (!ShellEnded()) return false;
    std::vector<pid_t> left;
    for (const pid_t child : RunningChildren()) {
      if (std::find(g_named.begin(), g_named.end(), child) == g_named.end()) left.push_back(child);
    }
    if (left.empty()) {
      // What ended since the last reaping is waited for now, so that no process of the command
      // is left behind, not even as a zombie for init to reap.
      Reap();
      return true;
    }
    if (InterruptionPending()) {
      leftover_deadline_ =
          std::min(leftover_deadline_, Now() + kInterruptedLeftoverWaitMilliseconds);
    }
    if (Now() < leftover_deadline_) return false;
    for (const pid_t child : left) {
      g_named.push_back(child);
      PrintLine(stderr, "KorvelDisplayData: process " + DescribeProcessProgram(child) + ", ",
                "left behind by the manager console, still runs.");
    }
    Reap();
    return true;
  }

  // The shell's wait status, -1 until it has been reaped.
  int Status() const { return shell_status_; }

 private:
  static long long Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }

  static int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
  }

  static bool InterruptionPending() {
    sigset_t pending;
    sigpending(&pending);
    const sigset_t heeded = InterruptionSignalsHeeded();
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
      if (sigismember(&heeded, signal) == 1 && sigismember(&pending, signal) == 1) return true;
    }
    return false;
  }

  // The processes named as left behind by earlier commands: they are not waited for again.
  static inline std::vector<pid_t> g_named;

  pid_t shell_;
  int shell_end_;
  int shell_status_ = -1;
  long long leftover_deadline_ = 0;
};

// Copies what the command writes into the relayed streams' pipes, whole lines at a time, until
// the command has ended and the wait for what it left behind is over (LeftoverWaitOver), and
// passes on what is still waiting in the pipes then. A process left behind that holds a pipe
// keeps the console no longer than that wait: its later writes find the pipe closed.
void Relay(Stream (&streams)[2], CommandProcesses& processes) {
  for (;;) {
    if (processes.Reap() || processes.LeftoverWaitOver()) break;
    pollfd inputs[3];
    Stream* from[3] = {nullptr, nullptr, nullptr};
    nfds_t count = 0;
    bool holding = false;
    for (Stream& stream : streams) {
      if (stream.relay[0] < 0) continue;
      inputs[count] = {stream.relay[0], POLLIN, 0};
      from[count++] = &stream;
      holding = holding || !stream.held.empty();
    }
    const int shell_end = processes.ShellEndDescriptor();
    if (shell_end >= 0) inputs[count++] = {shell_end, POLLIN, 0};
    const int timeout = holding          ? kLineEndWaitMilliseconds
                        : shell_end >= 0 ? -1
                                         : kPollMilliseconds;
    const int ready = poll(inputs, count, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      for (Stream& stream : streams) PassHeld(stream);
      continue;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (inputs[i].revents == 0 || from[i] == nullptr) continue;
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
  // What is waiting in the pipes when the wait is over; nothing more is waited for.
  for (Stream& stream : streams) {
    while (stream.relay[0] >= 0) {
      pollfd input{stream.relay[0], POLLIN, 0};
      char buffer[4096];
      const ssize_t got =
          poll(&input, 1, 0) > 0 ? ::read(stream.relay[0], buffer, sizeof buffer) : 0;
      if (got > 0) {
        Pass(stream, buffer, static_cast<std::size_t>(got));
      } else {
        CloseRelay(stream, 0);
      }
    }
    PassHeld(stream);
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
