#include "WorkstationLock.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Interruption.h"
#include "Output.h"
#include "PrintableName.h"
#include "ProcessInfo.h"
#include "ProductPaths.h"

namespace {

// The descriptor through which this process holds the lock; -1 while it does not.
int g_held = -1;

// How long one wait for the lock lasts before it is tried again.
constexpr long kRetryNanoseconds = 100'000'000;
// How often the lock is taken again when its path names another file once it is held: only root
// can replace the file, and a file replaced that often is refused rather than chased for ever.
constexpr int kMostTakes = 10;

// Why the lock was refused, for the line that says so; empty while nothing is wrong.
std::string g_refusal;

// The folder of the lock file.
std::string LockFolder() {
  const std::string path = kLockPath;
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether `status` is of a file that only the lock's owner may change: its owner's, written by
// no group and no other user. Says why not in g_refusal.
bool OwnersAlone(const struct stat& status, const std::string& what) {
  if (status.st_uid != kLockOwner) {
    g_refusal = what + " is not root's";
  } else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    g_refusal = what + " may be written by others than root";
  } else {
    return true;
  }
  return false;
}

// Whether `gid` may be the group of a lock file its group may open: the lock's group
// (kLockGroup, as the group database names it now), or the lock owner's own group (root's,
// where only root is), which a file made where kLockGroup did not exist yet has.
bool OfTheLockGroup(gid_t gid) {
  group entry{};
  group* found = nullptr;
  char buffer[4096];
  if (getgrnam_r(kLockGroup, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->gr_gid == gid) {
    return true;
  }
  passwd owner{};
  passwd* owner_found = nullptr;
  return getpwuid_r(kLockOwner, &owner, buffer, sizeof buffer, &owner_found) == 0 &&
         owner_found != nullptr && owner_found->pw_gid == gid;
}

// A group by its name, or its number when the group database has none; shown inert.
std::string GroupName(gid_t gid) {
  group entry{};
  group* found = nullptr;
  char buffer[4096];
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return PrintableName(found->gr_name);
  }
  return std::to_string(gid);
}

// Whether the lock file itself is one only root and the lock's group may hold: no other user
// may open it (whoever can open it can flock it, and keep root waiting), and no other name
// leads to it (a hard link elsewhere, to a file of root's, would let its readers hold it).
bool HeldByTheGroupAlone(const struct stat& status) {
  if (!OwnersAlone(status, "it")) return false;
  if ((status.st_mode & (S_IROTH | S_IWOTH | S_IXOTH)) != 0) {
    g_refusal = "it may be opened by others than root and the group " + std::string(kLockGroup);
  } else if ((status.st_mode & S_IRWXG) != 0 && !OfTheLockGroup(status.st_gid)) {
    g_refusal = "its group " + GroupName(status.st_gid) + " may open it, not the group " +
                std::string(kLockGroup) + " alone";
  } else if (status.st_nlink != 1) {
    g_refusal = "it has " + std::to_string(status.st_nlink) + " links, not one";
  } else {
    return true;
  }
  return false;
}

// Makes the lock file (and its folder) where they are missing, as the package's tmpfiles.d line
// does at boot: only the lock's owner can, a folder writable by it alone, a file its group may
// read. Returns the descriptor of the new file, or -1 with errno (EEXIST: another made it first).
int MakeLockFile(int flags) {
  if (geteuid() != kLockOwner) {
    errno = ENOENT;
    return -1;
  }
  // The modes are set, not asked of the umask: a root whose umask is 077 would otherwise make a
  // folder that no member of the group could enter until the next boot.
  if (::mkdir(LockFolder().c_str(), 0755) == 0) {
    ::chmod(LockFolder().c_str(), 0755);
  } else if (errno != EEXIST) {
    return -1;
  }
  const int fd = ::open(kLockPath, flags | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return -1;
  group entry{};
  group* found = nullptr;
  char buffer[4096];
  const bool grouped = getgrnam_r(kLockGroup, &entry, buffer, sizeof buffer, &found) == 0 &&
                       found != nullptr && fchown(fd, static_cast<uid_t>(-1), found->gr_gid) == 0;
  fchmod(fd, grouped ? 0640 : 0600);
  return fd;
}

// Opens the lock file, making it when there is none and this is its owner. Read-only is enough
// for flock, and lets the members of the lock's group take it. Refused (-1, with g_refusal) when
// its folder or the file may be changed by others than the lock's owner: anyone who could
// replace or remove it could let a second change run beside the first. Not through a link, and
// never a FIFO or a device that an open could block on: -1 with errno then.
int OpenLockFile() {
  struct stat folder {};
  if (::lstat(LockFolder().c_str(), &folder) == 0 &&
      (!S_ISDIR(folder.st_mode) || !OwnersAlone(folder, "its folder"))) {
    if (g_refusal.empty()) g_refusal = "its folder is not a folder";
    return -1;
  }
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = ::open(kLockPath, kFlags);
    if (fd < 0 && errno == ENOENT) fd = MakeLockFile(kFlags);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  struct stat status {};
  if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  if (fd >= 0 && !HeldByTheGroupAlone(status)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// The descriptor that KORVEL_LOCK_FD names, when it is open on the same file as `lock`; -1
// otherwise. It is made close-on-exec, so that the manager console does not inherit it.
int HandedOverDescriptor(int lock) {
  const char* named = std::getenv(kLockDescriptorVariable);
  if (named == nullptr || *named == '\0') return -1;
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(named, &end, 10);
  if (*end != '\0' || errno != 0 || fd < 0 || fd > 1'000'000 || fd == lock) return -1;
  const int handed = static_cast<int>(fd);
  if (fcntl(handed, F_GETFD) < 0 || !SameFile(handed, lock)) return -1;
  fcntl(handed, F_SETFD, FD_CLOEXEC);
  return handed;
}

void SayWaiting(int fd) {
  // The process whose descriptor holds the lock, as its open file descriptions tell: a console
  // waiting for the lock has the file open too, and holds nothing. Out of sight of those (the
  // processes of another user), the one /proc/locks says took it, while that one runs.
  long holder = ProcessHoldingFlock(fd);
  if (holder == 0) {
    holder = FlockHolder(fd);
    if (holder > 0 && !ProcessRuns(static_cast<pid_t>(holder))) holder = 0;
  }
  const std::string who = holder > 0 ? "process " + DescribeProcess(static_cast<pid_t>(holder))
                                     : std::string("a process that cannot be named");
  PrintLine(stderr,
            "KorvelDisplayData: waiting for " + who + ", which holds the lock " +
                PrintableName(kLockPath) + ": ",
            "another change is being made on this workstation.");
}

// Says that the lock could not be `what` ("opened", "taken") and why (g_refusal, or errno),
// and gives the action's result.
short NotTaken(const char* what) {
  if (!g_refusal.empty()) {
    PrintLine(stderr, "KorvelDisplayData: the lock " + PrintableName(kLockPath) + " is refused: ",
              g_refusal + "; nothing was run.");
  } else {
    PrintLine(stderr,
              "KorvelDisplayData: the lock " + PrintableName(kLockPath) + " could not be " + what,
              std::string(": ") + std::strerror(errno) + "; nothing was run.");
  }
  return kLockNotTaken;
}

// Whether the lock's path still names the file open on `fd`: one removed or replaced while this
// process waited for it locks nothing that a later console would take.
bool StillTheLockFile(int fd) {
  struct stat named {};
  struct stat held {};
  return ::lstat(kLockPath, &named) == 0 && fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

}  // namespace

short TakeWorkstationLock() {
  // Taken once per process: a second action in the same process (a test, a fuzz target) must
  // not wait for the lock that the first one holds.
  if (g_held >= 0) return 0;
  g_refusal.clear();
  // Held back while it waits, so that an interruption is taken between two tries and ends the
  // wait at once, whatever the console does with the signal otherwise.
  const InterruptionsHeldBack held_back;
  const sigset_t heeded = InterruptionSignalsHeeded();
  bool said = false;
  for (int take = 1;; ++take) {
    if (take > kMostTakes) {
      g_refusal = "its path named another file each of " + std::to_string(kMostTakes) +
                  " times it was taken";
      return NotTaken("taken");
    }
    const int opened = OpenLockFile();
    if (opened < 0) return NotTaken("opened");
    const int handed = HandedOverDescriptor(opened);
    const int lock = handed >= 0 ? handed : opened;
    if (handed >= 0) ::close(opened);

    while (flock(lock, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        ::close(lock);
        return NotTaken("taken");
      }
      if (!said) SayWaiting(lock);
      said = true;
      const timespec retry{0, kRetryNanoseconds};
      const int signal = sigtimedwait(&heeded, nullptr, &retry);
      if (signal > 0) NoteInterruption(signal);
      if (const int interruption = TakeHeldInterruptions()) {
        ::close(lock);
        PrintLine(stderr, "KorvelDisplayData: interrupted while waiting for the lock; ",
                  "nothing was run.");
        return InterruptedResult(interruption);
      }
    }
    if (StillTheLockFile(lock)) {
      // The descriptor stays open, and the lock held, until the console ends.
      g_held = lock;
      return 0;
    }
    ::close(lock);
  }
}
