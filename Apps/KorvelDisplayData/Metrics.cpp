#include "Metrics.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <set>
#include <utility>

#include "CustomerData.h"
#include "ExportedKeys.h"
#include "KeyImportReport.h"
#include "KeyStoreOverview.h"
#include "KeyStorePaths.h"
#include "Output.h"
#include "PrintableName.h"
#include "ProductPaths.h"
#include "RapidXmlKeysReader.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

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
  line.append(" ").append(std::to_string(value)).append("\n");
}

// One family: its name, its help, and its "# HELP" and "# TYPE" lines. The small families
// gather their samples while the inputs are read and print them together (the format wants a
// family's samples one after the other); those of exported keys are written as they come.
class Family {
 public:
  Family(std::string_view name, std::string_view help) : name_(name), help_(help) {}

  void Add(Labels labels, std::int64_t value) { AppendSample(samples_, name_, labels, value); }

  // The HELP and TYPE lines, then the samples gathered.
  void Print(std::FILE* out) const {
    WriteLine(out, "# HELP " + std::string(name_) + " ", help_);
    WriteLine(out, "# TYPE " + std::string(name_) + " gauge", {});
    WriteText(out, samples_);
  }

  std::string_view name() const { return name_; }

 private:
  std::string_view name_;
  std::string_view help_;
  std::string samples_;
};

// The key store, as -k shows it.
void KeyStoreMetrics(Family& readable, Family& keys, Family& info) {
  const std::string store_path = gDefaultLinuxDataPath + gDefaultLinuxKeysFile;
  const std::unique_ptr<IKeyReader> reader = std::make_unique<RapidXmlKeysReader>(store_path);
  reader->Init();
  std::array<std::string, 256> numbers;
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = std::to_string(i);
  std::optional<unsigned char> application;
  std::string application_name;
  const bool loaded = reader->ListModuleSummaries([&](const ModuleSummary& module) {
    if (!ShownByOverview(module)) return;
    if (application != module.application) {
      application = module.application;
      application_name = MetricsLabelValue(module.application_name);
    }
    const std::string_view application_number = numbers[module.application];
    const std::string_view module_number = numbers[module.module];
    keys.Add({{"application", application_number}, {"module", module_number}},
             static_cast<std::int64_t>(module.keys));
    info.Add({{"application", application_number},
              {"module", module_number},
              {"application_name", application_name},
              {"module_name", MetricsLabelValue(module.module_name)}},
             1);
  });
  readable.Add({}, loaded ? 1 : 0);
}

void ImportMetrics(Family& readable, Family& keys, Family& modified) {
  ImportCounts counts;
  const bool read = CountKeyImport(kImportReportPath, counts);
  readable.Add({}, read ? 1 : 0);
  if (!read) return;
  keys.Add({{"outcome", "imported"}}, counts.imported);
  keys.Add({{"outcome", "not_imported"}}, std::int64_t{counts.total} - counts.imported);
  modified.Add({}, static_cast<std::int64_t>(counts.modified));
}

void CustomerMetrics(Family& readable, Family& present) {
  customerData details;
  const bool read = getcustomerinfo(details) == 0;
  readable.Add({}, read ? 1 : 0);
  if (!read) return;
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"company_name", &details.company_name},
      {"last_name", &details.last_name},
      {"first_name", &details.first_name},
      {"email", &details.email},
      {"phone", &details.phone},
  };
  for (const auto& [name, value] : fields) {
    present.Add({{"detail", name}}, value->empty() ? 0 : 1);
  }
}

// One pass over an exported key file for one timestamp family: each key's sample is written as
// the key ends, so that memory stays flat whatever the file's size. A key is named by the file
// and its number, its place in the file as the listing counts its keys (1 for the first), never
// by its key ID, a key string that must not leave the workstation.
class ExportedKeyDates : public ExportedKeyVisitor {
 public:
  // The samples of `family`, from the date of each key in `date` (kExpirationDate or
  // kStartDate) plus `shift` seconds, go to `out`.
  ExportedKeyDates(std::string_view file, const Family& family, ExportedKeyField date,
                   std::int64_t shift, std::FILE* out)
      : file_(file), family_(family), date_(date), shift_(shift), out_(out) {}

  void Value(ExportedKeyField field, std::string_view /*label*/, std::string_view value) override {
    key_[field].assign(value);
    pending_ = true;
  }

  // The listing shows the values of a last key that no closing line ends; so do the metrics.
  void FileEnd() {
    if (pending_) KeyEnd();
  }

  void KeyEnd() override {
    ++number_;
    const std::optional<std::int64_t> expires = DayStartSeconds(key_[kExpirationDate]);
    const std::optional<std::int64_t> starts = DayStartSeconds(key_[kStartDate]);
    if (!expires || !starts) ++dates_unreadable_;
    if (const std::optional<std::int64_t> day = date_ == kExpirationDate ? expires : starts) {
      const std::string number = std::to_string(number_);
      const std::string application = MetricsLabelValue(key_[kApplicationId]);
      const std::string module = MetricsLabelValue(key_[kModuleId]);
      const std::string computer = MetricsLabelValue(key_[kComputerName]);
      line_.clear();
      AppendSample(line_, family_.name(),
                   {{"file", file_},
                    {"key_number", number},
                    {"application", application},
                    {"module", module},
                    {"computer", computer}},
                   *day + shift_);
      WriteText(out_, line_);
    }
    for (std::string& value : key_) value.clear();
    pending_ = false;
  }

