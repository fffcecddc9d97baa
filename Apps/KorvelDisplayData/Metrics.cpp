#include "Metrics.h"

#include <array>
#include <charconv>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "CalendarDate.h"
#include "CustomerData.h"
#include "ExportedKeyWalk.h"
#include "Judgement.h"
#include "JudgementOptions.h"
#include "JudgementSettings.h"
#include "KeyImportReport.h"
#include "KeyStoreReading.h"
#include "Output.h"
#include "PrintableName.h"
#include "ProductPaths.h"
#include "ReadNotices.h"
#include "WorkstationReading.h"

namespace {

// A sample's labels: names and values already escaped for the format.
using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Appends to `line` the sample of family `name` with `labels` and `value`, line end included.
void AppendSample(std::string& line, std::string_view name, Labels labels, std::int64_t value) {
  line.append(name);
  const char* separator = "{";
  for (const auto& [label, label_value] : labels) {
    line.append(separator).append(label).append("=\"").append(label_value).append("\"");
    separator = ",";
  }
  if (labels.size() > 0) line += '}';
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  line.append(" ").append(digits, end).append("\n");
}

// A family: its name and its help.
struct Family {
  std::string_view name;
  std::string_view help;
};

constexpr Family kStoreReadable{
    "korvel_key_store_readable",
    "Whether the key store could be read (1) or not (0), as -k reads it."};
constexpr Family kModuleKeys{"korvel_module_keys",
                             "The keys stored for a module, as -k counts them."};
constexpr Family kModuleInfo{"korvel_module_info",
                             "The names of an application module that -k shows; always 1."};
constexpr Family kReportReadable{"korvel_import_report_readable",
                                 "Whether the key import report could be read (1) or not (0)."};
constexpr Family kImportKeys{
    "korvel_import_keys", "The keys of the last key import, imported or not, as -r counts them."};
constexpr Family kReportModified{"korvel_import_report_modified_timestamp_seconds",
                                 "When the key import report was last modified."};
constexpr Family kDetailsReadable{
    "korvel_customer_details_readable",
    "Whether the customer details file could be read (1) or not (0)."};
constexpr Family kDetailPresent{"korvel_customer_detail_present",
                                "Whether a customer detail is filled in (1) or empty (0)."};
constexpr Family kFileReadable{"korvel_exported_key_file_readable",
                               "Whether an exported key file named could be read (1) or not (0)."};
constexpr Family kExpiry{
    "korvel_exported_key_expiry_timestamp_seconds",
    "The end of an exported key's expiration date: 00:00 UTC of the day after it."};
constexpr Family kStart{"korvel_exported_key_start_timestamp_seconds",
                        "The start of an exported key's start date: 00:00 UTC of that day."};
constexpr Family kDatesUnreadable{
    "korvel_exported_key_dates_unreadable",
    "The keys of an exported key file whose dates are not YYYY-MM-DD."};
constexpr Family kKeyStored{
    "korvel_exported_key_stored",
    "Whether an exported key's ID is a key of its module in the key store (1) or not (0)."};
constexpr Family kKeyFinding{
    "korvel_exported_key_finding",
    "A stored exported key's days left as --check counts them, for each key it judges WARNING or "
    "CRITICAL (label state): 1 on its expiration date, 0 or fewer once it has run out."};
constexpr Family kGathered{"korvel_gathered_timestamp_seconds",
                           "When the reading was made, by this workstation's clock."};
constexpr Family kBoundDays{"korvel_judgement_bound",
                            "The days left at which a stored key is WARNING or CRITICAL (label "
                            "bound), as --check judges it."};
constexpr Family kState{"korvel_state",
                        "The workstation's state as --check gives it: 0 OK, 1 WARNING, 2 CRITICAL, "
                        "3 UNKNOWN."};
constexpr Family kKeysDated{
    "korvel_module_keys_dated",
    "The keys stored for a module whose expiration date an exported key file named gives."};

// A family's samples, after its "# HELP" and "# TYPE" lines (also when it has none). A store's
// families run to megabytes: they are written in pieces of about 64 KiB, each allocated once.
class Samples {
 public:
  Samples(std::FILE* out, const Family& family) : out_(out), name_(family.name) {
    WriteLine(out, "# HELP " + std::string(family.name) + " ", family.help);
    WriteLine(out, "# TYPE " + std::string(family.name) + " gauge", {});
    piece_.reserve(kPieceSize + 1024);
  }
  Samples(const Samples&) = delete;
  Samples& operator=(const Samples&) = delete;
  // Writes what is left of the last piece.
  ~Samples() { WriteText(out_, piece_); }

  void Add(Labels labels, std::int64_t value) {
    AppendSample(piece_, name_, labels, value);
    if (piece_.size() >= kPieceSize) {
      WriteText(out_, piece_);
      piece_.clear();
    }
  }

 private:
  static constexpr std::size_t kPieceSize = 64 * 1024;

