// --json on the real binary: the exact document for the files --metrics reads, null for what
// could not be read, every byte of every field said, the same decisions as --metrics, and every
// document valid against the shipped schema.
#include <gtest/gtest.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using JsonRunTest = ConsoleTest;

// What the schema check says of `document`: nothing when it is one valid line of UTF-8 JSON that
// the shipped schema allows.
std::string SchemaProblems(const std::string& document) {
  // The validator reads the document from a scratch file on its standard input, so the document
  // never passes through the shell command line.
  const std::string file = TestRoot::Scratch("document.json");
  WriteFile(file, document);
  // The script path and the schema path are joined from string literals at compile time, and only
  // the scratch path is added at run time; 2>&1 lets the validator's complaints land in the
  // returned text.
  const std::string command = "/usr/bin/python3 '" KORVEL_SOURCE_DIR
                              "/tests/tools/validate_json.py' '" KORVEL_SOURCE_DIR
                              "/docs/korvel.schema.json' < '" +
                              file + "' 2>&1";
  std::FILE* validator = popen(command.c_str(), "r");
  std::string said;
  char buffer[4096];
  // Reads in 4096-byte pieces until fread gives 0, so output of any length is kept whole.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, validator)) > 0;) {
    said.append(buffer, n);
  }
  const int status = pclose(validator);
  // A nonzero exit status is put in front of the output, so a validator that fails without
  // printing anything still returns a non-empty string and an EXPECT_EQ against "" fails.
  return status == 0 ? said : "exit status " + std::to_string(status) + ": " + said;
}

// A key of the document, its members in their order.
std::string Key(int number, const std::string& written_ids, const std::string& dates,
                const std::string& stored, const std::string& days_left) {
  // Members are joined in the order the document writes them, so the expected text only matches
  // when the program keeps that order too.
  return "{\"key_number\":" + std::to_string(number) + "," + written_ids + "," + dates +
         ",\"stored\":" + stored + ",\"days_left\":" + days_left + "}";
}

// The dates of a key whose expiration date is `days` from today, as the document writes them.
std::string Dates(const std::string& start, std::int64_t days) {
  // An expiry counts to the end of its day: expiration Day(16) gives expires_at at midnight UTC
  // starting Day(17), which is why that key's days_left is 17 and not 16.
  return "\"start_date\":\"" + start + "\",\"expiration_date\":\"" + Day(days) +
         "\",\"starts_at\":\"" + start + "T00:00:00Z\",\"expires_at\":\"" + Day(days + 1) +
         "T00:00:00Z\"";
}

// A finding of the document.
std::string Finding(const std::string& what, const std::string& state, const std::string& words,
                    const std::string& about =
                        "\"application\":null,\"module\":null,"
                        "\"file\":null,\"key_number\":null,"
                        "\"days_left\":null") {
  // Without `about`, every subject member is null, as in the details and import findings.
  return "{\"what\":\"" + what + "\",\"state\":\"" + state + "\",\"words\":\"" + words + "\"," +
         about + "}";
}

