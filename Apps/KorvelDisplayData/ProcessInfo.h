#ifndef KORVEL_DISPLAY_DATA_PROCESS_INFO_H
#define KORVEL_DISPLAY_DATA_PROCESS_INFO_H

#include <sys/types.h>

#include <string>
#include <vector>

// What /proc tells of other processes, for the lines that name one to the operator.

// "P (user: command line)", or "P (ended)" when /proc has no such process any more. The user is
// the process's real user, by name when the password database knows it; the command line is its
// arguments joined by blanks, shown as PrintableName shows a name and cut after 200 bytes
// ("...").
std::string DescribeProcess(pid_t pid);

// "P (program, N arguments not shown)": the program a process runs, as its first argument
// names it, shown and cut as DescribeProcess shows a command line, and how many arguments
// follow, never what they are: a process the manager console left behind may have been given a
// key string. "P (ended)" when /proc has no such process any more.
std::string DescribeProcessProgram(pid_t pid);

// Whether the process runs: /proc has it, and it is no zombie.
bool ProcessRuns(pid_t pid);

// The children of this process that still run (a child that has ended but was not yet waited
// for is left out), in the order of their numbers.
std::vector<pid_t> RunningChildren();

// The process that took the flock on `fd`'s file, as /proc/locks lists it, 0 when not known; and
// into `waiting` those that wait for it.
long FlockHolder(int fd, std::vector<long>& waiting);

// A process other than this one that has `fd`'s file open and is not one of `waiting`, found
// through /proc/P/fd; 0 when none can be seen (a process of another user is out of sight to all
// but root). The process that took a flock may have ended while a child it handed the
// descriptor to holds it on.
long ProcessWithFileOpen(int fd, const std::vector<long>& waiting);

#endif  // KORVEL_DISPLAY_DATA_PROCESS_INFO_H
