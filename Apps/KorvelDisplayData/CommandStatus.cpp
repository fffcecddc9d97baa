/*
 * Reads the status returned by running the manager console. It describes how the command ended,
 * tests for a given signal and turns the status into an action result. The not-installed value is
 * checked before the wait macros, so it is never read as a wait status.
 */
#include "CommandStatus.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdint>

#include "ManagerConsole.h"
#include "ProductPaths.h"

namespace {
constexpr int kShellCodeForSignal = 128;  // a shell reports a child ended by signal N as 128 + N
}  // namespace

std::string DescribeCommandEnd(int status) {
  if (status == kManagerConsoleNotInstalled) {
    return std::string("is not installed at ") + kManagerConsolePath;
  }
  // Checked before the macros, since -1 is not a wait status.
  if (status == -1) return "could not be started";
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  return "ended with exit code " + std::to_string(WEXITSTATUS(status));
}

bool EndedBySignal(int status, int signal) {
  // Signal 0 never matches; without this test, exit code 128 would.
  if (status < 0 || signal == 0) return false;
  if (WIFSIGNALED(status)) return WTERMSIG(status) == signal;
  // A shell that reports SIGINT (2) exits with 130.
  return WEXITSTATUS(status) == kShellCodeForSignal + signal;
}

int InterruptingSignal(int status) {
  for (const int signal : {SIGINT, SIGQUIT}) {
    if (EndedBySignal(status, signal)) return signal;
  }
  return 0;
}

short StatusResult(int status) {
  if (status == kManagerConsoleNotInstalled) return -1;  // as for a command that could not start
  // Exit code 255 is status 0xFF00, which gives -256.
  return static_cast<short>(static_cast<std::uint16_t>(static_cast<unsigned>(status)));
}
