/*
 * Reads the judgement settings file and merges it into the command line's OptionScan. ReadText
 * takes the file only when it is a regular text file owned by root or `owner`, writable by neither
 * group nor others, and at most 64 KiB. ReadJudgementSettings splits it into lines and gives each
 * to TakeLine, and any bad line refuses the whole file. CompleteFromSettings then fills in the
 * files and bounds the command line left out and checks the bounds' order.
 */
#include "JudgementSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "FindingText.h"
#include "InputFile.h"

namespace {

constexpr std::size_t kMostBytes = 64 * 1024;

// `text` without the blanks (spaces and tabs) around it.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot fail here, since `first` found a character that is no blank.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The file's text, or why it is not taken.
std::string ReadText(const std::string& path, unsigned owner, JudgementSettings& settings) {
  std::string& error = settings.error;
  const UniqueFd fd = OpenRegularTextFile(path);
  struct stat status {};
  if (!fd || fstat(fd.get(), &status) != 0) {
    struct stat there {};
    // lstat so that a dangling symbolic link counts as a file that is there, not as a missing one.
    settings.missing = lstat(path.c_str(), &there) != 0 && errno == ENOENT;
    error = "no settings file could be read at " + Shown(path);
    return {};
  }
  if (status.st_uid != 0 && status.st_uid != owner) {
    error = "the settings file " + Shown(path) + " is not root's, and is not taken";
    return {};
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = "the settings file " + Shown(path) +
            " may be written by others than its owner, and is not taken";
    return {};
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    // A read interrupted by a signal is retried, not taken as a failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "no settings file could be read at " + Shown(path);
      return {};
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // Checked after each read, so exactly 64 KiB is taken and reading stops as soon as the total
    // passes it.
    if (text.size() > kMostBytes) {
      error = "the settings file " + Shown(path) + " is larger than 64 KiB, and is not taken";
      return {};
    }
  }
  return text;
}

// No setting, and why.
JudgementSettings Refused(std::string why) {
  // The refusal carries no files and no bounds, so what earlier lines set is dropped.
  JudgementSettings refused;
  refused.error = std::move(why);
  return refused;
}

// Takes one line's setting into `settings`; false, with settings.error, for a line that is none.
bool TakeLine(JudgementSettings& settings, std::string_view line, const std::string& where) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    settings.error = where + " is no setting (name = value)";
    return false;
  }
  const std::string_view name = Trimmed(line.substr(0, equals));
  // The line splits at its first '=', so a value may itself hold '='.
  const std::string_view value = Trimmed(line.substr(equals + 1));
  if (name == "exported_file") {
    if (value.empty()) {
      settings.error = where + " names no exported key file";
      return false;
    }
    // Each exported_file line adds a path; repeats accumulate.
    settings.files.emplace_back(value);
    return true;
  }
  std::optional<std::int64_t>* bound = name == "warning"    ? &settings.warning
                                       : name == "critical" ? &settings.critical
                                                            : nullptr;
  if (bound == nullptr) {
    settings.error = where + ": " + Shown(std::string(name)) + " is no setting";
    return false;
  }
  // A later warning or critical line overrides an earlier one.
  const std::optional<std::int64_t> days = WholeDays(value);
  if (!days) {
    settings.error = where + ": " + std::string(name) + " = " + Shown(std::string(value)) +
                     " is not a number of days from 0 to 999999999";
    return false;
  }
  *bound = days;
  return true;
}

}  // namespace

JudgementSettings ReadJudgementSettings(const std::string& path, unsigned owner) {
  JudgementSettings settings;
  const std::string text = ReadText(path, owner, settings);
  if (!settings.error.empty()) return settings;
  std::size_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trimmed(std::string_view(text).substr(at, end - at));
    // After the last line `at` passes text.size(), which ends the loop even without a final line
    // end.
    at = end + 1;
    ++number;
    // Blank and comment lines still count, so the number in an error matches the file's own line.
    if (line.empty() || line.front() == '#') continue;
    if (!TakeLine(settings, line,
                  "the settings file " + Shown(path) + ", line " + std::to_string(number))) {
      return Refused(settings.error);
    }
  }
  const Bounds defaults;
  // A bound the file leaves out is compared as its default: a file with only "warning = 5" is
  // refused, since the default critical is 7.
  if (settings.warning.value_or(defaults.warning) < settings.critical.value_or(defaults.critical)) {
    return Refused("the settings file " + Shown(path) + " sets warning below critical" +
                   " (a key is WARNING before it is CRITICAL), and is not taken");
  }
  return settings;
}

void CompleteFromSettings(OptionScan& scan, const std::string& path, unsigned owner) {
  if (!scan.error.empty()) return;
  // With files and both bounds on the command line, the settings file is not read at all.
  if (!scan.files.empty() && scan.warning_given && scan.critical_given) {
    CheckBoundsOrder(scan);
    return;
  }
  const JudgementSettings settings = ReadJudgementSettings(path, owner);
  // A settings file that is simply not there is no error when the command line named the files. An
  // error here is only reported, while the bounds the file did give are still used.
  if (!(settings.missing && !scan.files.empty())) scan.settings_error = settings.error;
  if (scan.files.empty()) scan.files = settings.files;
  if (!scan.warning_given && settings.warning) scan.bounds.warning = *settings.warning;
  if (!scan.critical_given && settings.critical) scan.bounds.critical = *settings.critical;
  CheckBoundsOrder(scan);
  // For example, --warning=3 with the settings' critical of 7 gives the order error and this note.
  if (!scan.error.empty() && !(scan.warning_given && scan.critical_given)) {
    scan.error += " (the bounds not given are those of " + Shown(path) + ")";
  }
}
