/*
 * Builds the --json document from one WorkstationReading. Once the options are scanned and
 * completed from the settings, the reading is judged. Then the key store, customer details, last
 * import, each named exported key file and the judgement are written, in that order, into one
 * top-level object. Each helper opens and closes its own members on the shared JsonWriter, so the
 * helpers only fit between the outer Open and Close in the order printjson calls them. Module
 * entries of the key store skip the writer's member calls and append prebuilt text to its buffer.
 */
#include "JsonDocument.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "CalendarDate.h"
#include "CustomerData.h"
#include "ExportedKeyWalk.h"
#include "JsonText.h"
#include "JsonWriter.h"
#include "Judgement.h"
#include "JudgementOptions.h"
#include "JudgementSettings.h"
#include "KeyImportReport.h"
#include "KeyStoreReading.h"
#include "Output.h"
#include "ProductPaths.h"
#include "ReadNotices.h"
#include "Usage.h"
#include "WorkstationReading.h"

namespace {

// A number as JSON writes it, at `at`; returns the end.
char* WriteNumber(char* at, std::int64_t number) { return std::to_chars(at, at + 24, number).ptr; }

// The store's modules, each written with as few appends as it takes: a store may show 65 280.
void WriteKeyStore(JsonWriter& json, KeyStoreReading& store, const std::string& path) {
  json.Name("key_store").Open('{');
  json.Name("readable").Bool(store.readable());
  json.Name("path").String(path);
  json.Name("applications");
  // An unreadable store gets null applications rather than an empty array, so unknown stays apart
  // from none.
  if (!store.readable()) {
    json.Null().Close('}');
    return;
  }
  json.Open('[');
  const std::vector<ShownModule>& modules = store.shown();
  for (std::size_t i = 0; i < modules.size(); ++i) {
    const ShownModule& module = modules[i];
    // Modules of one application must lie next to each other to share one object. Each change of
    // application starts a new object, first closing the previous one's modules array and object.
    if (i == 0 || modules[i - 1].application != module.application) {
      if (i != 0) json.Close(']').Close('}');
      // The application's name is null when the store has none for it.
      json.Open('{').Name("id").Number(module.application).Name("name");
      if (module.has_application_name) {
        json.String(store.ApplicationName(module));
      } else {
        json.Null();
      }
      json.Name("modules").Open('[');
    }
    // Worst case for head: the comma 1, kId 6, a 20-character number and kName 8, so 35 of its 64
    // bytes.
    char head[64];
    char* at = head;
    // The comma is added by hand only between modules of the same application, because this text
    // is appended straight to the writer's string.
    if (i != 0 && modules[i - 1].application == module.application) *at++ = ',';
    constexpr std::string_view kId = "{\"id\":";
    at = std::copy(kId.begin(), kId.end(), at);
    at = WriteNumber(at, module.module);
    constexpr std::string_view kName = ",\"name\":";
    at = std::copy(kName.begin(), kName.end(), at);
    std::string& text = json.Text();
    text.append(head, at);
    if (module.has_module_name) {
      AppendJsonString(text, store.ModuleName(module));
    } else {
      text.append("null");
    }
    // Worst case for tail: kKeys 8, two 20-character numbers, kDated 15 and the brace, so 64 of
    // its 80 bytes.
    char tail[80];
    at = tail;
    constexpr std::string_view kKeys = ",\"keys\":";
    at = std::copy(kKeys.begin(), kKeys.end(), at);
    at = WriteNumber(at, static_cast<std::int64_t>(module.keys));
    constexpr std::string_view kDated = ",\"keys_dated\":";
    at = std::copy(kDated.begin(), kDated.end(), at);
    at = WriteNumber(at, store.stored().Dated(module.application, module.module));
    *at++ = '}';
    text.append(tail, at);
    json.Wrote();
  }
  // With no modules no application object was opened, so only the applications array and the
  // key_store object close.
  if (!modules.empty()) json.Close(']').Close('}');
  json.Close(']').Close('}');
}

void WriteCustomerDetails(JsonWriter& json, const WorkstationReading& reading) {
  const customerData* details = reading.details();
  json.Name("customer_details").Open('{');
  json.Name("readable").Bool(details != nullptr).Name("path").String(reading.details_path());
  if (details == nullptr) {
    // Unreadable details leave both details and missing null.
    json.Name("details").Null().Name("missing").Null().Close('}');
    return;
  }
  json.Name("details").Open('{');
  for (const NamedDetail& detail : kDetailsInEntryOrder) {
    json.Name(detail.name).StringOrNull(details->*detail.field);
  }
  json.Close('}').Name("missing").Open('[');
  // missing names each detail not filled in, in the same entry order as details.
  for (const NamedDetail& detail : kDetailsInEntryOrder) {
    if (!FilledIn(details->*detail.field)) json.String(detail.name);
  }
  json.Close(']').Close('}');
}

void WriteLastImport(JsonWriter& json, const ImportCounts* counts) {
  json.Name("last_import").Open('{');
  json.Name("readable").Bool(counts != nullptr).Name("path").String(kImportReportPath);
  if (counts != nullptr) {
    json.Name("imported").Number(counts->imported).Name("total").Number(counts->total);
    json.Name("modified").Moment(static_cast<std::int64_t>(counts->modified));
  } else {
    json.Name("imported").Null().Name("total").Null().Name("modified").Null();
  }
  json.Close('}');
}

void WriteExportedKey(JsonWriter& json, std::int64_t number, const ExportedKey& key,
                      const std::optional<bool>& stored, std::optional<std::int64_t> days_left) {
  json.Open('{').Name("key_number").Number(number);
  json.Name("application_id").StringOrNull(key[kApplicationId]);
  json.Name("application").StringOrNull(key[kApplicationName]);
  json.Name("module_id").StringOrNull(key[kModuleId]);
  json.Name("module").StringOrNull(key[kModuleName]);
  json.Name("computer").StringOrNull(key[kComputerName]);
  json.Name("start_date").StringOrNull(key[kStartDate]);
  json.Name("expiration_date").StringOrNull(key[kExpirationDate]);
  json.Name("starts_at").Moment(DayStartSeconds(key[kStartDate]));
  json.Name("expires_at").Moment(ExpirySeconds(key));
  json.Name("stored");
  // stored is null when Stored gives no answer for the key.
  if (stored) {
    json.Bool(*stored);
  } else {
    json.Null();
  }
  json.Name("days_left").NumberOrNull(days_left);
  json.Close('}');
}

// An exported key file named: its keys, walked again and written as they are read, or null when
// it could not be read, which is said on standard error.
void WriteExportedFile(JsonWriter& json, WorkstationReading& reading, std::size_t file) {
  const std::string& path = reading.files()[file];
  // FileRead decides whether keys is an array, and whether the failure is said on standard error.
  const bool read = reading.FileRead(file);
  json.Open('{').Name("path").String(path).Name("keys");
  if (read) {
    json.Open('[');
    reading.WalkFileKeys(file, [&](std::size_t, std::int64_t number, const ExportedKey& key) {
      WriteExportedKey(json, number, key, reading.Stored(key), reading.DaysLeftOf(key));
    });
    json.Close(']');
  } else {
    json.Null();
    SayNotRead(kExportedKeyFile, path);
  }
  json.Name("readable").Bool(read).Name("dates_unreadable");
  // dates_unreadable follows keys: it is a count only for a file that was read.
  if (read) {
    json.Number(reading.DatesUnreadable(file));
  } else {
    json.Null();
  }
  json.Close('}');
}

// The judgement: the workstation's state, the bounds it was judged by, and each finding, most
// urgent first, with what it is about (null where that is no module, file or key).
void WriteJudgement(JsonWriter& json, Judgement& judgement) {
  json.Name("state").String(StateWord(judgement.Overall()));
  json.Name("days_left").NumberOrNull(judgement.tally().days_left);
  json.Name("bounds").Open('{');
  json.Name("warning").Number(judgement.bounds().warning);
  json.Name("critical").Number(judgement.bounds().critical).Close('}');
  json.Name("findings").Open('[');
  for (const Finding& finding : judgement.Findings()) {
    json.Open('{').Name("what").String(finding.what);
    json.Name("state").String(StateWord(finding.state)).Name("words").String(finding.words);
    json.Name("application").NumberOrNull(finding.application);
    json.Name("module").NumberOrNull(finding.module);
    json.Name("file");
    if (finding.file) {
      json.String(*finding.file);
    } else {
      json.Null();
    }
    json.Name("key_number").NumberOrNull(finding.key_number);
    json.Name("days_left").NumberOrNull(finding.days_left).Close('}');
  }
  json.Close(']');
}

}  // namespace

