// Repeated-run harness: runs a command once to warm up, then <runs> times, and prints the
// median wall time in seconds and the peak resident memory in KiB over the timed runs, then the
// fastest and the slowest run's seconds (the spread).
//   measure <runs> <output file> <command> [arguments...]
// The command's standard output goes to <output file>, truncated before each run: not to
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
#include <vector>

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <runs> <output file> <command> [arguments...]\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const char* output = argv[2];
  std::vector<double> seconds;
  long peak_kib = 0;
  for (int run = 0; run <= runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (null < 0 || out < 0) _exit(127);
      dup2(null, 0);
      dup2(out, 1);
      dup2(null, 2);
      execvp(argv[3], argv + 3);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 1;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
      std::fprintf(stderr, "cannot run %s\n", argv[3]);
      return 1;
    }
    if (run == 0) continue;
    seconds.push_back(elapsed.count());
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
  }
  std::sort(seconds.begin(), seconds.end());
  const std::size_t n = seconds.size();
  const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
  std::printf("%.6f %ld %.6f %.6f\n", median, peak_kib, seconds.front(), seconds.back());
  return 0;
}