  std::int64_t dates_unreadable() const { return dates_unreadable_; }

 private:
  std::string_view file_;
  const Family& family_;
  ExportedKeyField date_;
  std::int64_t shift_;
  std::FILE* out_;
  std::array<std::string, kExportedKeyFieldCount> key_{};
  std::string line_;
  std::int64_t number_ = 0;
  std::int64_t dates_unreadable_ = 0;
  bool pending_ = false;
};

// Writes the samples of `family` for every exported key file in `files` (label values), reading
// each from `paths` once more, regular files only: what a pipe or a device gives cannot be read
// twice, and might never end. Notes in `readable` whether each could be read, and in
// `unreadable` its keys whose dates could not be read, when asked.
void WriteExportedKeyFamily(const Family& family, ExportedKeyField date, std::int64_t shift,
                            const std::vector<std::string>& paths,
                            const std::vector<std::string>& files, std::FILE* out,
                            Family* readable = nullptr, Family* unreadable = nullptr) {
  family.Print(out);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ExportedKeyDates dates(files[i], family, date, shift, out);
    const bool read = ReadExportedKeys(paths[i], dates, ExportedKeysSource::kRegularFile) !=
                      ExportedKeysRead::kNotRead;
    dates.FileEnd();
    if (readable != nullptr) readable->Add({{"file", files[i]}}, read ? 1 : 0);
    if (unreadable != nullptr && read)
      unreadable->Add({{"file", files[i]}}, dates.dates_unreadable());
  }
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146'097 + static_cast<std::int64_t>(day_of_era) - 719'468;
}

bool LeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The number that the decimal digits of `text` make, or nothing when any is not a digit.
std::optional<unsigned> Digits(std::string_view text) {
  unsigned number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number;
}

}  // namespace

std::string MetricsLabelValue(std::string_view bytes) {
  // PrintableName leaves no line end; backslashes and double quotes remain to be escaped.
  std::string escaped;
  for (const char c : PrintableName(bytes)) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::optional<std::int64_t> DayStartSeconds(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  const std::optional<unsigned> year = Digits(date.substr(0, 4));
  const std::optional<unsigned> month = Digits(date.substr(5, 2));
  const std::optional<unsigned> day = Digits(date.substr(8, 2));
  if (!year || !month || !day || *year == 0 || *month < 1 || *month > 12 || *day < 1) {
    return std::nullopt;
  }
  constexpr unsigned kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned days = kDaysInMonth[*month - 1] + (*month == 2 && LeapYear(*year) ? 1 : 0);
  if (*day > days) return std::nullopt;
  return DaysFromCivil(*year, *month, *day) * kSecondsPerDay;
}

short printmetrics(const std::vector<std::string>& exported_files, std::FILE* out) {
  Family store_readable("korvel_key_store_readable",
                        "Whether the key store could be read (1) or not (0), as -k reads it.");
  Family module_keys("korvel_module_keys", "The keys stored for a module, as -k counts them.");
  Family module_info("korvel_module_info",
                     "The names of an application module that -k shows; always 1.");
  Family report_readable("korvel_import_report_readable",
                         "Whether the key import report could be read (1) or not (0).");
  Family import_keys("korvel_import_keys",
                     "The keys of the last key import, imported or not, as -r counts them.");
  Family report_modified("korvel_import_report_modified_timestamp_seconds",
                         "When the key import report was last modified.");
  Family details_readable("korvel_customer_details_readable",
                          "Whether the customer details file could be read (1) or not (0).");
  Family detail_present("korvel_customer_detail_present",
                        "Whether a customer detail is filled in (1) or empty (0).");
  Family file_readable("korvel_exported_key_file_readable",
                       "Whether an exported key file named could be read (1) or not (0).");
  Family expiry("korvel_exported_key_expiry_timestamp_seconds",
                "The end of an exported key's expiration date: 00:00 UTC of the day after it.");
  Family start("korvel_exported_key_start_timestamp_seconds",
               "The start of an exported key's start date: 00:00 UTC of that day.");
  Family dates_unreadable("korvel_exported_key_dates_unreadable",
                          "The keys of an exported key file whose dates are not YYYY-MM-DD.");

  KeyStoreMetrics(store_readable, module_keys, module_info);
  ImportMetrics(report_readable, import_keys, report_modified);
  CustomerMetrics(details_readable, detail_present);
  for (const Family* family :
       {&store_readable, &module_keys, &module_info, &report_readable, &import_keys,
        &report_modified, &details_readable, &detail_present}) {
    family->Print(out);
  }

  // Each file named once, in the order first named.
  std::vector<std::string> paths;
  std::vector<std::string> files;
  std::set<std::string> named;
  for (const std::string& path : exported_files) {
    if (!named.insert(path).second) continue;
    paths.push_back(path);
    files.push_back(MetricsLabelValue(path));
  }
  WriteExportedKeyFamily(expiry, kExpirationDate, kSecondsPerDay, paths, files, out, &file_readable,
                         &dates_unreadable);
  WriteExportedKeyFamily(start, kStartDate, 0, paths, files, out);
  file_readable.Print(out);
  dates_unreadable.Print(out);
  Flush(out);
  return 0;
}
