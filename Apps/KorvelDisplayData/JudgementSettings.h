#ifndef KORVEL_DISPLAY_DATA_JUDGEMENT_SETTINGS_H
#define KORVEL_DISPLAY_DATA_JUDGEMENT_SETTINGS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JudgementOptions.h"

// The workstation's one setting of what --check, --json and --metrics judge when their command
// line does not say it (kSettingsPath, a conffile of the package): the exported key files and
// the bounds. One setting a line, "name = value"; blank lines and lines whose first character
// that is no blank is '#' are skipped:
//   exported_file = /home/valdro/Desktop/*.xml     (a path or a shell pattern; may repeat)
//   warning = 30                                   (days left, as --warning=DAYS)
//   critical = 7                                   (days left, as --critical=DAYS)
// A blank around the name or the value is no part of it.
struct JudgementSettings {
  std::vector<std::string> files;
  std::optional<std::int64_t> warning;
  std::optional<std::int64_t> critical;
  std::string error;     // why the settings cannot be taken, in words; empty when they can
  bool missing = false;  // whether no file is there at all
};

// Reads the settings at `path`: a regular file of at most 64 KiB, owned by root or `owner`
// (the product's owner) and writable by no one else, since it names what is read under sudo.
// A file that is not so, or holds a line that is no setting, gives no setting and its error.
JudgementSettings ReadJudgementSettings(const std::string& path, unsigned owner);

// Completes `scan` from the settings at `path` where the command line chose nothing: the
// exported key files when it named none, each bound it did not give. When they cannot be taken,
// scan.settings_error says why (a finding, UNKNOWN), unless the command line named the files and
// no settings file is there at all: then the bounds it does not give are the console's own, as
// before there were settings. When the bounds then stand the wrong way round, scan.error says so
// (as for the command line's).
void CompleteFromSettings(OptionScan& scan, const std::string& path, unsigned owner);

#endif  // KORVEL_DISPLAY_DATA_JUDGEMENT_SETTINGS_H
