#ifndef KORVEL_DISPLAY_DATA_WORKSTATION_LOCK_H
#define KORVEL_DISPLAY_DATA_WORKSTATION_LOCK_H

// One change at a time on a workstation: -d, -S and -w hold an exclusive flock(2) on the lock
// file (kLockPath) for their whole action, as the collection's tasks do for theirs. The
// printing actions and --metrics take no lock.
//
// Who may take it: the lock file and its folder are the lock owner's (root's) and writable by no
// one else, and the file is readable by the lock's group, so only root and that group's members
// can open it at all. A lock file or folder that others may change is refused: whoever could
// remove or replace the file could let a second change run beside the first. After taking the
// lock, the console checks that the path still names the file it locked, and starts again when
// not.
//
// The hand-over: a task that holds the lock and starts the console gives it the descriptor it
// holds the lock through (not close-on-exec) and names it in KORVEL_LOCK_FD. The console then
// takes the lock through that descriptor, which succeeds at once because the open file it
// refers to holds it already. Only a descriptor open on the lock file itself is used, and it
// is waited for like any other when it does not hold the lock: the variable cannot let a run
// past a lock that another holds.

// The environment variable that names a descriptor holding the lock.
inline constexpr char kLockDescriptorVariable[] = "KORVEL_LOCK_FD";

// The result of an action whose lock file could not be opened: nothing was run.
inline constexpr short kLockNotTaken = 4;

// Takes the workstation's lock, held from then on until the console ends. When another holds
// it, says once on standard error that it waits, and for which process (as /proc/locks tells,
// with its user and command line), then waits. Returns 0 once the lock is held; 128 + N when
// interruption N (Interruption.h) came while it waited; kLockNotTaken, said on standard error,
// when the lock file could not be opened or was refused. Nothing is run in the last two cases.
// Once held, a later call returns 0 at once.
short TakeWorkstationLock();

#endif  // KORVEL_DISPLAY_DATA_WORKSTATION_LOCK_H
