#ifndef KORVEL_DISPLAY_DATA_INTERRUPTION_H
#define KORVEL_DISPLAY_DATA_INTERRUPTION_H

#include <signal.h>

// The operator's interruptions of an action that runs the manager console: SIGINT, SIGQUIT,
// SIGTERM and SIGHUP. None of them may end the console while a command runs, nor between two
// commands of a deletion, before it has said where it stopped; each is recorded instead and the
// action decides what to do with it.
//
// When several different signals come, the one with the lowest number is kept (SIGHUP 1, SIGINT
// 2, SIGQUIT 3, SIGTERM 15), whatever their order: signals held back while a command runs reach
// the console together, and their order is not known then.

// From now on, each of the four signals is recorded instead of ending the console (a deletion
// calls it before it reads the store). A signal the console was started with ignored stays
// ignored; one it was started with blocked is unblocked, so that one already waiting is
// recorded now.
void CatchInterruptions();

// The signal that interrupted the action, 0 while none has.
int InterruptionSignal();

// Records `signal` as an interruption, by the rule above; for the runner, which takes the
// signals that arrived while a command ran.
void NoteInterruption(int signal);

// Forgets every interruption recorded so far (for tests that run several commands).
void ForgetInterruptions();

// The four signals, less those the console ignores: what the runner blocks while a command
// runs and takes afterwards.
sigset_t InterruptionSignalsHeeded();

// Takes every heeded signal that is waiting because it is blocked, and records it. Returns
// InterruptionSignal() afterwards.
int TakeHeldInterruptions();

// Holds back the heeded signals while it lives, so that a check of InterruptionSignal (through
// TakeHeldInterruptions) and what is done on its answer cannot be split by a signal. Restores
// the signal mask it found.
class InterruptionsHeldBack {
 public:
  InterruptionsHeldBack();
  ~InterruptionsHeldBack();
  InterruptionsHeldBack(const InterruptionsHeldBack&) = delete;
  InterruptionsHeldBack& operator=(const InterruptionsHeldBack&) = delete;

 private:
  sigset_t previous_;
};

// The signal mask the console was started with (taken before main runs). A command starts with
// it, and with the dispositions the console was started with, whatever the console blocks
// or catches while it checks: Ctrl-C reaches a manager console as it would reach the console.
sigset_t StartingSignalMask();

// The exit status of an action that `signal` interrupted: 128 + its number, as a shell shows it.
short InterruptedResult(int signal);

#endif  // KORVEL_DISPLAY_DATA_INTERRUPTION_H
