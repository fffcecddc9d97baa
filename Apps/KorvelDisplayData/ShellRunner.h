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
// runs are not ignored: they are held back until it has ended and then recorded. The command
// starts with the signal mask and dispositions the console was started with.
//
// The command has ended when the shell has (sudo, for RunInPlaceOfShell). The console is the
// subreaper of the command's processes: those it left behind are waited for a short while
// (two seconds; less once an interruption came), and each one still running then is named on
// standard error ("process P (command), left behind by the manager console, still runs.") and
// left to run. The status is the shell's all the same: what a process left behind ends with
// says nothing of the work of the one that left it.
//
// On a terminal or a file, the command writes to standard output and standard error itself.
// When either is a pipe or a socket, whose reader may leave at any moment, the command writes
// there into a pipe of the console's own instead, and the console copies what arrives, whole
// lines at a time, until a write fails; after that it reads the rest into nothing. So no reader,
// whenever it leaves, ends a command by SIGPIPE halfway; the loss is kept for FinishOutput. The
// relay ends with the wait for what the command left behind: a process that still holds the
// pipe then finds it closed.
int RunThroughShell(const std::string& command_line);

// As RunThroughShell, for a command line of one simple command, which the shell runs in its own
// place ("exec" in front; the line may then be 5 bytes shorter). The status is that command's,
// as a shell that waited for it would have reported it: a command ended by a signal that reached
// the console too (the process group's) as ended by that signal, one ended by any other signal
// as ended with the exit code 128 + its number. So sudo, which ends as its manager console
// ended, speaks for it whatever a signal to the process group does to a shell.
int RunInPlaceOfShell(const std::string& command_line);

#endif  // KORVEL_DISPLAY_DATA_SHELL_RUNNER_H
