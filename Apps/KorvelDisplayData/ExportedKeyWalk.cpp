#include "ExportedKeyWalk.h"

#include <glob.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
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
// sudo a match in a folder the invoking user may not list is no match: its name is not shown.
std::vector<std::string> Expanded(const std::vector<std::string>& named) {
  std::vector<std::string> paths;
  for (const std::string& path : named) {
    glob_t matched{};
    std::vector<std::string> matches;
    if (path.find_first_of("*?[") != std::string::npos &&
        glob(path.c_str(), 0, nullptr, &matched) == 0) {
      std::copy_if(matched.gl_pathv, matched.gl_pathv + matched.gl_pathc,
                   std::back_inserter(matches), [](const char* match) {
                     const std::string_view shown = match;
                     const std::size_t slash = shown.rfind('/');
                     return InvokerMayList(slash == std::string_view::npos ? std::string(".")
                                           : slash == 0                    ? std::string("/")
                                                        : std::string(shown.substr(0, slash)));
                   });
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
  std::vector<std::string> once;
  std::set<std::string> seen;
  for (const std::string& path : Expanded(named)) {
    char* resolved = realpath(path.c_str(), nullptr);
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
    // Under sudo, a file the invoking user could change is not opened, and one with no <keys>
    // line counts as not read (InvokerAccess.h).
    if (!InvokerCannotChange(paths[i])) continue;
    ExportedKeyWalk walk(
        [&](std::int64_t number, const ExportedKey& key) { each(i, number, key); });
    const ExportedKeysRead outcome =
        ReadExportedKeys(paths[i], walk, ExportedKeysSource::kRegularFile);
    read[i] = outcome == ExportedKeysRead::kRead ||
              (outcome == ExportedKeysRead::kNoKeysLine && !UnderSudo());
    walk.FileEnd();
  }
  return read;
}