// A module's finding's subject.
// `out` with its "gathered" moment replaced by "T", once it is seen to be a moment of today
// (UTC): the rest of a document does not depend on the second it was made.
std::string AtAnyMoment(const std::string& out) {
  static const std::regex kMoment(
      "\"gathered\":\"([0-9]{4}-[0-9]{2}-[0-9]{2})T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"");
  std::smatch moment;
  // Returning the whole output behind a note makes the caller's comparison fail and show what was
  // printed, instead of throwing.
  if (!std::regex_search(out, moment, kMoment)) return "no gathered moment: " + out;
  // Only the date part is checked, against today in UTC; the time of day cannot be predicted.
  EXPECT_EQ(moment[1].str(), Day(0));
  return moment.prefix().str() + "\"gathered\":\"T\"" + moment.suffix().str();
}

// The subject of a finding about one module: application and module as numbers, with file, key
// number and days left null.
std::string AboutModule(int application, int module) {
  return "\"application\":" + std::to_string(application) +
         ",\"module\":" + std::to_string(module) +
         ",\"file\":null,\"key_number\":null,\"days_left\":null";
}

// Identity members that ExportedKeyXml keys carry in the expected text: ids as strings, names
// null, and computer WS-4.
const std::string kIds71 =
    "\"application_id\":\"71\",\"application\":null,\"module_id\":\"11\",\"module\":null,"
    "\"computer\":\"WS-4\"";

TEST_F(JsonRunTest, OneDocumentOfEverythingTheOtherActionsRead) {
  // Module 12 has no keys and application 300 is not shown by -k, so neither appears in the
  // expected applications list; module 11 lists K1 twice, which counts as 3 keys.
  TestRoot::WriteKeyStore(KeyStoreText(
      ApplicationXml(
          "71", "<name>Valdro \"Studio\"</name>" +
                    ModuleXml("10", "<name>Designer</name>" + SoftkeysXml({"A", "B"})) +
                    ModuleXml("11", "<name>Renderer</name>" + SoftkeysXml({"K1", "K9", "K1"})) +
                    ModuleXml("12", "")) +
      ApplicationXml("72", ModuleXml("1", SoftkeysXml({"C"}))) +
      ApplicationXml("300", ModuleXml("1", SoftkeysXml({"C"})))));  // -k shows no 300
  // One line succeeded and one failed, giving imported 1 out of total 2 and an import_incomplete
  // finding.
  TestRoot::WriteImportReport("{\"ImportSucceed\": true}\n{\"ImportSucceed\": false}\n");
  struct utimbuf times {};
  // A fixed modification second makes the expected "modified" moment exact.
  times.modtime = 1'797'000'000;
  ASSERT_EQ(utime(TestRoot::ImportReport().c_str(), &times), 0);
  TestRoot::WriteCustomerFile(
      CustomerFileText(Customer("Acme", "Doe", " \t ", "j@acme.example", "")));
  const std::string file = TestRoot::Scratch("exported.xml");
  // Keys 1 and 2 share an ID but keep separate entries; K2's dates cannot be read, so its moments
  // and days_left are null and dates_unreadable is 1; K3 has no closing lines yet is still read as
  // key 4, without ids.
  WriteFile(file,
            "<keys>\n" + ExportedKeyXml("K1", "2026-01-15", Day(16)) +
                ExportedKeyXml("K1", "2026-01-15", Day(197)) +      // the same key ID again
                ExportedKeyXml("K2", "15.01.2026", "2026-02-30") +  // dates not read
                "<key>\n<key_id>K3</key_id>\n<expiration_date>" + Day(100) +
                "</expiration_date>\n<start_date>2026-01-01</start_date>\n");  // no closing line
  // A file with no keys is readable and gives keys [] with dates_unreadable 0, not null.
  const std::string empty = TestRoot::Scratch("empty.xml");
  WriteFile(empty, "<keys>\n");

  // `file` is named twice, yet the expected exported_files holds it once.
  const RunResult run = RunOnOneDay({"--json", file, "/nonexistent.xml", file, empty});
  // days_left is the least over the keys (17, 198, 101); 17 is inside the warning bound of 30 but
  // not the critical 7, so key 1 is WARNING, and the unreadable file still makes the whole state
  // UNKNOWN.
  const std::string expected =
      "{\"version\":\"" KORVEL_VERSION
      "\",\"schema\":2,\"gathered\":\"T\","
      "\"key_store\":{\"readable\":true,\"path\":\"" +
      TestRoot::KeyStore() +
      "\",\"applications\":["
      "{\"id\":71,\"name\":\"Valdro \\\"Studio\\\"\",\"modules\":["
      "{\"id\":10,\"name\":\"Designer\",\"keys\":2,\"keys_dated\":0},"
      "{\"id\":11,\"name\":\"Renderer\",\"keys\":3,\"keys_dated\":2}]},"
      "{\"id\":72,\"name\":null,\"modules\":[{\"id\":1,\"name\":null,\"keys\":1,\"keys_dated\":0}]}"
      "]},"
      "\"customer_details\":{\"readable\":true,\"path\":\"" +
      TestRoot::CustomerFile() +
      "\",\"details\":{\"company_name\":\"Acme\",\"first_name\":\" \\u0009 \","
      "\"last_name\":\"Doe\",\"email\":\"j@acme.example\",\"phone\":null},"
      "\"missing\":[\"first_name\",\"phone\"]},"
      "\"last_import\":{\"readable\":true,\"path\":\"" +
      TestRoot::ImportReport() +
      "\",\"imported\":1,\"total\":2,\"modified\":\"2026-12-11T14:40:00Z\"},"
      "\"exported_files\":["
      "{\"path\":\"" +
      file + "\",\"keys\":[" + Key(1, kIds71, Dates("2026-01-15", 16), "true", "17") + "," +
      Key(2, kIds71, Dates("2026-01-15", 197), "true", "198") + "," +
      Key(3, kIds71,
          "\"start_date\":\"15.01.2026\",\"expiration_date\":\"2026-02-30\","
          "\"starts_at\":null,\"expires_at\":null",
          "false", "null") +
      "," +
      Key(4,
          "\"application_id\":null,\"application\":null,\"module_id\":null,\"module\":null,"
          "\"computer\":null",
          Dates("2026-01-01", 100), "false", "101") +
      "],\"readable\":true,\"dates_unreadable\":1},"
      "{\"path\":\"/nonexistent.xml\",\"keys\":null,\"readable\":false,\"dates_unreadable\":null},"
      "{\"path\":\"" +
      empty +
      "\",\"keys\":[],\"readable\":true,\"dates_unreadable\":0}"
      "],\"state\":\"UNKNOWN\",\"days_left\":17,\"bounds\":{\"warning\":30,\"critical\":7},"
      "\"findings\":[" +
      Finding("file_unreadable", "UNKNOWN",
              "no exported key file could be read at /nonexistent.xml",
              "\"application\":null,\"module\":null,\"file\":\"/nonexistent.xml\","
              "\"key_number\":null,\"days_left\":null") +
      "," +
      Finding("key_expiring", "WARNING",
              "key 1 of " + file + " (application 71, module 11) has 17 days left, to the end of " +
                  Day(16),
              // The key's application and module ids, as numbers.
              "\"application\":71,\"module\":11,\"file\":\"" + file +
                  "\",\"key_number\":1,\"days_left\":17") +
      "," +
      Finding("keys_undated", "WARNING",
              "2 keys of module 10 of application 71 (Valdro \\\"Studio\\\", Designer) have no "
              "known expiry",
              AboutModule(71, 10)) +
      "," +
      Finding("keys_undated", "WARNING",
              "1 key of module 11 of application 71 (Valdro \\\"Studio\\\", Renderer) has no known "
              "expiry",
              AboutModule(71, 11)) +
      "," +
      Finding("keys_undated", "WARNING", "1 key of module 1 of application 72 has no known expiry",
              AboutModule(72, 1)) +
      "," + Finding("details_missing", "WARNING", "customer details missing: first name, phone") +
      "," + Finding("import_incomplete", "WARNING", "last key import: 1 out of 2 keys imported") +
      "]}\n";
  EXPECT_EQ(AtAnyMoment(run.out), expected);
  // Key strings must never be printed; A, B and C are searched with quotes because as bare letters
  // they occur in other words.
  for (const char* key_string : {"K1", "K2", "K3", "K9", "\"A\"", "\"B\"", "\"C\""}) {
    EXPECT_EQ(run.out.find(key_string), std::string::npos) << key_string;
  }
  // Only the unreadable file is reported on stderr, and the exit status stays 0 even though the
  // state is UNKNOWN.
  EXPECT_EQ(run.err,
            "KorvelDisplayData: no exported key file could be read at /nonexistent.xml.\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(SchemaProblems(run.out), "");
}

// Scratch("") names the scratch folder itself, a directory standing where a file is expected.
TEST_F(JsonRunTest, WhatCannotBeReadIsNullNeverEmpty) {
  // No key store, customer details file or import report; a folder where a file is named.
  const RunResult run = RunOnOneDay({"--json", TestRoot::Scratch("")});
  // Each unreadable source keeps its path and readable:false, with its contents null; the missing
  // customer file is only WARNING while the store and the exported path are UNKNOWN.
  const std::string expected =
      "{\"version\":\"" KORVEL_VERSION
      "\",\"schema\":2,\"gathered\":\"T\","
      "\"key_store\":{\"readable\":false,\"path\":\"" +
      TestRoot::KeyStore() +
      "\",\"applications\":null},"
      "\"customer_details\":{\"readable\":false,\"path\":\"" +
      TestRoot::CustomerFile() +
      "\",\"details\":null,\"missing\":null},"
      "\"last_import\":{\"readable\":false,\"path\":\"" +
      TestRoot::ImportReport() +
      "\",\"imported\":null,\"total\":null,\"modified\":null},"
      "\"exported_files\":[{\"path\":\"" +
      TestRoot::Scratch("") +
      "\",\"keys\":null,\"readable\":false,\"dates_unreadable\":null}],"
      "\"state\":\"UNKNOWN\",\"days_left\":null,\"bounds\":{\"warning\":30,\"critical\":7},"
      "\"findings\":[" +
      Finding("store_unreadable", "UNKNOWN",
              "no key store could be read at " + TestRoot::KeyStore(),
              "\"application\":null,\"module\":null,\"file\":\"" + TestRoot::KeyStore() +
                  "\",\"key_number\":null,\"days_left\":null") +
      "," +
      Finding("file_unreadable", "UNKNOWN",
              "no exported key file could be read at " + TestRoot::Scratch(""),
              "\"application\":null,\"module\":null,\"file\":\"" + TestRoot::Scratch("") +
                  "\",\"key_number\":null,\"days_left\":null") +
      "," +
      Finding("details_unreadable", "WARNING",
              "no customer details file could be read at " + TestRoot::CustomerFile(),
              "\"application\":null,\"module\":null,\"file\":\"" + TestRoot::CustomerFile() +
                  "\",\"key_number\":null,\"days_left\":null") +
      "]}\n";
  EXPECT_EQ(AtAnyMoment(run.out), expected);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(SchemaProblems(run.out), "");

  // A key store that cannot be read leaves whether a key is stored unknown.
  const std::string file = TestRoot::Scratch("exported.xml");
  WriteFile(file, "<keys>\n" + ExportedKeyXml("K1", "2026-01-15", "2026-12-31"));
  // No key store was written in this test, so whether the key is stored cannot be known.
  const RunResult keys = RunConsole({"--json", file});
  EXPECT_NE(keys.out.find("\"stored\":null,"), std::string::npos) << keys.out;
  EXPECT_EQ(SchemaProblems(keys.out), "");
}

// Every field that a file gives the document, each holding bytes that JSON must escape, bytes
// that are no UTF-8, controls C0 and C1, and characters that are well-formed: the document stays
// valid, and says each byte.
TEST_F(JsonRunTest, EveryFieldSaysEveryByteAndStaysValid) {
  // Mixes characters JSON must escape, C0 and C1 controls, DEL, a byte that is no UTF-8, and valid
  // multi-byte characters.
  const std::string hostile = "a\"b\\c\x01\x1f\x7f\xc2\x85\xff\xe2\x80\xa8\xc3\xa9/</x>";
  const std::string said =
      "\"a\\\"b\\\\c\\u0001\\u001f\\u007f\\u0085\\udcff\xe2\x80\xa8\xc3\xa9/</x>\"";
  // An XML text of the hostile bytes for the files read as XML (the store).
  const std::string in_xml = "a\"b\\c&#1;\x1f\x7f\xc2\x85\xff\xe2\x80\xa8\xc3\xa9/&lt;/x&gt;";
  // One case per field: the three file texts that put the hostile bytes into that field alone.
  struct Row {
    const char* field;
    std::string key_store;
    std::string customer_file;
    // Left empty when the field does not come from an exported file; no exported path is then
    // passed.
    std::string exported;
  };
  const std::string plain_store = KeyStoreWithModule("71", "11", {"K1"});
  const std::string plain_customer = CustomerFileText(CompleteCustomer());
  // A one-key file whose application 71, module 11 and key K1 match plain_store, so only the named
  // element differs from a plain run.
  const auto exported = [](const std::string& element, const std::string& value) {
    return "<keys>\n<key>\n<application_ID>71</application_ID>\n<module_ID>11</module_ID>\n<" +
           element + ">" + value + "</" + element + ">\n<key_id>K1</key_id>\n</key>\n";
  };
  // A pointer to member lets each row change one field of an otherwise complete customer.
  const auto customer = [](std::string customerData::*field, const std::string& value) {
    customerData details = CompleteCustomer();
    details.*field = value;
    return CustomerFileText(details);
  };
  const std::vector<Row> rows = {
      {"application name",
       KeyStoreText(ApplicationXml(
           "71", "<name>" + in_xml + "</name>" + ModuleXml("11", SoftkeysXml({"K1"})))),
       plain_customer, ""},
      {"module name",
       KeyStoreText(ApplicationXml(
           "71", ModuleXml("11", "<name>" + in_xml + "</name>" + SoftkeysXml({"K1"})))),
       plain_customer, ""},
      {"company_name", plain_store, customer(&customerData::company_name, hostile), ""},
      {"first_name", plain_store, customer(&customerData::first_name, hostile), ""},
      {"last_name", plain_store, customer(&customerData::last_name, hostile), ""},
      {"email", plain_store, customer(&customerData::email, hostile), ""},
      {"phone", plain_store, customer(&customerData::phone, hostile), ""},
      {"application", plain_store, plain_customer, exported("application", hostile)},
      {"application_id", plain_store, plain_customer, exported("application_ID", hostile)},
      {"module", plain_store, plain_customer, exported("module", hostile)},
      {"module_id", plain_store, plain_customer, exported("module_ID", hostile)},
      {"computer", plain_store, plain_customer, exported("computer_name", hostile)},
      {"start_date", plain_store, plain_customer, exported("start_date", hostile)},
      {"expiration_date", plain_store, plain_customer, exported("expiration_date", hostile)},
  };
  for (const Row& row : rows) {
    // Each row starts from an empty test root, so files from the row before cannot leak into it.
    TestRoot::Reset();
    TestRoot::WriteKeyStore(row.key_store);
    TestRoot::WriteCustomerFile(row.customer_file);
    std::vector<std::string> args = {"--json"};
    if (!row.exported.empty()) {
      args.push_back(TestRoot::Scratch("exported.xml"));
      WriteFile(args.back(), row.exported);
    }
    const RunResult run = RunConsole(args);
    // The escaped form may appear anywhere in the output, because each field sits in a different
    // part of the document.
    EXPECT_NE(run.out.find(said), std::string::npos) << row.field << ": " << run.out;
    EXPECT_EQ(SchemaProblems(run.out), "") << row.field;
  }
  // The path, as named.
  TestRoot::Reset();
  // The hostile bytes here form a file name, testing the path member as well.
  const std::string path = TestRoot::Scratch(hostile);
  WriteFile(path, "<keys>\n");
  const RunResult run = RunConsole({"--json", path});
  // substr drops said's surrounding quotes so the name can follow the folder inside one JSON
  // string; ",keys":[] pins the match to this file's entry.
  EXPECT_NE(run.out.find("\"path\":\"" + TestRoot::Scratch("") + said.substr(1, said.size() - 2) +
                         "\",\"keys\":[]"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(SchemaProblems(run.out), "");
}

// The metrics' samples of a key: key_number -> (expiry, stored).
std::map<std::string, std::pair<std::string, std::string>> MetricsKeys(const std::string& text) {
  // Maps key_number to (expiry seconds, stored flag); a key with no expiry sample keeps an empty
  // first string.
  std::map<std::string, std::pair<std::string, std::string>> keys;
  // Captures the metric's kind, the key_number label and the sample's whole-number value, wherever
  // that label sits among the labels.
  const std::regex sample(
      R"re(korvel_exported_key_(expiry_timestamp_seconds|stored)\{[^}]*key_number="(\d+)"[^}]*\} (\d+))re");
  for (std::sregex_iterator at(text.begin(), text.end(), sample), end; at != end; ++at) {
    // operator[] makes the entry on whichever sample of a key comes first, and the second sample
    // fills in the other half.
    auto& key = keys[(*at)[2]];
    ((*at)[1] == "stored" ? key.second : key.first) = (*at)[3];
  }
  return keys;
}

// Where --metrics and --json speak of the same key, they say the same: stored or not, and when
// it expires.
TEST_F(JsonRunTest, SaysWhatTheMetricsSayOfTheSameFiles) {
  // " K1 " with spaces and "A&B" check that the store's keys are matched the same way by both
  // actions.
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "11", {" K1 ", "A&B", "K3"}));
  const std::string file = TestRoot::Scratch("exported.xml");
  // A&amp;B reads as A&B; 2028-02-29 is a real leap day but 2027-02-29 is not, so that K3 has no
  // expiry; K2 is not in the store.
  WriteFile(file, "<keys>\n" + ExportedKeyXml("K1", "2026-01-15", "2026-12-31") +
                      ExportedKeyXml("A&amp;B", "2026-01-15", "9999-12-30") +
                      ExportedKeyXml("K2", "2026-01-15", "2027-02-28") +
                      ExportedKeyXml("K3", "2026-01-15", "2028-02-29") +
                      ExportedKeyXml("K3", "2026-01-15", "2027-02-29"));
  const RunResult metrics = RunConsole({"--metrics", file});
  const RunResult json = RunConsole({"--json", file});
  const auto keys = MetricsKeys(metrics.out);
  // Five samples, one per exported key, so each key is numbered apart even where IDs repeat.
  ASSERT_EQ(keys.size(), 5U) << metrics.out;
  // Relies on Key's member order, where expires_at comes right before stored.
  const std::regex key(
      R"re(\{"key_number":(\d+),[^{}]*"expires_at":("[^"]*"|null),"stored":(\w+),)re");
  int seen = 0;
  for (std::sregex_iterator at(json.out.begin(), json.out.end(), key), end; at != end; ++at) {
    ++seen;
    // at() throws when the document numbers a key the metrics never mentioned, which fails the
    // test.
    const auto& [expiry, stored] = keys.at((*at)[1]);
    // The metrics give stored as 1 or 0, and the document gives true or false.
    EXPECT_EQ((*at)[3] == "true" ? "1" : "0", stored) << "key " << (*at)[1];
    // No expiry sample for a key means the document must write null.
    if (expiry.empty()) {
      EXPECT_EQ((*at)[2], "null") << "key " << (*at)[1];
    } else {
      char moment[32];
      // The metric's seconds are written as a quoted UTC moment so they can be compared with the
      // captured JSON string as-is.
      const std::time_t seconds = std::stoll(expiry);
      std::strftime(moment, sizeof moment, "\"%Y-%m-%dT%H:%M:%SZ\"", std::gmtime(&seconds));
      EXPECT_EQ((*at)[2], moment) << "key " << (*at)[1];
    }
  }
  // Counting matches keeps a regex that matches nothing from passing.
  EXPECT_EQ(seen, 5) << json.out;
  // K1, A&B and K3 are each stored and have at least one readable expiry, so both actions count 3
  // dated keys out of 3.
  EXPECT_NE(metrics.out.find("korvel_module_keys_dated{application=\"71\",module=\"11\"} 3"),
            std::string::npos);
  EXPECT_NE(json.out.find("\"keys\":3,\"keys_dated\":3"), std::string::npos) << json.out;
}

}  // namespace
