#include "Metrics.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "CalendarDate.h"
#include "CustomerData.h"
#include "ExportedKeyWalk.h"
#include "KeyImportReport.h"
#include "KeyStoreOverview.h"
#include "KeyStorePaths.h"
#include "Output.h"
#include "PrintableName.h"
#include "ProductPaths.h"
#include "RapidXmlKeysReader.h"
#include "ReadNotices.h"
#include "StoredKeys.h"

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

// One family: its name, its help, and its "# HELP" and "# TYPE" lines. The small families
// gather their samples while the inputs are read and print them together (the format wants a
// family's samples one after the other); those of exported keys are written as they come.
class Family {
 public:
  Family(std::string_view name, std::string_view help) : name_(name), help_(help) {}

  void Add(Labels labels, std::int64_t value) {
    if (samples_.empty() || samples_.back().size() >= kPieceSize) {
      samples_.emplace_back().reserve(kPieceSize + 1024);
    }
    AppendSample(samples_.back(), name_, labels, value);
  }

  // The HELP and TYPE lines, then the samples gathered.
  void Print(std::FILE* out) const {
    WriteLine(out, "# HELP " + std::string(name_) + " ", help_);
    WriteLine(out, "# TYPE " + std::string(name_) + " gauge", {});
    for (const std::string& piece : samples_) WriteText(out, piece);
  }

  std::string_view name() const { return name_; }

 private:
  // A module's families run to megabytes: they are gathered in pieces of about this size, each
  // allocated once, not in one string that is copied whenever it grows.
  static constexpr std::size_t kPieceSize = 64 * 1024;

  std::string_view name_;
  std::string_view help_;
  std::vector<std::string> samples_;
};

// The key store, as -k shows it. The key strings of every module go to `stored`, when given.
// Returns the modules shown, as application and module numbers.
std::vector<std::pair<unsigned char, unsigned char>> KeyStoreMetrics(RapidXmlKeysReader& reader,
                                                                     Family& readable, Family& keys,
                                                                     Family& info,
                                                                     StoredKeys* stored) {
  std::array<std::string, 256> numbers;
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = std::to_string(i);
  std::optional<unsigned char> application;
  std::string application_name;
  std::vector<std::pair<unsigned char, unsigned char>> shown;
  const auto each = [&](const ModuleSummary& module, const std::vector<std::string_view>& strings) {
    if (stored != nullptr) stored->Add(module.application, module.module, strings);
    if (!ShownByOverview(module)) return;
    shown.emplace_back(module.application, module.module);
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
  };
  // The key strings are walked only when something is to be compared with them.
  const bool loaded =
      stored != nullptr
          ? reader.ListModuleKeys(each)
          : reader.ListModuleSummaries([&](const ModuleSummary& module) { each(module, {}); });
  readable.Add({}, loaded ? 1 : 0);
  return shown;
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
    present.Add({{"detail", name}}, FilledIn(*value) ? 1 : 0);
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
  Family key_stored("korvel_exported_key_stored",
                    "Whether an exported key's ID is a key of its module in the key store (1) or "
                    "not (0).");
  Family keys_dated("korvel_module_keys_dated",
                    "The keys stored for a module whose expiration date an exported key file "
                    "named gives.");

  // Each file named once, in the order first named: a file named several ways ("a.xml",
  // "./a.xml", its full path) once, by the path it resolves to, labelled as first named.
  const std::vector<std::string> paths = NamedOnce(exported_files);
  std::vector<std::string> files;
  for (const std::string& path : paths) files.push_back(MetricsLabelValue(path));

  // The store stays loaded while the exported keys are compared with its key strings.
  RapidXmlKeysReader reader(gDefaultLinuxDataPath + gDefaultLinuxKeysFile);
  reader.Init();
  StoredKeys stored;
  const std::vector<std::pair<unsigned char, unsigned char>> shown = KeyStoreMetrics(
      reader, store_readable, module_keys, module_info, paths.empty() ? nullptr : &stored);
  ImportMetrics(report_readable, import_keys, report_modified);
  CustomerMetrics(details_readable, detail_present);
  for (const Family* family :
       {&store_readable, &module_keys, &module_info, &report_readable, &import_keys,
        &report_modified, &details_readable, &detail_present}) {
    family->Print(out);
  }

  // The exported keys, a pass over their files for each family, each sample written as its key
  // ends. A key is named by its file and its number, never by its key ID: a key string must not
  // leave the workstation.
  std::string line;
  const auto write = [&](const Family& family, std::size_t file, std::int64_t number,
                         const ExportedKey& key, bool with_computer, std::int64_t value) {
    const std::string key_number = std::to_string(number);
    const std::string application = MetricsLabelValue(key[kApplicationId]);
    const std::string module = MetricsLabelValue(key[kModuleId]);
    line.clear();
    if (with_computer) {
      const std::string computer = MetricsLabelValue(key[kComputerName]);
      AppendSample(line, family.name(),
                   {{"file", files[file]},
                    {"key_number", key_number},
                    {"application", application},
                    {"module", module},
                    {"computer", computer}},
                   value);
    } else {
      AppendSample(line, family.name(),
                   {{"file", files[file]},
                    {"key_number", key_number},
                    {"application", application},
                    {"module", module}},
                   value);
    }
    WriteText(out, line);
  };

  expiry.Print(out);
  std::vector<std::int64_t> unreadable_dates(paths.size());
  const std::vector<bool> read =
      WalkExportedKeys(paths, [&](std::size_t file, std::int64_t number, const ExportedKey& key) {
        const std::optional<std::int64_t> expires = ExpirySeconds(key);
        if (!expires || !DayStartSeconds(key[kStartDate])) ++unreadable_dates[file];
        if (!expires) return;
        write(expiry, file, number, key, true, *expires);
        stored.Date(key[kApplicationId], key[kModuleId], key[kKeyId]);
      });
  start.Print(out);
  WalkExportedKeys(paths, [&](std::size_t file, std::int64_t number, const ExportedKey& key) {
    if (const std::optional<std::int64_t> starts = DayStartSeconds(key[kStartDate])) {
      write(start, file, number, key, true, *starts);
    }
  });
  key_stored.Print(out);
  WalkExportedKeys(paths, [&](std::size_t file, std::int64_t number, const ExportedKey& key) {
    const bool held = stored.Holds(key[kApplicationId], key[kModuleId], key[kKeyId]);
    write(key_stored, file, number, key, false, held ? 1 : 0);
  });

  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!read[i]) SayNotRead(kExportedKeyFile, paths[i]);
    file_readable.Add({{"file", files[i]}}, read[i] ? 1 : 0);
    if (read[i]) dates_unreadable.Add({{"file", files[i]}}, unreadable_dates[i]);
  }
  file_readable.Print(out);
  dates_unreadable.Print(out);
  for (const auto& [application, module] : shown) {
    const std::string application_number = std::to_string(application);
    const std::string module_number = std::to_string(module);
    keys_dated.Add({{"application", application_number}, {"module", module_number}},
                   stored.Dated(application, module));
  }
  keys_dated.Print(out);
  Flush(out);
  return 0;
}
