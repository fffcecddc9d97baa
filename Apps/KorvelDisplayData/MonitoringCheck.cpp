#include "MonitoringCheck.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "CalendarDate.h"
#include "CustomerData.h"
#include "ExportedKeyWalk.h"
#include "KeyImportReport.h"
#include "KeyStorePaths.h"
#include "KeyStoreReading.h"
#include "Output.h"
#include "PrintableName.h"
#include "ProductPaths.h"
#include "Settings.h"

namespace {

enum Status : short { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

constexpr std::string_view kStatusWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// How urgent a status is, for ordering findings: what cannot be read could hide a critical
// finding, so it comes before a warning.
int Urgency(Status status) {
  switch (status) {
    case kCritical:
      return 3;
    case kUnknown:
      return 2;
    case kWarning:
      return 1;
    case kOk:
      break;
  }
  return 0;
}

constexpr std::string_view kUsage =
    "Usage: KorvelDisplayData --check [--warning=DAYS] [--critical=DAYS] "
    "[<exported key file> ...]";

struct Bounds {
  std::int64_t warning = 30;
  std::int64_t critical = 7;
};

// A whole number of days: one to nine decimal digits.
std::optional<std::int64_t> Days(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t days = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    days = days * 10 + (c - '0');
  }
  return days;
}

// Text from a file as the check shows it: printable, on one line, without '|'.
std::string Shown(std::string_view bytes) {
  const std::string printable = PrintableName(bytes);
  std::string shown;
  shown.reserve(printable.size());
  for (const char c : printable) {
    if (c == '|') {
      shown += "\\x7c";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string Plural(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

struct Finding {
  Status status;
  std::int64_t order;  // within a status: the sooner expiry first; else as found
  std::string text;
};

// A stored module as a finding names it.
std::string ModuleWords(const KeyStoreReading& store, const ShownModule& module) {
  std::string words = "module " + std::to_string(module.module) + " of application " +
                      std::to_string(module.application);
  if (module.has_application_name || module.has_module_name) {
    words += " (" + Shown(store.ApplicationName(module));
    if (module.has_application_name && module.has_module_name) words += ", ";
    words += Shown(store.ModuleName(module)) + ")";
  }
  return words;
}

// An exported key as a finding names it: its number, its file, and its names as the file writes
// them, else its numbers.
std::string KeyWords(std::int64_t number, const std::string& path, const ExportedKey& key) {
  const std::string application = !key[kApplicationName].empty()
                                      ? Shown(key[kApplicationName])
                                      : "application " + Shown(key[kApplicationId]);
  const std::string module =
      !key[kModuleName].empty() ? Shown(key[kModuleName]) : "module " + Shown(key[kModuleId]);
  return "key " + std::to_string(number) + " of " + Shown(path) + " (" + application + ", " +
         module + ")";
}

// The finding of a stored key that expires, if any: `days_left` from today to its expiration
// date, negative once it has expired. `key_words` names the key; it is asked for only when there
// is a finding, as most keys have none.
template <typename KeyWordsFunction>
std::optional<Finding> ExpiryFinding(std::int64_t days_left, const Bounds& bounds,
                                     KeyWordsFunction key_words, std::string_view date) {
  const Status status = days_left < 0 || days_left < bounds.critical ? kCritical
                        : days_left < bounds.warning                 ? kWarning
                                                                     : kOk;
  if (status == kOk) return std::nullopt;
  const std::string shown_date = Shown(date);
  if (days_left < 0) {
    const std::int64_t ago = -days_left - 1;
    return Finding{kCritical, days_left,
                   key_words() + " expired " +
                       (ago == 0 ? std::string("today") : Plural(ago, "day", "days") + " ago") +
                       " (expiration date " + shown_date + ")"};
  }
  return Finding{status, days_left,
                 key_words() + (days_left == 0 ? " expires at the end of today, " + shown_date
                                               : " expires in " + Plural(days_left, "day", "days") +
                                                     ", on " + shown_date)};
}

// A performance datum: 'label'=value;warn;crit;min;max, "U" for a value not known.
std::string Datum(std::string_view label, std::optional<std::int64_t> value,
                  std::string_view bounds) {
  return std::string(label) + "=" + (value ? std::to_string(*value) : "U") + ";" +
         std::string(bounds);
}

class Check {
 public:
  Check(const Bounds& bounds, std::int64_t now) : bounds_(bounds), now_(now) {}

  void ReadKeys(const std::vector<std::string>& files) {
    const std::vector<std::string> paths = NamedOnce(files);
    const std::string store_path = gDefaultLinuxDataPath + gDefaultLinuxKeysFile;
    KeyStoreReading store(store_path, !paths.empty());
    if (!store.readable()) Add(kUnknown, "no key store could be read at " + Shown(store_path));
    const std::int64_t today = WholeDaysBetween(0, now_);
    const std::vector<bool> read =
        WalkExportedKeys(paths, [&](std::size_t file, std::int64_t number, const ExportedKey& key) {
          const std::optional<std::int64_t> expires = ExpirySeconds(key);
          if (!expires || !store.readable()) return;
          if (!store.stored().Holds(key[kApplicationId], key[kModuleId], key[kKeyId])) return;
          store.stored().Date(key[kApplicationId], key[kModuleId], key[kKeyId]);
          const std::int64_t days_left = WholeDaysBetween(0, *expires) - 1 - today;
          if (!days_left_ || days_left < *days_left_) {
            days_left_ = days_left;
            nearest_date_ = Shown(key[kExpirationDate]);
          }
          const auto key_words = [&] { return KeyWords(number, paths[file], key); };
          if (auto finding = ExpiryFinding(days_left, bounds_, key_words, key[kExpirationDate])) {
            findings_.push_back(std::move(*finding));
          }
        });
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (!read[i]) Add(kUnknown, "no exported key file could be read at " + Shown(paths[i]));
    }
    if (!store.readable()) return;
    keys_ = modules_empty_ = keys_undated_ = 0;
    for (const ShownModule& module : store.shown()) {
      const auto keys = static_cast<std::int64_t>(module.keys);
      *keys_ += keys;
      if (keys == 0) {
        ++*modules_empty_;
        Add(kWarning, ModuleWords(store, module) + " holds no key");
      }
      const std::int64_t undated = keys - store.stored().Dated(module.application, module.module);
      if (undated > 0) {
        *keys_undated_ += undated;
        Add(kWarning, Plural(undated, "key", "keys") + " of " + ModuleWords(store, module) +
                          (undated == 1 ? " has" : " have") + " no known expiry");
      }
    }
  }

  void ReadCustomerDetails() {
    const std::string path = customerpath + customerfile;
    customerData details;
    if (getcustomerinfo(details, path) != 0) {
      Add(kWarning, "no customer details file could be read at " + Shown(path));
      return;
    }
    std::string missing;
    details_missing_ = 0;
    for (const NamedDetail& detail : kDetailsInEntryOrder) {
      if (FilledIn(details.*detail.field)) continue;
      ++*details_missing_;
      std::string name(detail.name);
      std::replace(name.begin(), name.end(), '_', ' ');
      missing += (missing.empty() ? "" : ", ") + name;
    }
    if (!missing.empty()) Add(kWarning, "customer details missing: " + missing);
  }

  void ReadLastImport() {
    ImportCounts counts;
    if (CountKeyImport(kImportReportPath, counts) && counts.imported < counts.total) {
      Add(kWarning, "last key import: " + std::to_string(counts.imported) + " out of " +
                        std::to_string(counts.total) + " keys imported");
    }
  }

  Status Print(std::FILE* out) {
    std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
      if (a.status != b.status) return Urgency(a.status) > Urgency(b.status);
      return a.order < b.order;
    });
    const Status status = findings_.empty() ? kOk : findings_.front().status;
    const std::string bounds =
        std::to_string(bounds_.warning) + ":;" + std::to_string(bounds_.critical) + ":;;";
    const std::string data = Datum("days_left", days_left_, bounds) + " " +
                             Datum("keys", keys_, ";;0;") + " " +
                             Datum("modules_empty", modules_empty_, "0;;0;") + " " +
                             Datum("keys_undated", keys_undated_, "0;;0;") + " " +
                             Datum("details_missing", details_missing_, "0;;0;5");
    const std::string headline = findings_.empty() ? Summary() : findings_.front().text;
    WriteLine(out, "KORVEL " + std::string(kStatusWords[status]) + " - ", headline + " | " + data);
    for (std::size_t i = 1; i < findings_.size(); ++i) WriteLine(out, findings_[i].text, {});
    Flush(out);
    return status;
  }

 private:
  // A finding that no expiry orders: after those that one does, in the order found.
  void Add(Status status, std::string text) {
    findings_.push_back({status, std::numeric_limits<std::int64_t>::max(), std::move(text)});
  }

  // The first line's words when nothing is wrong.
  std::string Summary() const {
    if (!keys_ || *keys_ == 0) return "the key store holds no key";
    std::string summary = Plural(*keys_, "key", "keys") + " stored, each dated";
    if (days_left_) {
      summary += "; the nearest expires in " + Plural(*days_left_, "day", "days") + ", on " +
                 nearest_date_;
    }
    return summary;
  }

  Bounds bounds_;
  std::int64_t now_;
  std::vector<Finding> findings_;
  std::optional<std::int64_t> days_left_;
  std::string nearest_date_;
  std::optional<std::int64_t> keys_;
  std::optional<std::int64_t> modules_empty_;
  std::optional<std::int64_t> keys_undated_;
  std::optional<std::int64_t> details_missing_;
};

}  // namespace

short printcheck(const std::vector<std::string>& arguments, std::int64_t now, std::FILE* out) {
  Bounds bounds;
  std::vector<std::string> files;
  bool options = true;
  for (const std::string& argument : arguments) {
    const std::string_view text = argument;
    if (options && text == "--") {
      options = false;
      continue;
    }
    if (!options || text.substr(0, 2) != "--") {
      files.push_back(argument);
      continue;
    }
    const std::string_view name = text.substr(0, text.find('='));
    std::int64_t* target = name == "--warning"    ? &bounds.warning
                           : name == "--critical" ? &bounds.critical
                                                  : nullptr;
    const std::optional<std::int64_t> days =
        name.size() < text.size() ? Days(text.substr(name.size() + 1)) : std::nullopt;
    if (target == nullptr || !days) {
      const std::string why = target == nullptr
                                  ? "unknown option " + Shown(argument)
                                  : Shown(argument) + " is not a whole number of days";
      WriteLine(out, "KORVEL UNKNOWN - ", why);
      WriteLine(out, kUsage, {});
      Flush(out);
      return kUnknown;
    }
    *target = *days;
  }
  Check check(bounds, now);
  check.ReadKeys(files);
  check.ReadCustomerDetails();
  check.ReadLastImport();
  return check.Print(out);
}
