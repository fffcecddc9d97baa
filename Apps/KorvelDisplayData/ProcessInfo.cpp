#include "ProcessInfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PrintableName.h"

namespace {

// Longer command lines are cut: the line that names a process stays one line of a terminal.
constexpr std::size_t kLongestCommandShown = 200;

// A file of /proc/P, whole; empty when it cannot be read. The process may end while it is read
// (read(2) then fails with ESRCH): what was read so far is all there is.
std::string ProcFile(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return text;
}

// "program, N arguments not shown": the program a process runs, as its first argument names
// it, shown inert and cut, and how many arguments follow, never what they are; empty when the
// process has gone (or is a kernel thread).
std::string ProgramAndCount(pid_t pid) {
  const std::string arguments = ProcFile(pid, "cmdline");
  const std::size_t program_end = std::min(arguments.find('\0'), arguments.size());
  std::string shown =
      PrintableName(arguments.substr(0, std::min(program_end, kLongestCommandShown)));
  if (program_end > kLongestCommandShown) shown += "...";
  const auto count = static_cast<std::size_t>(std::count(
      arguments.begin() + static_cast<std::ptrdiff_t>(program_end), arguments.end(), '\0'));
  // The NUL that ends the program's name is not an argument's.
  const std::size_t given = count > 0 ? count - 1 : 0;
  if (given > 0) {
    shown +=
        ", " + std::to_string(given) + (given == 1 ? " argument" : " arguments") + " not shown";
  }
  return shown;
}

// The field after `label` in /proc/P/status ("Uid:\t0\t0\t0\t0"), as a number; -1 when absent.
long StatusNumber(const std::string& status, const char* label) {
  const std::size_t at = status.find(std::string("\n") + label);
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + 1 + std::strlen(label), nullptr, 10);
}

}  // namespace

std::string UserName(long uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer, sizeof buffer, &found) == 0 &&
      found != nullptr) {
    return PrintableName(found->pw_name);
  }
  return std::to_string(uid);
}

namespace {

// The status file, or empty when the process has gone or has ended and waits to be reaped.
std::string LiveStatus(pid_t pid) {
  const std::string status = "\n" + ProcFile(pid, "status");
  const std::size_t state = status.find("\nState:");
  if (state == std::string::npos) return {};
  const char* letter = status.c_str() + state + 7;
  while (*letter == '\t' || *letter == ' ') ++letter;
  return *letter == 'Z' || *letter == 'X' ? std::string() : status;
}

}  // namespace

std::string DescribeProcess(pid_t pid) {
  const std::string status = LiveStatus(pid);
  if (status.empty()) return std::to_string(pid) + " (ended)";
  return std::to_string(pid) + " (" + UserName(StatusNumber(status, "Uid:")) + ": " +
         ProgramAndCount(pid) + ")";
}

std::string DescribeProcessProgram(pid_t pid) {
  if (LiveStatus(pid).empty()) return std::to_string(pid) + " (ended)";
  return std::to_string(pid) + " (" + ProgramAndCount(pid) + ")";
}

bool ProcessRuns(pid_t pid) { return !LiveStatus(pid).empty(); }

std::vector<pid_t> RunningChildren() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  const long self = static_cast<long>(getpid());
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string status = LiveStatus(static_cast<pid_t>(pid));
    if (!status.empty() && StatusNumber(status, "PPid:") == self) {
      children.push_back(static_cast<pid_t>(pid));
    }
  }
  closedir(proc);
  std::sort(children.begin(), children.end());
  return children;
}

// The process that took the flock on `fd`'s file, as /proc/locks lists it, 0 when not known; and
// into `waiting` those that wait for it.
long FlockHolder(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return 0;
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return 0;
  long holder = 0;
  char line[256];
  while (std::fgets(line, sizeof line, locks) != nullptr) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the
    // number.
    const char* arrow = std::strstr(line, "->");
    const char* fields = arrow != nullptr ? arrow + 2 : line;
    char kind[16];
    char mode[16];
    char access[16];
    long pid = 0;
    char id[64];
    const char* format =
        arrow != nullptr ? " %15s %15s %15s %ld %63s" : "%*[^:]: %15s %15s %15s %ld %63s";
    if (std::sscanf(fields, format, kind, mode, access, &pid, id) == 5 &&
        std::strcmp(kind, "FLOCK") == 0 && std::strcmp(id, file) == 0) {
      if (arrow == nullptr && holder == 0) holder = pid;
    }
  }
  std::fclose(locks);
  return holder;
}

namespace {

// Whether /proc/P/fdinfo/N says that descriptor holds a flock ("lock:\t1: FLOCK ..."): its open
// file description took it, or was handed it.
bool HoldsFlock(long pid, const char* descriptor) {
  const std::string info =
      ProcFile(static_cast<pid_t>(pid), (std::string("fdinfo/") + descriptor).c_str());
  for (std::size_t at = info.find("lock:"); at != std::string::npos;
       at = info.find("lock:", at + 1)) {
    if ((at == 0 || info[at - 1] == '\n') && info.find("FLOCK", at) < info.find('\n', at)) {
      return true;
    }
  }
  return false;
}

}  // namespace

long ProcessHoldingFlock(int fd) {
  struct stat held {};
  if (fstat(fd, &held) != 0) return 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  const long self = static_cast<long>(getpid());
  long found = 0;
  while (found == 0) {
    const dirent* entry = readdir(proc);
    if (entry == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == self) continue;
    const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
    DIR* open_files = opendir(descriptors.c_str());
    if (open_files == nullptr) continue;
    while (const dirent* file = readdir(open_files)) {
      struct stat status {};
      if (file->d_name[0] != '.' && fstatat(dirfd(open_files), file->d_name, &status, 0) == 0 &&
          status.st_dev == held.st_dev && status.st_ino == held.st_ino &&
          HoldsFlock(pid, file->d_name)) {
        found = pid;
        break;
      }
    }
    closedir(open_files);
  }
  closedir(proc);
  return found;
}
