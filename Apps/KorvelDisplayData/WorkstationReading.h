#ifndef KORVEL_DISPLAY_DATA_WORKSTATION_READING_H
#define KORVEL_DISPLAY_DATA_WORKSTATION_READING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CustomerData.h"
#include "ExportedKeyWalk.h"
#include "Judgement.h"
#include "JudgementOptions.h"
#include "KeyImportReport.h"
#include "KeyStoreReading.h"

// What --check, --json and --metrics say, read once through the one set of readers: the key
// store, the customer details, the last key import and the exported key files named, with the
// one judgement of them (Judgement.h). Those three writers only format what this holds.
//
// The exported key files are walked key by key, so that memory stays flat whatever their size:
// the first walk over all of them dates the stored keys and judges each key; a writer that
// lists the keys walks them again, and each walk hands every key in the same order, with the
// same number.
class WorkstationReading {
 public:
  // Hands a key: the index of its file in files(), its number in the file (1 for the first, as
  // the listing counts them) and its values.
  using KeyVisit = std::function<void(std::size_t, std::int64_t, const ExportedKey&)>;

  // Reads the store (with its key strings when a file is named), the customer details and the
  // key import report, and takes the files `scan` names each once (NamedOnce). The keys are
  // judged by its bounds on `now`, the seconds since the epoch; settings it needed and could not
  // take are a finding.
  WorkstationReading(const OptionScan& scan, std::int64_t now);

  // Walks every exported key file, handing `each` (when given) every key. The first walk also
  // dates and judges the keys, which completes the judgement.
  void WalkKeys(const KeyVisit& each);
  // Walks file `file` of files() alone, after a first walk over all of them.
  void WalkFileKeys(std::size_t file, const KeyVisit& each);

  // The judgement of everything read; the files are walked first when no walk was made yet. It
  // is completed only when asked for: a writer that does not say it pays nothing for it.
  Judgement& Judged();

  // Whether the store holds `key`: nothing when no store could be read.
  std::optional<bool> Stored(const ExportedKey& key);
  // The days `key` has left on the reading's day (DaysLeft).
  std::optional<std::int64_t> DaysLeftOf(const ExportedKey& key) const;

  // The exported key files, each once, in the order first named.
  const std::vector<std::string>& files() const { return files_; }
  // When the reading was made: the seconds since the epoch.
  std::int64_t now() const { return now_; }
  // Whether file `file` could be read, and how many of its keys have a date that is not
  // YYYY-MM-DD: the files are walked first when no walk was made yet.
  bool FileRead(std::size_t file);
  std::int64_t DatesUnreadable(std::size_t file);

  KeyStoreReading& store() { return store_; }
  const std::string& store_path() const { return store_path_; }
  // The customer details; null when their file could not be read.
  const customerData* details() const { return details_read_ ? &details_ : nullptr; }
  const std::string& details_path() const { return details_path_; }
  // The last key import's counts; null when no report could be read, or the report is not the
  // product owner's (root's) and is not taken (said on standard error).
  const ImportCounts* import() const { return import_read_ ? &import_ : nullptr; }

 private:
  // Walks files [first, end) of files(); the first walk over all of them judges.
  void Walk(std::size_t first, std::size_t end, const KeyVisit& each);
  // Makes the first walk, when none was made yet.
  void Walked();
  // What the first walk decides of one key.
  void Judge(std::size_t file, std::int64_t number, const ExportedKey& key);
  // What the judgement learns once every key was walked.
  void JudgeTheRest();

  std::int64_t now_;
  std::vector<std::string> files_;
  std::string store_path_;
  KeyStoreReading store_;
  std::string details_path_;
  customerData details_;
  bool details_read_ = false;
  ImportCounts import_;
  bool import_read_ = false;
  Judgement judgement_;
  bool walked_ = false;
  bool judged_ = false;
  std::vector<bool> read_;
  std::vector<std::int64_t> dates_unreadable_;
};

#endif  // KORVEL_DISPLAY_DATA_WORKSTATION_READING_H
