#include "ExportedKeyWalk.h"

#include <glob.h>

#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>

#include "CalendarDate.h"
#include "InvokerAccess.h"

namespace {

// One pass over an exported key file.
class ExportedKeyWalk : public ExportedKeyVisitor {
 public:
  explicit ExportedKeyWalk(std::function<void(std::int64_t, const ExportedKey&)> each)
      : each_(std::move(each)) {}

  void Value(ExportedKeyField field, std::string_view /*label*/, std::string_view value) override {
    key_[field].assign(value);
    pending_ = true;
  }

  void FileEnd() {
    if (pending_) KeyEnd();
  }

  void KeyEnd() override {
    each_(++number_, key_);
    for (std::string& value : key_) value.clear();
    pending_ = false;
  }

 private:
  std::function<void(std::int64_t, const ExportedKey&)> each_;
  ExportedKey key_{};
  std::int64_t number_ = 0;
  bool pending_ = false;
};

}  // namespace

std::optional<std::int64_t> ExpirySeconds(const ExportedKey& key) {
  const std::optional<std::int64_t> day = DayStartSeconds(key[kExpirationDate]);
  if (!day) return std::nullopt;
  return *day + kSecondsPerDay;
}

namespace {

// `named` with each shell pattern (a path holding '*', '?' or '[') replaced by the files it
// matches, in glob(3)'s order; a pattern that matches none stays, to be said as not read. Under
// sudo the patterns are expanded with the invoking user's rights: a folder it may not search or
// list, at any level, yields no match, and no name from it is shown.
std::vector<std::string> Expanded(const std::vector<std::string>& named) {
  const AsInvoker as_invoker;
  std::vector<std::string> paths;
  for (const std::string& path : named) {
    glob_t matched{};
    std::vector<std::string> matches;
    if (as_invoker.ok() && path.find_first_of("*?[") != std::string::npos &&
        glob(path.c_str(), 0, nullptr, &matched) == 0) {
      matches.assign(matched.gl_pathv, matched.gl_pathv + matched.gl_pathc);
    }
    globfree(&matched);
    if (matches.empty()) {
      paths.push_back(path);
    } else {
      paths.insert(paths.end(), matches.begin(), matches.end());
    }
  }
  return paths;
}

}  // namespace

std::vector<std::string> NamedOnce(const std::vector<std::string>& named) {
  const std::vector<std::string> paths = Expanded(named);
  // Resolved with the invoking user's rights under sudo: a path it may not follow stays as it is
  // named, whether or not a file is there.
  const AsInvoker as_invoker;
  std::vector<std::string> once;
  std::set<std::string> seen;
  for (const std::string& path : paths) {
    char* resolved = as_invoker.ok() ? realpath(path.c_str(), nullptr) : nullptr;
    const std::string identity = resolved != nullptr ? resolved : path;
    std::free(resolved);
    if (seen.insert(identity).second) once.push_back(path);
  }
  return once;
}

std::vector<bool> WalkExportedKeys(
    const std::vector<std::string>& paths,
    const std::function<void(std::size_t, std::int64_t, const ExportedKey&)>& each) {
  std::vector<bool> read(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Under sudo, the file is opened as the invoking user and judged once open; one with no
    // <keys> line counts as not read (InvokerAccess.h).
    const UniqueFd file = OpenExportedKeyFile(paths[i]);
    if (!file) continue;
    ExportedKeyWalk walk(
        [&](std::int64_t number, const ExportedKey& key) { each(i, number, key); });
    const ExportedKeysRead outcome = ReadExportedKeys(file, walk);
    read[i] = outcome == ExportedKeysRead::kRead ||
              (outcome == ExportedKeysRead::kNoKeysLine && !UnderSudo());
    walk.FileEnd();
  }
  return read;
}
