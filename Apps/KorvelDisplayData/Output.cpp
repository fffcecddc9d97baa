/*
 * Wraps stdio writes to standard output and standard error so that no failure goes unnoticed.
 * Every fwrite, fputc and fflush result passes through Check, which keeps the first errno for each
 * descriptor in file-scope state. ReaderGone and KeepOutputError add losses seen outside stdio to
 * the same state. FinishOutput must run last: it flushes both streams, reports each kept error and
 * decides the exit status.
 */
#include "Output.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// errno of the first failed write or flush of standard output and of standard error; 0 while
// every one succeeded.
int g_stdout_error = 0;
int g_stderr_error = 0;

int* ErrorOf(int fd) {
  // Any other descriptor gets nullptr, so KeepOutputError ignores it.
  return fd == STDOUT_FILENO ? &g_stdout_error : fd == STDERR_FILENO ? &g_stderr_error : nullptr;
}

void Check(std::FILE* out, bool succeeded) {
  // A failed stdio call may leave errno at 0; EIO takes its place so that the kept value never
  // reads as success.
  if (!succeeded) KeepOutputError(fileno(out), errno != 0 ? errno : EIO);
}

void Write(std::FILE* out, std::string_view text) {
  if (!text.empty()) Check(out, std::fwrite(text.data(), 1, text.size(), out) == text.size());
}

// Does nothing: its being there makes the write that raised SIGPIPE fail with EPIPE.
void IgnorePipeSignal(int /*signal*/) {}

}  // namespace

void PrintLine(std::FILE* out, std::string_view text) { PrintLine(out, text, {}); }

void PrintLine(std::FILE* out, std::string_view label, std::string_view value) {
  WriteLine(out, label, value);
  Flush(out);
}

void WriteLine(std::FILE* out, std::string_view label, std::string_view value) {
  Write(out, label);
  Write(out, value);
  Check(out, std::fputc('\n', out) != EOF);
}

void WriteText(std::FILE* out, std::string_view text) { Write(out, text); }

void PrintPrompt(std::FILE* out, std::string_view label, std::string_view value,
                 std::string_view tail) {
  Write(out, label);
  Write(out, value);
  Write(out, tail);
  Flush(out);
}

bool IsTerminal(std::FILE* out) { return isatty(fileno(out)) == 1; }

void Flush(std::FILE* out) { Check(out, std::fflush(out) == 0); }

void FailWritesToClosedPipes() {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = IgnorePipeSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets other system calls that SIGPIPE interrupts resume instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}

bool IsPipeOrSocket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

bool ReaderGone(int fd) {
  if (!IsPipeOrSocket(fd)) return false;
  pollfd output{fd, 0, 0};
  // A zero timeout makes poll only look. No events are asked for because POLLERR and POLLHUP are
  // reported anyway.
  if (poll(&output, 1, 0) != 1 || (output.revents & (POLLERR | POLLHUP)) == 0) return false;
  KeepOutputError(fd, EPIPE);
  return true;
}

void KeepOutputError(int fd, int error) {
  int* kept = ErrorOf(fd);
  if (kept != nullptr && *kept == 0) *kept = error;
}

int FinishOutput(short result, int exit_status) {
  Flush(stdout);
  Flush(stderr);
  if (g_stdout_error == 0 && g_stderr_error == 0) return exit_status;
  for (const auto& [name, error] :
       {std::pair{"output", g_stdout_error}, {"error", g_stderr_error}}) {
    if (error != 0) {
      std::fprintf(stderr, "KorvelDisplayData: standard %s: %s\n", name, std::strerror(error));
    }
  }
  // For example, a result of 0 with lost output gives 1, while a result of 2 keeps exit_status.
  return result == 0 ? 1 : exit_status;
}
