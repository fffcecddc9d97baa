#ifndef KORVEL_DISPLAY_DATA_COMMAND_STATUS_H
#define KORVEL_DISPLAY_DATA_COMMAND_STATUS_H

#include <string>

// How a manager console command ended, read from the wait status that RunManagerCommand
// returns (system()'s result: 0 on success, -1 when no shell could be started).

// "ended with exit code N", "was ended by signal N", "could not be started" or "is not installed
// at <path>" (kManagerConsoleNotInstalled), for a status that is not 0.
std::string DescribeCommandEnd(int status);

// Whether the command was ended by `signal`: killed by it, or ended with exit code 128 + its
// number, which is how a shell or sudo reports a child that signal ended.
bool EndedBySignal(int status, int signal);

// The signal with which the operator stopped the command by Ctrl-C or Ctrl-\ (SIGINT or
// SIGQUIT, EndedBySignal), 0 when it ended otherwise. Such a status is a sign of the
// interruption even when the signal did not reach the console.
int InterruptingSignal(int status);

// The status as an action's result: its low 16 bits read as a signed number, so exit code 1
// gives 256, and a command that could not be started, or whose manager console is not
// installed, gives -1.
short StatusResult(int status);

#endif  // KORVEL_DISPLAY_DATA_COMMAND_STATUS_H
