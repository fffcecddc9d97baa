#include "Judgement.h"

#include <algorithm>
#include <limits>

#include "CalendarDate.h"
#include "CustomerData.h"
#include "FindingText.h"
#include "JudgementOptions.h"
#include "KeyStoreReading.h"

namespace {

// How urgent a state is, for ordering findings: what cannot be read could hide a critical
// finding, so it comes before a warning.
int Urgency(State state) {
  switch (state) {
    case State::kCritical:
      return 3;
    case State::kUnknown:
      return 2;
    case State::kWarning:
      return 1;
    case State::kOk:
      break;
  }
  return 0;
}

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

// A number of the store as written in a finding's subject.
std::int64_t Number(unsigned char number) { return static_cast<std::int64_t>(number); }

// An application's or a module's id as an exported key file writes it, as the number the store
// knows it by (0 to 255, in decimal digits); nothing for text that is no such number.
std::optional<std::int64_t> IdNumber(std::string_view text) {
  const std::optional<std::int64_t> number = text.size() <= 3 ? WholeDays(text) : std::nullopt;
  if (!number || *number > 255) return std::nullopt;
  return number;
}

}  // namespace

const std::vector<std::string_view> kFindingKinds = {
    "key_expired",       "key_expiring",       "store_unreadable",   "file_unreadable",
    "module_empty",      "keys_undated",       "details_unreadable", "details_missing",
    "import_incomplete", "settings_unreadable"};

std::string_view StateWord(State state) {
  constexpr std::string_view kWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  return kWords[static_cast<int>(state)];
}

std::optional<std::int64_t> DaysLeft(const ExportedKey& key, std::int64_t now) {
  const std::optional<std::int64_t> expires = ExpirySeconds(key);
  if (!expires) return std::nullopt;
  // The expiry is a midnight, so this is the days to it rounded up: 1 all through the last day.
  return WholeDaysBetween(0, *expires) - WholeDaysBetween(0, now);
}

Judgement::Judgement(const Bounds& bounds, std::int64_t now) : bounds_(bounds), now_(now) {}

Finding& Judgement::Add(std::string_view what, State state, std::string words) {
  sorted_ = false;
  Finding finding;
  finding.what = what;
  finding.state = state;
  finding.words = std::move(words);
  finding.order = std::numeric_limits<std::int64_t>::max();
  findings_.push_back(std::move(finding));
  return findings_.back();
}

std::optional<std::int64_t> Judgement::Key(const std::string& path, std::int64_t number,
                                           const ExportedKey& key, bool stored) {
  const std::optional<std::int64_t> left = DaysLeft(key, now_);
  if (!left || !stored) return left;
  if (!tally_.days_left || *left < *tally_.days_left) {
    tally_.days_left = left;
    tally_.nearest_date = Shown(key[kExpirationDate]);
  }
  const State state = *left <= bounds_.critical || *left <= 0 ? State::kCritical
                      : *left <= bounds_.warning              ? State::kWarning
                                                              : State::kOk;
  if (state == State::kOk) return left;
  const std::string date = Shown(key[kExpirationDate]);
  std::string words = KeyWords(number, path, key);
  if (*left <= 0) {
    words += " expired " +
             (*left == 0 ? std::string("today") : Plural(-*left, "day", "days") + " ago") +
             " (expiration date " + date + ")";
  } else {
    words += " has " + Plural(*left, "day", "days") + " left, to the end of " + date;
  }
  Finding& finding = Add(*left <= 0 ? "key_expired" : "key_expiring", state, std::move(words));
  finding.application = IdNumber(key[kApplicationId]);
  finding.module = IdNumber(key[kModuleId]);
  finding.file = path;
  finding.key_number = number;
  finding.days_left = left;
  finding.order = *left;
  return left;
}

void Judgement::FileUnread(const std::string& path) {
  // A shell pattern that is left as it was named matched no file it could read.
  const bool pattern = path.find_first_of("*?[") != std::string::npos;
  Add("file_unreadable", State::kUnknown,
      pattern ? "the pattern " + Shown(path) + " matches no exported key file"
              : "no exported key file could be read at " + Shown(path))
      .file = path;
}

void Judgement::SettingsUnread(const std::string& why) {
  // What the settings would have named is not watched: as unknown as a file that cannot be read.
  Add("settings_unreadable", State::kUnknown, why);
}

void Judgement::Store(KeyStoreReading& store, const std::string& path) {
  if (!store.readable()) {
    Add("store_unreadable", State::kUnknown, "no key store could be read at " + Shown(path)).file =
        path;
    return;
  }
  tally_.keys = tally_.modules_empty = tally_.keys_undated = 0;
  for (const ShownModule& module : store.shown()) {
    const auto keys = static_cast<std::int64_t>(module.keys);
    *tally_.keys += keys;
    if (keys == 0) {
      ++*tally_.modules_empty;
      Finding& finding =
          Add("module_empty", State::kWarning, ModuleWords(store, module) + " holds no key");
      finding.application = Number(module.application);
      finding.module = Number(module.module);
    }
    const std::int64_t undated = keys - store.stored().Dated(module.application, module.module);
    if (undated > 0) {
      *tally_.keys_undated += undated;
      Finding& finding = Add("keys_undated", State::kWarning,
                             Plural(undated, "key", "keys") + " of " + ModuleWords(store, module) +
                                 (undated == 1 ? " has" : " have") + " no known expiry");
      finding.application = Number(module.application);
      finding.module = Number(module.module);
    }
  }
}

void Judgement::Details(const customerData* details, const std::string& path) {
  if (details == nullptr) {
    Add("details_unreadable", State::kWarning,
        "no customer details file could be read at " + Shown(path))
        .file = path;
    return;
  }
  std::string missing;
  tally_.details_missing = 0;
  for (const NamedDetail& detail : kDetailsInEntryOrder) {
    if (FilledIn(details->*detail.field)) continue;
    ++*tally_.details_missing;
    std::string name(detail.name);
    std::replace(name.begin(), name.end(), '_', ' ');
    missing += (missing.empty() ? "" : ", ") + name;
  }
  if (!missing.empty())
    Add("details_missing", State::kWarning, "customer details missing: " + missing);
}

void Judgement::Import(const ImportCounts* counts) {
  if (counts != nullptr && counts->imported < counts->total) {
    Add("import_incomplete", State::kWarning,
        "last key import: " + std::to_string(counts->imported) + " out of " +
            std::to_string(counts->total) + " keys imported");
  }
}

const std::vector<Finding>& Judgement::Findings() {
  if (!sorted_) {
    std::stable_sort(findings_.begin(), findings_.end(), [](const Finding& a, const Finding& b) {
      if (a.state != b.state) return Urgency(a.state) > Urgency(b.state);
      return a.order < b.order;
    });
    sorted_ = true;
  }
  return findings_;
}

State Judgement::Overall() { return Findings().empty() ? State::kOk : Findings().front().state; }
