#ifndef KORVEL_DISPLAY_DATA_COMMAND_STATUS_H
#define KORVEL_DISPLAY_DATA_COMMAND_STATUS_H

#include <string>

// How a manager console command ended, read from the wait status that RunManagerCommand
// returns (system()'s result: 0 on success, -1 when no shell could be started).

// "ended with exit code N", "was ended by signal N" or "could not be started", for a status
// that is not 0.
std::string DescribeCommandEnd(int status);

// Whether the operator stopped the command with Ctrl-C or Ctrl-\: it was ended by SIGINT or
// SIGQUIT, or ended with exit code 130 or 131, which is how a shell or sudo reports a child
// those signals ended. system() ignores both signals in the console while a command runs, so
// this status is the console's only sign of the interruption.
bool WasInterrupted(int status);

// The status as an action's result: its low 16 bits read as a signed number, so exit code 1
// gives 256 and a command that could not be started gives -1.
short StatusResult(int status);

#endif  // KORVEL_DISPLAY_DATA_COMMAND_STATUS_H