short printjson(const std::vector<std::string>& arguments, std::int64_t now, std::FILE* out) {
  OptionScan scan = ScanJudgementOptions(arguments);
  CompleteFromSettings(scan, kSettingsPath, kLockOwner);
  // An option error returns 2 before the JsonWriter exists, so standard output gets nothing.
  if (!scan.error.empty()) {
    PrintLine(stderr, "KorvelDisplayData: " + scan.error + "; ",
              "usage: KorvelDisplayData --json [--warning=DAYS] [--critical=DAYS] "
              "[<exported key file> ...]");
    return 2;
  }
  // The judgement first: the key store's modules count the keys it dated.
  WorkstationReading reading(scan, now);
  Judgement& judgement = reading.Judged();

  JsonWriter json(out);
  json.Open('{');
  // schema carries kJsonSchemaNumber, which is 2.
  json.Name("version").String(ConsoleVersion()).Name("schema").Number(kJsonSchemaNumber);
  // When the reading was made, by this workstation's clock: what its days left count from.
  json.Name("gathered").Moment(reading.now());
  WriteKeyStore(json, reading.store(), reading.store_path());
  WriteCustomerDetails(json, reading);
  WriteLastImport(json, reading.import());
  json.Name("exported_files").Open('[');
  // Files are written in the order they were named, each as one object even when unreadable.
  for (std::size_t i = 0; i < reading.files().size(); ++i) WriteExportedFile(json, reading, i);
  json.Close(']');
  WriteJudgement(json, judgement);
  json.Close('}').End();
  return 0;
}
