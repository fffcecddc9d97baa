#ifndef KORVEL_DISPLAY_DATA_INTERRUPTION_H
#define KORVEL_DISPLAY_DATA_INTERRUPTION_H

#include <signal.h>

// The operator's interruptions of an action that runs the manager console: SIGINT, SIGQUIT,
// SIGTERM and SIGHUP. None of them may end the console while a command runs, nor between two
// commands of a deletion, before it has said where it stopped; each is recorded instead and the
// action decides what to do with it.

// From now on, each of the four signals is recorded instead of ending the console (a deletion
// calls it before it reads the store). A signal the console was started with ignored stays
// ignored; one it was started with blocked is unblocked, so that one already waiting is
// recorded now.
void CatchInterruptions();

// The signal that interrupted the action, 0 while none has. When several came, the last.
int InterruptionSignal();

// Records `signal` as the interruption; for the runner, which takes the signals that arrived
// while a command ran.
void NoteInterruption(int signal);

// The four signals, less those the console ignores: what the runner blocks while a command
// runs and takes afterwards.
sigset_t InterruptionSignalsHeeded();

// The exit status of an action that `signal` interrupted: 128 + its number, as a shell shows it.
short InterruptedResult(int signal);

#endif  // KORVEL_DISPLAY_DATA_INTERRUPTION_H
