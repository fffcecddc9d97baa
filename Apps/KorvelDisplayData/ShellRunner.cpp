#include "ShellRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "Interruption.h"
#include "Output.h"

namespace {

// Takes every interruption that arrived while `heeded` was blocked; the last one is recorded.
void TakeHeldInterruptions(const sigset_t& heeded) {
  const timespec no_wait{};
  for (;;) {
    const int signal = sigtimedwait(&heeded, nullptr, &no_wait);
    if (signal > 0) {
      NoteInterruption(signal);
    } else if (errno != EINTR) {
      return;
    }
  }
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecShell(const char* command_line, const sigset_t& mask, bool discard_output) {
  if (discard_output) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(127);
    if (null != STDOUT_FILENO) ::close(null);
  }
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  execl("/bin/sh", "sh", "-c", command_line, static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace

int RunThroughShell(const std::string& command_line) {
  if (command_line.size() > kLongestCommandLine) return -1;
  const bool discard_output = StandardOutputReaderGone();

  const sigset_t heeded = InterruptionSignalsHeeded();
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &heeded, &mask);
  const pid_t pid = fork();
  if (pid == 0) ExecShell(command_line.c_str(), mask, discard_output);
  int status = -1;
  if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        status = -1;
        break;
      }
    }
  }
  TakeHeldInterruptions(heeded);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  return status;
}
