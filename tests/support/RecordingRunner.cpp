/*
 * Swaps in Record as the manager command runner for a RecordingRunner's lifetime, its state held
 * in file-scope globals, hence one instance at a time. Record logs each command line and whether
 * all four interruptions were blocked, passes a chosen signal to NoteInterruption on a chosen
 * call, and returns the queued statuses in order. The destructor puts the previous runner back.
 */
#include "RecordingRunner.h"

#include <signal.h>

#include <stdexcept>

#include "Interruption.h"
#include "ManagerConsole.h"

namespace {

std::vector<std::string> g_commands;
std::vector<bool> g_held_back;

bool InterruptionsBlocked() {
  sigset_t mask;
  // With a null new set, sigprocmask only reads the current mask.
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    if (sigismember(&mask, signal) != 1) return false;
  }
  return true;
}
std::deque<int> g_statuses;
bool g_installed = false;
CommandRunner g_previous = nullptr;
std::size_t g_interrupted_call = 0;
int g_interrupting_signal = 0;

int Record(const std::string& command_line) {
  g_commands.push_back(command_line);
  g_held_back.push_back(InterruptionsBlocked());
  // Calls count from 1, so the default of 0 never matches once a command is pushed.
  if (g_commands.size() == g_interrupted_call) NoteInterruption(g_interrupting_signal);
  if (g_statuses.empty()) return 0;
  const int status = g_statuses.front();
  g_statuses.pop_front();
  return status;
}

}  // namespace

RecordingRunner::RecordingRunner(std::vector<int> statuses) {
  if (g_installed) throw std::logic_error("one RecordingRunner at a time");
  g_installed = true;
  g_commands.clear();
  g_held_back.clear();
  // The state is reset before Record is installed, so no earlier command shows.
  g_statuses.assign(statuses.begin(), statuses.end());
  g_interrupted_call = 0;
  ForgetInterruptions();
  g_previous = SetCommandRunner(Record);
}

RecordingRunner::~RecordingRunner() {
  SetCommandRunner(g_previous);
  g_installed = false;
}

const std::vector<std::string>& RecordingRunner::commands() const { return g_commands; }

const std::vector<bool>& RecordingRunner::interruptions_held_back() const { return g_held_back; }

void RecordingRunner::InterruptDuring(std::size_t call, int signal) {
  g_interrupted_call = call;
  g_interrupting_signal = signal;
}

// A wait status keeps the exit code in the second byte and a signal in the low bits: ExitedWith(3)
// is 768.
int ExitedWith(int code) { return code << 8; }
int EndedBySignal(int signal) { return signal; }
