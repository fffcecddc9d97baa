#ifndef KORVEL_DISPLAY_DATA_EXIT_STATUS_H
#define KORVEL_DISPLAY_DATA_EXIT_STATUS_H

// The process exit status for an action's result: the result's low eight bits, except that a
// result that is a manager console's wait status after a normal non-zero exit (low eight bits
// zero, e.g. 256) gives that exit code, so a failed export or -S command never ends the console
// with 0.
int ExitStatusOf(short result);

#endif  // KORVEL_DISPLAY_DATA_EXIT_STATUS_H
