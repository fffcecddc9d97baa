#include "Interruption.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr int kInterruptions[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr short kShellCodeForSignal = 128;

volatile sig_atomic_t g_signal = 0;

sigset_t CurrentSignalMask() {
  sigset_t mask;
  sigemptyset(&mask);
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

// Static initialisation runs before main, when the mask is still the one the console inherited.
const sigset_t g_starting_mask = CurrentSignalMask();

// The handler, and the runner's taking of held signals. The handler runs with the other three
// blocked, so it never races with itself.
void Record(int signal) {
  if (g_signal == 0 || signal < g_signal) g_signal = signal;
}

bool Ignored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void CatchInterruptions() {
  sigset_t caught;
  sigemptyset(&caught);
  struct sigaction action {};
  action.sa_handler = Record;
  sigemptyset(&action.sa_mask);
  for (const int signal : kInterruptions) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (const int signal : kInterruptions) {
    if (Ignored(signal)) continue;
    sigaction(signal, &action, nullptr);
    sigaddset(&caught, signal);
  }
  sigprocmask(SIG_UNBLOCK, &caught, nullptr);
}

int InterruptionSignal() { return g_signal; }

void NoteInterruption(int signal) { Record(signal); }

void ForgetInterruptions() { g_signal = 0; }

sigset_t InterruptionSignalsHeeded() {
  sigset_t heeded;
  sigemptyset(&heeded);
  // A blocked signal is kept pending even when ignored; only those the console heeds are taken.
  for (const int signal : kInterruptions) {
    if (!Ignored(signal)) sigaddset(&heeded, signal);
  }
  return heeded;
}

int TakeHeldInterruptions() {
  const sigset_t heeded = InterruptionSignalsHeeded();
  const timespec no_wait{};
  for (;;) {
    const int signal = sigtimedwait(&heeded, nullptr, &no_wait);
    if (signal > 0) {
      Record(signal);
    } else if (errno != EINTR) {
      return InterruptionSignal();
    }
  }
}

InterruptionsHeldBack::InterruptionsHeldBack() {
  const sigset_t heeded = InterruptionSignalsHeeded();
  sigprocmask(SIG_BLOCK, &heeded, &previous_);
}

InterruptionsHeldBack::~InterruptionsHeldBack() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

sigset_t StartingSignalMask() { return g_starting_mask; }

short InterruptedResult(int signal) { return static_cast<short>(kShellCodeForSignal + signal); }
