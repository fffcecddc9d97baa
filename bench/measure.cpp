// Repeated-run harness for one or more commands, separated by ":::". Each command runs once to
// warm up; then come <runs> rounds, in each of which every command runs once, in turn, so that a
// slow spell of the machine falls on all of them alike. For each command it prints one line: the
// peak resident memory in KiB over its timed runs, then its wall seconds, round by round.
//   measure <runs> <output file> <command> [arguments...] [::: <command> [arguments...]]...
// A command's standard output goes to <output file>, truncated before each run: not to
// /dev/null, where some tools (GNU grep) stop at the first match.
// A small program of its own, so the memory measured is the command's: Linux carries a
// process's peak resident size across exec, and a forked interpreter would lend it its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Command {
  std::vector<char*> argv;  // null-terminated
  std::vector<double> seconds;
  long peak_kib = 0;
};

// Runs `command` once; false when it could not be started.
bool Run(Command& command, const char* output, bool timed) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || out < 0) _exit(127);
    dup2(null, 0);
    dup2(out, 1);
    dup2(null, 2);
    execvp(command.argv[0], command.argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    std::fprintf(stderr, "cannot run %s\n", command.argv[0]);
    return false;
  }
  if (timed) {
    command.seconds.push_back(elapsed.count());
    command.peak_kib = std::max(command.peak_kib, usage.ru_maxrss);
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s <runs> <output file> <command> [arguments...] "
                 "[::: <command> [arguments...]]...\n",
                 argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const char* output = argv[2];
  std::vector<Command> commands(1);
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], ":::") == 0) {
      commands.emplace_back();
    } else {
      commands.back().argv.push_back(argv[i]);
    }
  }
  for (Command& command : commands) {
    if (command.argv.empty()) {
      std::fprintf(stderr, "%s: an empty command\n", argv[0]);
      return 2;
    }
    command.argv.push_back(nullptr);
  }
  for (int round = 0; round <= runs; ++round) {
    for (Command& command : commands) {
      if (!Run(command, output, round > 0)) return 1;
    }
  }
  for (const Command& command : commands) {
    std::printf("%ld", command.peak_kib);
    for (const double seconds : command.seconds) std::printf(" %.6f", seconds);
    std::printf("\n");
  }
  return 0;
}
