#ifndef KORVEL_DISPLAY_DATA_SHELL_RUNNER_H
#define KORVEL_DISPLAY_DATA_SHELL_RUNNER_H

#include <cstddef>
#include <string>

// The longest command line the shell can be given: it goes to "/bin/sh -c" as one argument,
// and the kernel takes no argument longer than MAX_ARG_STRLEN (131,072 bytes), NUL included.
inline constexpr std::size_t kLongestCommandLine = 131'072 - 1;

// Runs `command_line` with "/bin/sh -c", as system() does, and waits for it; returns its wait
// status, or -1 when no shell could be started (a line longer than kLongestCommandLine is not
// tried). Unlike system(), the interruptions (Interruption.h) that arrive while the command
// runs are not ignored: they are held back until it has ended and then recorded. When standard
// output is a pipe or socket whose reader has gone, the command's standard output is /dev/null,
// and the loss is kept for FinishStandardOutput.
int RunThroughShell(const std::string& command_line);

#endif  // KORVEL_DISPLAY_DATA_SHELL_RUNNER_H
