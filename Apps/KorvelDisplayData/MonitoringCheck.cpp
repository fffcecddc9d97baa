#include "MonitoringCheck.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "FindingText.h"
#include "Judgement.h"
#include "JudgementOptions.h"
#include "JudgementSettings.h"
#include "Output.h"
#include "ProductPaths.h"
#include "WorkstationReading.h"

namespace {

// The further lines of one kind of finding --check writes, at most.
constexpr std::int64_t kMostLinesOfAKind = 20;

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
  // At most kMostLinesOfAKind further lines of each kind of finding; the rest of a kind counted
  // on one line, so that a store of thousands of modules gives a long output a core can carry.
  std::vector<std::pair<std::string_view, std::int64_t>> kinds;  // in order of first line
  for (std::size_t i = 1; i < findings.size(); ++i) {
    auto kind = std::find_if(kinds.begin(), kinds.end(),
                             [&](const auto& seen) { return seen.first == findings[i].what; });
    if (kind == kinds.end()) kind = kinds.insert(kinds.end(), {findings[i].what, 0});
    if (++kind->second <= kMostLinesOfAKind) WriteLine(out, findings[i].words, {});
  }
  for (const auto& [what, count] : kinds) {
    if (count <= kMostLinesOfAKind) continue;
    WriteLine(out, Plural(count - kMostLinesOfAKind, "more finding", "more findings") + " of ",
              "the kind " + std::string(what) + " not shown");
  }
  Flush(out);
  return state;
}

}  // namespace

short printcheck(const std::vector<std::string>& arguments, std::int64_t now, std::FILE* out) {
  OptionScan scan = ScanJudgementOptions(arguments);
  CompleteFromSettings(scan, kSettingsPath, kLockOwner);
  if (!scan.error.empty()) {
    WriteLine(out, "KORVEL UNKNOWN - ", scan.error);
    WriteLine(out, kUsage, {});
    Flush(out);
    return static_cast<short>(State::kUnknown);
  }
  WorkstationReading reading(scan, now);
  return static_cast<short>(Print(reading.Judged(), out));
}
