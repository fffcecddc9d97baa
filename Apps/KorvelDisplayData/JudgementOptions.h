#ifndef KORVEL_DISPLAY_DATA_JUDGEMENT_OPTIONS_H
#define KORVEL_DISPLAY_DATA_JUDGEMENT_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Judgement.h"

// The options --check and --json take before their files: --warning=DAYS, --critical=DAYS (one
// to nine digits each, 0 to 999999999; empty keeps the default; --warning at least --critical)
// and "--", which ends them. Before "--" every argument that begins with '-' is an option.
// `arguments` are those after the action.
struct OptionScan {
  Bounds bounds;
  bool warning_given = false;  // whether the command line gave each bound
  bool critical_given = false;
  std::vector<std::string> files;
  std::string error;           // why the arguments cannot be taken, in words; empty when they can
  std::string settings_error;  // why the settings it needed cannot be taken (JudgementSettings.h)
};
OptionScan ScanJudgementOptions(const std::vector<std::string>& arguments);

// A whole number (of days, or an id): one to nine decimal digits, 0 to 999999999; nothing for
// other text.
std::optional<std::int64_t> WholeDays(std::string_view text);

// Sets scan.error when its bounds stand the wrong way round (warning below critical).
void CheckBoundsOrder(OptionScan& scan);

#endif  // KORVEL_DISPLAY_DATA_JUDGEMENT_OPTIONS_H
