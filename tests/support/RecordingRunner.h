#ifndef KORVEL_TESTS_RECORDING_RUNNER_H
#define KORVEL_TESTS_RECORDING_RUNNER_H

#include <deque>
#include <string>
#include <vector>

// Replaces the runner of manager console commands while it lives: every command line handed
// to RunManagerCommand is recorded instead of run, and answered with the next of the wait
// statuses given (0 once they are used up). One at a time.
class RecordingRunner {
 public:
  explicit RecordingRunner(std::vector<int> statuses = {});
  ~RecordingRunner();
  RecordingRunner(const RecordingRunner&) = delete;
  RecordingRunner& operator=(const RecordingRunner&) = delete;

  // The command lines run so far, in order.
  const std::vector<std::string>& commands() const;

  // While command number `call` (from 1) runs, the console is interrupted by `signal`, as the
  // real runner records a signal that arrives then. The runner starts with no interruption.
  void InterruptDuring(std::size_t call, int signal);

  // For each command run so far, whether the four interruptions were held back (blocked) when
  // it was handed to the runner: then no signal can come between the check for one and the
  // command's start.
  const std::vector<bool>& interruptions_held_back() const;
};

// The wait status system() reports for a command that exited with `code`, or that `signal`
// ended.
int ExitedWith(int code);
int EndedBySignal(int signal);

#endif  // KORVEL_TESTS_RECORDING_RUNNER_H
