/*
 * Gathers one reading of the workstation: the exported key files named once each, the key store,
 * the customer details and the last import report. The first walk over the files, however it is
 * asked for, also judges each key and records which files were read; later walks only visit.
 * Judged then finishes the judgement once, with the store, the unread files, the details and the
 * import.
 */
#include "WorkstationReading.h"

#include "CalendarDate.h"
#include "KeyStorePaths.h"
#include "ProcessInfo.h"
#include "ProductPaths.h"
#include "ReadNotices.h"
#include "Settings.h"

WorkstationReading::WorkstationReading(const OptionScan& scan, std::int64_t now)
    : now_(now),
      files_(NamedOnce(scan.files)),
      store_path_(KeyStoreFilePath()),
      store_(store_path_, !files_.empty()),
      details_path_(CustomerDetailsPath()),
      judgement_(scan.bounds, now),
      read_(files_.size()),
      dates_unreadable_(files_.size()) {
  if (!scan.settings_error.empty()) judgement_.SettingsUnread(scan.settings_error);
  details_read_ = getcustomerinfo(details_, details_path_) == 0;
  import_read_ = CountKeyImport(kImportReportPath, import_);
  // The report lies in a folder anyone may write (/tmp): one that the product's owner, root, did
  // not write could say anything, and is not taken.
  if (import_read_ && import_.owner != kLockOwner) {
    import_read_ = false;
    SayImportNotTaken(kImportReportPath, UserName(import_.owner));
  }
}

void WorkstationReading::WalkKeys(const KeyVisit& each) { Walk(0, files_.size(), each); }

void WorkstationReading::WalkFileKeys(std::size_t file, const KeyVisit& each) {
  // Walked comes first because otherwise a first walk over one file would be the judging one,
  // judge only that file and leave read_ with one entry.
  Walked();
  Walk(file, file + 1, each);
}

void WorkstationReading::Walked() {
  if (!walked_) Walk(0, files_.size(), {});
}

Judgement& WorkstationReading::Judged() {
  Walked();
  // JudgeTheRest runs only once; later calls return the judgement as it stands.
  if (!judged_) JudgeTheRest();
  judged_ = true;
  return judgement_;
}

bool WorkstationReading::FileRead(std::size_t file) {
  Walked();
  return read_[file];
}

std::int64_t WorkstationReading::DatesUnreadable(std::size_t file) {
  Walked();
  return dates_unreadable_[file];
}

std::optional<bool> WorkstationReading::Stored(const ExportedKey& key) {
  if (!store_.readable()) return std::nullopt;
  return store_.stored().Holds(key[kApplicationId], key[kModuleId], key[kKeyId]);
}

std::optional<std::int64_t> WorkstationReading::DaysLeftOf(const ExportedKey& key) const {
  return DaysLeft(key, now_);
}

void WorkstationReading::Walk(std::size_t first, std::size_t end, const KeyVisit& each) {
  const bool judging = !walked_;
  walked_ = true;
  // The visitor's indices count from first, so first + at below names the file in files_.
  const std::vector<std::string> paths(files_.begin() + static_cast<std::ptrdiff_t>(first),
                                       files_.begin() + static_cast<std::ptrdiff_t>(end));
  const std::vector<bool> read =
      WalkExportedKeys(paths, [&](std::size_t at, std::int64_t number, const ExportedKey& key) {
        if (judging) Judge(first + at, number, key);
        if (each) each(first + at, number, key);
      });
  // Only the judging walk sets read_, and it always covers every file, so its entries line up with
  // files_.
  if (judging) read_ = read;
}

void WorkstationReading::Judge(std::size_t file, std::int64_t number, const ExportedKey& key) {
  const bool expires = ExpirySeconds(key).has_value();
  // A key whose expiry or start date cannot be read counts as undated for its file.
  if (!expires || !DayStartSeconds(key[kStartDate])) ++dates_unreadable_[file];
  // A key is judged, and dates its stored key, only when the store was read and its date is.
  if (!expires || !store_.readable()) return;
  const bool stored = store_.stored().Holds(key[kApplicationId], key[kModuleId], key[kKeyId]);
  // Dated here, during the first walk, so the store's dated marks are all set before JudgeTheRest
  // hands the store to the judgement.
  if (stored) store_.stored().Date(key[kApplicationId], key[kModuleId], key[kKeyId]);
  judgement_.Key(files_[file], number, key, stored);
}

void WorkstationReading::JudgeTheRest() {
  judgement_.Store(store_, store_path_);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!read_[i]) judgement_.FileUnread(files_[i]);
  }
  judgement_.Details(details(), details_path_);
  judgement_.Import(import());
}
