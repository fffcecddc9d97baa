#include "InvokerAccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

struct Invoker {
  uid_t uid = 0;
  std::vector<gid_t> groups;
};

// The user who ran sudo, when this is a root run through sudo for another user; nothing
// otherwise. A SUDO_UID that is no number is a user with no rights.
std::optional<Invoker> FindInvoker() {
  const char* named = std::getenv("SUDO_UID");
  if (named == nullptr || *named == '\0' || geteuid() != 0) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long uid = std::strtoul(named, &end, 10);
  if (*end != '\0' || errno != 0) return Invoker{static_cast<uid_t>(-1), {}};
  // Root that ran sudo may read all there is.
  if (uid == 0) return std::nullopt;
  Invoker invoker{static_cast<uid_t>(uid), {}};
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(invoker.uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
      groups.resize(static_cast<std::size_t>(count));
      getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count);
    }
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    invoker.groups = groups;
  }
  return invoker;
}

const std::optional<Invoker>& TheInvoker() {
  static const std::optional<Invoker> invoker = FindInvoker();
  return invoker;
}

// The permission bits `status` grants the invoker: its owner's, its group's or the others'.
mode_t Granted(const struct stat& status, const Invoker& invoker) {
  if (status.st_uid == invoker.uid) return (status.st_mode >> 6) & 7;
  const bool member = std::find(invoker.groups.begin(), invoker.groups.end(), status.st_gid) !=
                      invoker.groups.end();
  return member ? (status.st_mode >> 3) & 7 : status.st_mode & 7;
}

}  // namespace

bool UnderSudo() { return TheInvoker().has_value(); }

bool InvokerCannotChange(const std::string& path) {
  const std::optional<Invoker>& invoker = TheInvoker();
  if (!invoker) return true;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  const std::string file = resolved;
  std::free(resolved);
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == 0 ? "/" : file.substr(0, slash);
  struct stat file_status {};
  struct stat folder_status {};
  if (::stat(file.c_str(), &file_status) != 0 || !S_ISREG(file_status.st_mode) ||
      ::stat(folder.c_str(), &folder_status) != 0) {
    return false;
  }
  const bool folder_writable = (Granted(folder_status, *invoker) & 2) != 0;
  const bool sticky_elsewhere =
      (folder_status.st_mode & S_ISVTX) != 0 && folder_status.st_uid != invoker->uid;
  return file_status.st_uid != invoker->uid && (Granted(file_status, *invoker) & 2) == 0 &&
         (!folder_writable || sticky_elsewhere);
}

bool InvokerMayList(const std::string& folder) {
  const std::optional<Invoker>& invoker = TheInvoker();
  if (!invoker) return true;
  struct stat status {};
  return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         (Granted(status, *invoker) & 5) == 5;
}
