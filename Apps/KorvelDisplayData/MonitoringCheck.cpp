#include "MonitoringCheck.h"

#include <optional>
#include <string_view>

#include "CustomerData.h"
#include "ExportedKeyWalk.h"
#include "Judgement.h"
#include "KeyImportReport.h"
#include "KeyStorePaths.h"
#include "KeyStoreReading.h"
#include "Output.h"
#include "ProductPaths.h"
#include "Settings.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: KorvelDisplayData --check [--warning=DAYS] [--critical=DAYS] "
    "[<exported key file> ...]";

// A performance datum: 'label'=value;warn;crit;min;max, "U" for a value not known.
std::string Datum(std::string_view label, std::optional<std::int64_t> value,
                  std::string_view bounds) {
  return std::string(label) + "=" + (value ? std::to_string(*value) : "U") + ";" +
         std::string(bounds);
}

// The first line's words when nothing is wrong.
std::string Summary(const Tally& tally) {
  if (!tally.keys || *tally.keys == 0) return "the key store holds no key";
  std::string summary = Plural(*tally.keys, "key", "keys") + " stored, each dated";
  if (tally.days_left) {
    summary += "; the nearest has " + Plural(*tally.days_left, "day", "days") +
               " left, to the end of " + tally.nearest_date;
  }
  return summary;
}

// The judgement as a plugin writes it: the state and the most urgent finding, the performance
// data, then a line for each further finding. A key's days left are alerted on at the bound or
// below, which a range of the Monitoring Plugins writes as "bound + 1:".
State Print(Judgement& judgement, std::FILE* out) {
  const std::vector<Finding>& findings = judgement.Findings();
  const State state = judgement.Overall();
  const Tally& tally = judgement.tally();
  const std::string bounds = std::to_string(judgement.bounds().warning + 1) + ":;" +
                             std::to_string(judgement.bounds().critical + 1) + ":;;";
  const std::string data = Datum("days_left", tally.days_left, bounds) + " " +
                           Datum("keys", tally.keys, ";;0;") + " " +
                           Datum("modules_empty", tally.modules_empty, "0;;0;") + " " +
                           Datum("keys_undated", tally.keys_undated, "0;;0;") + " " +
                           Datum("details_missing", tally.details_missing, "0;;0;5");
  const std::string headline = findings.empty() ? Summary(tally) : findings.front().words;
  WriteLine(out, "KORVEL " + std::string(StateWord(state)) + " - ", headline + " | " + data);
  for (std::size_t i = 1; i < findings.size(); ++i) WriteLine(out, findings[i].words, {});
  Flush(out);
  return state;
}

// Reads what --metrics reads, each file once, and judges it.
void JudgeWorkstation(Judgement& judgement, const std::vector<std::string>& files) {
  const std::vector<std::string> paths = NamedOnce(files);
  const std::string store_path = gDefaultLinuxDataPath + gDefaultLinuxKeysFile;
  KeyStoreReading store(store_path, !paths.empty());
  const std::vector<bool> read =
      WalkExportedKeys(paths, [&](std::size_t file, std::int64_t number, const ExportedKey& key) {
        if (!store.readable() || !ExpirySeconds(key)) return;
        const bool stored = store.stored().Holds(key[kApplicationId], key[kModuleId], key[kKeyId]);
        if (stored) store.stored().Date(key[kApplicationId], key[kModuleId], key[kKeyId]);
        judgement.Key(paths[file], number, key, stored);
      });
  judgement.Store(store, store_path);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!read[i]) judgement.FileUnread(paths[i]);
  }
  const std::string details_path = customerpath + customerfile;
  customerData details;
  judgement.Details(getcustomerinfo(details, details_path) == 0 ? &details : nullptr, details_path);
  ImportCounts counts;
  judgement.Import(CountKeyImport(kImportReportPath, counts) ? &counts : nullptr);
}

}  // namespace

short printcheck(const std::vector<std::string>& arguments, std::int64_t now, std::FILE* out) {
  const OptionScan scan = ScanJudgementOptions(arguments);
  if (!scan.error.empty()) {
    WriteLine(out, "KORVEL UNKNOWN - ", scan.error);
    WriteLine(out, kUsage, {});
    Flush(out);
    return static_cast<short>(State::kUnknown);
  }
  Judgement judgement(scan.bounds, now);
  JudgeWorkstation(judgement, scan.files);
  return static_cast<short>(Print(judgement, out));
}
