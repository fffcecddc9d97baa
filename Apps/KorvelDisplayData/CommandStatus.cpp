#include "CommandStatus.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdint>

namespace {
constexpr int kShellCodeForSignal = 128;  // a shell reports a child ended by signal N as 128 + N
}  // namespace

std::string DescribeCommandEnd(int status) {
  if (status == -1) return "could not be started";
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  return "ended with exit code " + std::to_string(WEXITSTATUS(status));
}

bool WasInterrupted(int status) {
  if (status == -1) return false;
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT;
  const int code = WEXITSTATUS(status);
  return code == kShellCodeForSignal + SIGINT || code == kShellCodeForSignal + SIGQUIT;
}

short StatusResult(int status) {
  return static_cast<short>(static_cast<std::uint16_t>(static_cast<unsigned>(status)));
}
