#ifndef KORVEL_DISPLAY_DATA_JUDGEMENT_OPTIONS_H
#define KORVEL_DISPLAY_DATA_JUDGEMENT_OPTIONS_H

#include <string>
#include <vector>

#include "Judgement.h"

// The options --check and --json take before their files: --warning=DAYS, --critical=DAYS (one
// to nine digits each, 0 to 999999999; empty keeps the default; --warning at least --critical)
// and "--", which ends them. Before "--" every argument that begins with '-' is an option.
// `arguments` are those after the action.
struct OptionScan {
  Bounds bounds;
  std::vector<std::string> files;
  std::string error;  // why the arguments cannot be taken, in words; empty when they can
};
OptionScan ScanJudgementOptions(const std::vector<std::string>& arguments);

#endif  // KORVEL_DISPLAY_DATA_JUDGEMENT_OPTIONS_H