  std::FILE* out_;
  std::string_view name_;
  std::string piece_;
};

// An application's or a module's number as a label value.
std::string_view NumberLabel(unsigned char number) {
  static const std::array<std::string, 256> kNumbers = [] {
    std::array<std::string, 256> numbers;
    for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = std::to_string(i);
    return numbers;
  }();
  return kNumbers[number];
}

void WriteStoreReadable(std::FILE* out, const KeyStoreReading& store) {
  Samples(out, kStoreReadable).Add({}, store.readable() ? 1 : 0);
}

void WriteModuleKeys(std::FILE* out, const KeyStoreReading& store) {
  Samples samples(out, kModuleKeys);
  for (const ShownModule& module : store.shown()) {
    samples.Add(
        {{"application", NumberLabel(module.application)}, {"module", NumberLabel(module.module)}},
        static_cast<std::int64_t>(module.keys));
  }
}

void WriteModuleInfo(std::FILE* out, const KeyStoreReading& store) {
  Samples samples(out, kModuleInfo);
  // The modules of one application come one after the other: its name is made a label once.
  std::optional<unsigned char> application;
  std::string application_name;
  for (const ShownModule& module : store.shown()) {
    if (application != module.application) {
      application = module.application;
      application_name = MetricsLabelValue(store.ApplicationName(module));
    }
    samples.Add({{"application", NumberLabel(module.application)},
                 {"module", NumberLabel(module.module)},
                 {"application_name", application_name},
                 {"module_name", MetricsLabelValue(store.ModuleName(module))}},
                1);
  }
}

void WriteReportReadable(std::FILE* out, const ImportCounts* counts) {
  Samples(out, kReportReadable).Add({}, counts != nullptr ? 1 : 0);
}

void WriteImportKeys(std::FILE* out, const ImportCounts* counts) {
  Samples samples(out, kImportKeys);
  if (counts == nullptr) return;
  samples.Add({{"outcome", "imported"}}, counts->imported);
  samples.Add({{"outcome", "not_imported"}}, std::int64_t{counts->total} - counts->imported);
}

void WriteReportModified(std::FILE* out, const ImportCounts* counts) {
  Samples samples(out, kReportModified);
  if (counts != nullptr) samples.Add({}, static_cast<std::int64_t>(counts->modified));
}

void WriteDetailsReadable(std::FILE* out, const customerData* details) {
  Samples(out, kDetailsReadable).Add({}, details != nullptr ? 1 : 0);
}

void WriteDetailPresent(std::FILE* out, const customerData* details) {
  Samples samples(out, kDetailPresent);
  if (details == nullptr) return;
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"company_name", &details->company_name},
      {"last_name", &details->last_name},
      {"first_name", &details->first_name},
      {"email", &details->email},
      {"phone", &details->phone},
  };
  for (const auto& [name, value] : fields) {
    samples.Add({{"detail", name}}, FilledIn(*value) ? 1 : 0);
  }
}

// The samples of one family of exported keys, each written as its key is walked: `value` gives
// a key's value, or nothing for a key the family has no sample of. A key is named by its file
// and its number, never by its key ID: a key string must not leave the workstation.
// A key's judgement as a label: "warning" or "critical"; empty for a key it does not judge so.
using KeyState = std::function<std::string_view(const ExportedKey&)>;

void WriteExportedKeys(std::FILE* out, const Family& family, WorkstationReading& reading,
                       const std::vector<std::string>& files, bool with_computer,
                       const std::function<std::optional<std::int64_t>(const ExportedKey&)>& value,
                       const KeyState& state_of = {}) {
  Samples samples(out, family);
  reading.WalkKeys([&](std::size_t file, std::int64_t number, const ExportedKey& key) {
    const std::optional<std::int64_t> sample = value(key);
    if (!sample) return;
    const std::string key_number = std::to_string(number);
    const std::string application = MetricsLabelValue(key[kApplicationId]);
    const std::string module = MetricsLabelValue(key[kModuleId]);
    if (state_of) {
      samples.Add({{"file", files[file]},
                   {"key_number", key_number},
                   {"application", application},
                   {"module", module},
                   {"computer", MetricsLabelValue(key[kComputerName])},
                   {"state", state_of(key)}},
                  *sample);
    } else if (with_computer) {
      samples.Add({{"file", files[file]},
                   {"key_number", key_number},
                   {"application", application},
                   {"module", module},
                   {"computer", MetricsLabelValue(key[kComputerName])}},
                  *sample);
    } else {
      samples.Add({{"file", files[file]},
                   {"key_number", key_number},
                   {"application", application},
                   {"module", module}},
                  *sample);
    }
  });
}

void WriteExpiry(std::FILE* out, WorkstationReading& reading,
                 const std::vector<std::string>& files) {
  WriteExportedKeys(out, kExpiry, reading, files, true,
                    [](const ExportedKey& key) { return ExpirySeconds(key); });
}

