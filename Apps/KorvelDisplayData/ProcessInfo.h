#ifndef KORVEL_DISPLAY_DATA_PROCESS_INFO_H
#define KORVEL_DISPLAY_DATA_PROCESS_INFO_H

#include <sys/types.h>

#include <string>
#include <vector>

// What /proc tells of other processes, for the lines that name one to the operator.

// "P (user: program, N arguments not shown)", or "P (ended)" when /proc has no such process any
// more. The user is the process's real user, by name when the password database knows it; the
// program is as DescribeProcessProgram shows it, and no argument is shown: one may be a key
// string.
std::string DescribeProcess(pid_t pid);

// "P (program, N arguments not shown)": the program a process runs, as its first argument
// names it, shown and cut as DescribeProcess shows a command line, and how many arguments
// follow, never what they are: a process the manager console left behind may have been given a
// key string. "P (ended)" when /proc has no such process any more.
std::string DescribeProcessProgram(pid_t pid);

// A user by name when the password database knows it, else by number; shown inert.
std::string UserName(long uid);

// Whether the process runs: /proc has it, and it is no zombie.
bool ProcessRuns(pid_t pid);

// The children of this process that still run (a child that has ended but was not yet waited
// for is left out), in the order of their numbers.
std::vector<pid_t> RunningChildren();

// The process that took the flock on `fd`'s file, as /proc/locks lists it (never one that waits
// for it); 0 when not known. It may have ended since, its descriptor handed on.
long FlockHolder(int fd);

// A process other than this one that holds the flock on `fd`'s file: one of its descriptors
// on that file holds it (/proc/P/fdinfo), whether it took the lock or was handed the
// descriptor by a process that has ended since. Never one that only has the file open, as a
// console waiting for the lock has. 0 when none can be seen (a process of another user is out
// of sight to all but root).
long ProcessHoldingFlock(int fd);

#endif  // KORVEL_DISPLAY_DATA_PROCESS_INFO_H
