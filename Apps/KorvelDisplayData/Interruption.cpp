#include "Interruption.h"

namespace {

constexpr int kInterruptions[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr short kShellCodeForSignal = 128;

volatile sig_atomic_t g_signal = 0;

void Record(int signal) { g_signal = signal; }

bool Ignored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void CatchInterruptions() {
  sigset_t caught;
  sigemptyset(&caught);
  for (const int signal : kInterruptions) {
    if (Ignored(signal)) continue;
    struct sigaction action {};
    action.sa_handler = Record;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
    sigaddset(&caught, signal);
  }
  sigprocmask(SIG_UNBLOCK, &caught, nullptr);
}

int InterruptionSignal() { return g_signal; }

void NoteInterruption(int signal) { g_signal = signal; }

sigset_t InterruptionSignalsHeeded() {
  sigset_t heeded;
  sigemptyset(&heeded);
  // A blocked signal is kept pending even when ignored; only those the console heeds are taken.
  for (const int signal : kInterruptions) {
    if (!Ignored(signal)) sigaddset(&heeded, signal);
  }
  return heeded;
}

short InterruptedResult(int signal) { return static_cast<short>(kShellCodeForSignal + signal); }