void WriteStart(std::FILE* out, WorkstationReading& reading,
                const std::vector<std::string>& files) {
  WriteExportedKeys(out, kStart, reading, files, true,
                    [](const ExportedKey& key) { return DayStartSeconds(key[kStartDate]); });
}

// Whether each key is stored; none when no store could be read, as that is not known.
void WriteKeyStored(std::FILE* out, WorkstationReading& reading,
                    const std::vector<std::string>& files) {
  WriteExportedKeys(out, kKeyStored, reading, files, false,
                    [&](const ExportedKey& key) -> std::optional<std::int64_t> {
                      const std::optional<bool> stored = reading.Stored(key);
                      if (!stored) return std::nullopt;
                      return *stored ? 1 : 0;
                    });
}

// The judgement of each stored, dated key that is a finding, as --check makes it: its days left,
// its state a label, so that an alert says what --check says, by the same bounds on the same day.
void WriteKeyDaysLeft(std::FILE* out, WorkstationReading& reading,
                      const std::vector<std::string>& files) {
  const Bounds& bounds = reading.Judged().bounds();
  const auto state_of = [&](const ExportedKey& key) -> std::string_view {
    const std::optional<std::int64_t> left = reading.DaysLeftOf(key);
    if (!left || !reading.Stored(key).value_or(false)) return {};
    if (*left <= bounds.critical || *left <= 0) return "critical";
    return *left <= bounds.warning ? "warning" : "";
  };
  WriteExportedKeys(
      out, kKeyFinding, reading, files, true,
      [&](const ExportedKey& key) -> std::optional<std::int64_t> {
        if (state_of(key).empty()) return std::nullopt;
        return reading.DaysLeftOf(key);
      },
      state_of);
}

// The judgement of the workstation: when it was made, by which bounds, and its state.
void WriteJudgement(std::FILE* out, WorkstationReading& reading) {
  Samples(out, kGathered).Add({}, reading.now());
  Judgement& judgement = reading.Judged();
  {
    Samples bounds(out, kBoundDays);
    bounds.Add({{"bound", "warning"}}, judgement.bounds().warning);
    bounds.Add({{"bound", "critical"}}, judgement.bounds().critical);
  }
  Samples(out, kState).Add({}, static_cast<std::int64_t>(judgement.Overall()));
}

// Each file named, read or not; a file that could not be read is said on standard error.
void WriteFileReadable(std::FILE* out, WorkstationReading& reading,
                       const std::vector<std::string>& files) {
  Samples samples(out, kFileReadable);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!reading.FileRead(i)) SayNotRead(kExportedKeyFile, reading.files()[i]);
    samples.Add({{"file", files[i]}}, reading.FileRead(i) ? 1 : 0);
  }
}

void WriteDatesUnreadable(std::FILE* out, WorkstationReading& reading,
                          const std::vector<std::string>& files) {
  Samples samples(out, kDatesUnreadable);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (reading.FileRead(i)) samples.Add({{"file", files[i]}}, reading.DatesUnreadable(i));
  }
}

void WriteKeysDated(std::FILE* out, KeyStoreReading& store) {
  Samples samples(out, kKeysDated);
  for (const ShownModule& module : store.shown()) {
    samples.Add(
        {{"application", NumberLabel(module.application)}, {"module", NumberLabel(module.module)}},
        store.stored().Dated(module.application, module.module));
  }
}

}  // namespace

std::string MetricsLabelValue(std::string_view bytes) {
  // PrintableName leaves no line end; backslashes and double quotes remain to be escaped.
  std::string shown = PrintableName(bytes);
  if (shown.find_first_of("\\\"") == std::string::npos) return shown;
  std::string escaped;
  escaped.reserve(shown.size() + 8);
  for (const char c : shown) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

short printmetrics(const std::vector<std::string>& exported_files, std::int64_t now,
                   std::FILE* out) {
  // Every argument names a file; the settings stand in for what the command line does not say.
  OptionScan scan;
  scan.files = exported_files;
  CompleteFromSettings(scan, kSettingsPath, kLockOwner);
  WorkstationReading reading(scan, now);
  std::vector<std::string> files;
  for (const std::string& path : reading.files()) files.push_back(MetricsLabelValue(path));
  WriteStoreReadable(out, reading.store());
  WriteModuleKeys(out, reading.store());
  WriteModuleInfo(out, reading.store());
  WriteReportReadable(out, reading.import());
  WriteImportKeys(out, reading.import());
  WriteReportModified(out, reading.import());
  WriteDetailsReadable(out, reading.details());
  WriteDetailPresent(out, reading.details());
  // The first walk over the exported keys dates the stored ones, which the last family counts.
  WriteExpiry(out, reading, files);
  WriteStart(out, reading, files);
  WriteKeyStored(out, reading, files);
  WriteKeyDaysLeft(out, reading, files);
  WriteFileReadable(out, reading, files);
  WriteDatesUnreadable(out, reading, files);
  WriteKeysDated(out, reading.store());
  WriteJudgement(out, reading);
  Flush(out);
  return 0;
}
