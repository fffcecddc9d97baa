#include "ExportedKeyWalk.h"

#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>

#include "CalendarDate.h"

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

std::vector<std::string> NamedOnce(const std::vector<std::string>& paths) {
  std::vector<std::string> once;
  std::set<std::string> named;
  for (const std::string& path : paths) {
    char* resolved = realpath(path.c_str(), nullptr);
    const std::string identity = resolved != nullptr ? resolved : path;
    std::free(resolved);
    if (named.insert(identity).second) once.push_back(path);
  }
  return once;
}

std::vector<bool> WalkExportedKeys(
    const std::vector<std::string>& paths,
    const std::function<void(std::size_t, std::int64_t, const ExportedKey&)>& each) {
  std::vector<bool> read(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ExportedKeyWalk walk(
        [&](std::int64_t number, const ExportedKey& key) { each(i, number, key); });
    read[i] = ReadExportedKeys(paths[i], walk, ExportedKeysSource::kRegularFile) !=
              ExportedKeysRead::kNotRead;
    walk.FileEnd();
  }
  return read;
}
