#ifndef KORVEL_DISPLAY_DATA_JUDGEMENT_H
#define KORVEL_DISPLAY_DATA_JUDGEMENT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExportedKeyWalk.h"
#include "KeyImportReport.h"

class KeyStoreReading;
class customerData;

// The one judgement of a workstation's key data that every voice says: --check as a plugin,
// --json as data (and through it the collection's page, CSV files and exit status). What is
// wrong (the findings), how urgent each is, and how many days a key has left are decided here
// and nowhere else; the writers only format them.

// How urgent a finding is, as the Monitoring Plugins name it; the value is the plugin's status.
enum class State : short { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

// "OK", "WARNING", "CRITICAL" or "UNKNOWN".
std::string_view StateWord(State state);

// The bounds a stored key's days left are judged by: CRITICAL at `critical` days left or fewer,
// WARNING at `warning` or fewer.
struct Bounds {
  std::int64_t warning = 30;
  std::int64_t critical = 7;
};

// Days left of a key: the days from today to the end of its expiration date, today counted, so
// 1 on the expiration date itself (its last day), 0 the day after, when it has expired, and
// negative after that (UTC). Nothing when the date is not YYYY-MM-DD. `now` is the seconds since
// the epoch.
std::optional<std::int64_t> DaysLeft(const ExportedKey& key, std::int64_t now);

// One finding: what kind it is (a fixed word, see kFindingKinds), its state, its words, and
// what it is about where that is a module, a file or an exported key.
struct Finding {
  std::string_view what;
  State state = State::kOk;
  std::string words;
  std::optional<std::int64_t> application;
  std::optional<std::int64_t> module;
  std::optional<std::string> file;
  std::optional<std::int64_t> key_number;
  std::optional<std::int64_t> days_left;
  std::int64_t order = 0;  // within a state: the fewer days left first; else as found
};

// Every kind of finding, in no order: "key_expired", "key_expiring", "store_unreadable",
// "file_unreadable", "module_empty", "keys_undated", "details_unreadable", "details_missing",
// "import_incomplete", "settings_unreadable".
extern const std::vector<std::string_view> kFindingKinds;

// What the check's performance data counts; nothing where it is not known.
struct Tally {
  std::optional<std::int64_t> days_left;  // the fewest of any stored, dated key
  std::string nearest_date;               // that key's expiration date, as shown
  std::optional<std::int64_t> keys;
  std::optional<std::int64_t> modules_empty;
  std::optional<std::int64_t> keys_undated;
  std::optional<std::int64_t> details_missing;
};

// The findings of one reading, gathered as the readers give their results: the exported keys as
// they are walked, then the store (once every exported key has dated it), the details and the
// import. Findings() sorts them most urgent first: CRITICAL, UNKNOWN (what cannot be read could
// hide a critical finding), WARNING.
class Judgement {
 public:
  Judgement(const Bounds& bounds, std::int64_t now);

  // An exported key of `path`: judged when it is stored and dated. Returns its days left.
  std::optional<std::int64_t> Key(const std::string& path, std::int64_t number,
                                  const ExportedKey& key, bool stored);
  void FileUnread(const std::string& path);
  // The settings of what to judge (JudgementSettings.h) were needed and cannot be taken: `why`.
  void SettingsUnread(const std::string& why);
  // The store, read or not, at `path`: its empty modules and the keys no exported key dated.
  void Store(KeyStoreReading& store, const std::string& path);
  // The customer details, `details` null when the file at `path` could not be read.
  void Details(const customerData* details, const std::string& path);
  // The last key import, `counts` null when no report could be read.
  void Import(const ImportCounts* counts);

  const std::vector<Finding>& Findings();
  // The most urgent finding's state; OK when there is none.
  State Overall();
  const Tally& tally() const { return tally_; }
  const Bounds& bounds() const { return bounds_; }

 private:
  Finding& Add(std::string_view what, State state, std::string words);

  Bounds bounds_;
  std::int64_t now_;
  std::vector<Finding> findings_;
  bool sorted_ = true;
  Tally tally_;
};

#endif  // KORVEL_DISPLAY_DATA_JUDGEMENT_H
