#include "JudgementOptions.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "FindingText.h"

std::optional<std::int64_t> WholeDays(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t days = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    days = days * 10 + (c - '0');
  }
  return days;
}

void CheckBoundsOrder(OptionScan& scan) {
  // A key is WARNING before it is CRITICAL: bounds the other way round would never warn.
  if (scan.error.empty() && scan.bounds.warning < scan.bounds.critical) {
    scan.error = "--warning=" + std::to_string(scan.bounds.warning) +
                 " is below --critical=" + std::to_string(scan.bounds.critical) +
                 ": a key is WARNING before it is CRITICAL, so --warning is at least --critical";
  }
}

OptionScan ScanJudgementOptions(const std::vector<std::string>& arguments) {
  OptionScan scan;
  bool options = true;
  for (const std::string& argument : arguments) {
    const std::string_view text = argument;
    if (options && text == "--") {
      options = false;
      continue;
    }
    // Before "--", every argument that begins with '-' is an option: a file named so follows
    // "--".
    if (!options || text.size() < 2 || text[0] != '-') {
      scan.files.push_back(argument);
      continue;
    }
    const std::string_view name = text.substr(0, text.find('='));
    std::int64_t* target = name == "--warning"    ? &scan.bounds.warning
                           : name == "--critical" ? &scan.bounds.critical
                                                  : nullptr;
    if (target == nullptr) {
      scan.error = "unknown option " + Shown(argument);
      return scan;
    }
    if (name.size() == text.size()) {
      scan.error = Shown(argument) + " takes its days after '=': " + Shown(argument) + "=DAYS";
      return scan;
    }
    // An empty bound is the default's: what a monitoring core passes for a value not set.
    const std::string_view value = text.substr(name.size() + 1);
    if (value.empty()) continue;
    const std::optional<std::int64_t> days = WholeDays(value);
    if (!days) {
      scan.error = Shown(argument) + " is not a number of days from 0 to 999999999";
      return scan;
    }
    *target = *days;
    (target == &scan.bounds.warning ? scan.warning_given : scan.critical_given) = true;
  }
  return scan;
}
