#include "InvokerAccess.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace {

struct Invoker {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// The unprivileged user and group (nobody, nogroup): a SUDO_UID that is no number, or that names
// no user, has no more rights than they.
constexpr uid_t kNoOne = 65534;

// The user who ran sudo, when this is a root run through sudo for another user; nothing
// otherwise. A SUDO_UID that is no number, or names no user, is a user with no rights.
std::optional<Invoker> FindInvoker() {
  const char* named = std::getenv("SUDO_UID");
  if (named == nullptr || *named == '\0' || geteuid() != 0) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long uid = std::strtoul(named, &end, 10);
  if (*end != '\0' || errno != 0) return Invoker{kNoOne, kNoOne, {}};
  // Root that ran sudo may read all there is.
  if (uid == 0) return std::nullopt;
  Invoker invoker{static_cast<uid_t>(uid), kNoOne, {}};
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(invoker.uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    invoker.gid = found->pw_gid;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
      groups.resize(static_cast<std::size_t>(count));
      getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count);
    }
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    invoker.groups = groups;
  }
  if (invoker.groups.empty()) invoker.groups.push_back(invoker.gid);
  return invoker;
}

const std::optional<Invoker>& TheInvoker() {
  static const std::optional<Invoker> invoker = FindInvoker();
  return invoker;
}

// Whether the invoker may write the file `status` describes, by its permission bits: its
// owner's, its group's or the others'.
bool InvokerMayWrite(const struct stat& status, const Invoker& invoker) {
  if (status.st_uid == invoker.uid) return (status.st_mode & S_IWUSR) != 0;
  const bool member = std::find(invoker.groups.begin(), invoker.groups.end(), status.st_gid) !=
                      invoker.groups.end();
  return (status.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

}  // namespace

bool UnderSudo() { return TheInvoker().has_value(); }

AsInvoker::AsInvoker() {
  const std::optional<Invoker>& invoker = TheInvoker();
  if (!invoker) return;
  switched_ = true;
  group_ = getegid();
  const int count = getgroups(0, nullptr);
  groups_.resize(static_cast<std::size_t>(std::max(count, 0)));
  if (count > 0 && getgroups(count, groups_.data()) != count) groups_.clear();
  // The groups and the group first, while this is root; the user last.
  ok_ = setgroups(invoker->groups.size(), invoker->groups.data()) == 0 &&
        setegid(invoker->gid) == 0 && seteuid(invoker->uid) == 0;
}

AsInvoker::~AsInvoker() {
  if (!switched_) return;
  // Root again first, then its group and groups. A failure here leaves the rest of the run with
  // no more than the invoker's rights, never more.
  if (seteuid(0) != 0) return;
  if (setegid(group_) != 0) return;
  setgroups(groups_.size(), groups_.data());
}

UniqueFd OpenExportedKeyFile(const std::string& path) {
  const AsInvoker as_invoker;
  if (!as_invoker.ok()) return UniqueFd();
  UniqueFd file = OpenRegularTextFile(path);
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0) return UniqueFd();
  const std::optional<Invoker>& invoker = TheInvoker();
  if (invoker && (status.st_uid == invoker->uid || InvokerMayWrite(status, *invoker))) {
    return UniqueFd();
  }
  return file;
}
