// --metrics on the real binary: the exact text for the files it reads, what it says when they
// cannot be read, its operands, and promtool's verdict on hostile files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using MetricsRunTest = ConsoleTest;

// The HELP and TYPE lines of a family.
std::string Head(const std::string& name, const std::string& help) {
  return "# HELP " + name + " " + help + "\n# TYPE " + name + " gauge\n";
}

const std::string kStoreHead =
    Head("korvel_key_store_readable",
         "Whether the key store could be read (1) or not (0), as -k reads it.");
const std::string kKeysHead =
    Head("korvel_module_keys", "The keys stored for a module, as -k counts them.");
const std::string kInfoHead =
    Head("korvel_module_info", "The names of an application module that -k shows; always 1.");
const std::string kReportHead = Head("korvel_import_report_readable",
                                     "Whether the key import report could be read (1) or not (0).");
const std::string kImportHead = Head(
    "korvel_import_keys", "The keys of the last key import, imported or not, as -r counts them.");
const std::string kModifiedHead = Head("korvel_import_report_modified_timestamp_seconds",
                                       "When the key import report was last modified.");
const std::string kDetailsHead =
    Head("korvel_customer_details_readable",
         "Whether the customer details file could be read (1) or not (0).");
const std::string kPresentHead = Head("korvel_customer_detail_present",
                                      "Whether a customer detail is filled in (1) or empty (0).");
const std::string kFileHead =
    Head("korvel_exported_key_file_readable",
         "Whether an exported key file named could be read (1) or not (0).");
const std::string kExpiryHead =
    Head("korvel_exported_key_expiry_timestamp_seconds",
         "The end of an exported key's expiration date: 00:00 UTC of the day after it.");
const std::string kStartHead =
    Head("korvel_exported_key_start_timestamp_seconds",
         "The start of an exported key's start date: 00:00 UTC of that day.");
const std::string kUnreadableHead =
    Head("korvel_exported_key_dates_unreadable",
         "The keys of an exported key file whose dates are not YYYY-MM-DD.");
const std::string kStoredHead = Head("korvel_exported_key_stored",
                                     "Whether an exported key's ID is a key of its module in the "
                                     "key store (1) or not (0).");
const std::string kDatedHead = Head("korvel_module_keys_dated",
                                    "The keys stored for a module whose expiration date an "
                                    "exported key file named gives.");
const std::string kFindingHead =
    Head("korvel_exported_key_finding",
         "A stored exported key's days left as --check counts them, for each key it judges WARNING "
         "or CRITICAL (label state): 1 on its expiration date, 0 or fewer once it has run out.");
const std::string kJudgementHeads =
    Head("korvel_gathered_timestamp_seconds",
         "When the reading was made, by this workstation's clock.") +
    "korvel_gathered_timestamp_seconds T\n" +
    Head("korvel_judgement_bound",
         "The days left at which a stored key is WARNING or CRITICAL (label bound), as --check "
         "judges it.") +
    "korvel_judgement_bound{bound=\"warning\"} 30\n"
    "korvel_judgement_bound{bound=\"critical\"} 7\n" +
    Head("korvel_state",
         "The workstation's state as --check gives it: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.");

// `out` with the moment of its reading replaced by "T", once it is seen to be within the run:
// the rest does not depend on the second it was made.
std::string AtAnyMoment(const std::string& out, std::int64_t before) {
  const std::string name = "korvel_gathered_timestamp_seconds ";
  const std::size_t at = out.find("\n" + name);
  if (at == std::string::npos) return "no moment: " + out;
  const std::size_t start = at + 1 + name.size();
  const std::size_t end = out.find('\n', start);
  const std::int64_t moment = std::stoll(out.substr(start, end - start));
  EXPECT_TRUE(moment >= before && moment <= static_cast<std::int64_t>(std::time(nullptr)))
      << moment;
  return out.substr(0, start) + "T" + out.substr(end);
}

// The end of the day `days` from today (UTC), as the expiry family writes it.
std::int64_t EndOfDay(std::int64_t days) {
  return (static_cast<std::int64_t>(std::time(nullptr)) / 86400 + days + 1) * 86400;
}

TEST_F(MetricsRunTest, EveryFamilyFromTheFilesTheOtherActionsRead) {
  TestRoot::WriteKeyStore(KeyStoreText(
      ApplicationXml(
          "71", "<name>Valdro \"Studio\"</name>" +
                    ModuleXml("10", "<name>Designer</name>" + SoftkeysXml({"A", "B"})) +
                    ModuleXml("11", "<name>Renderer</name>" + SoftkeysXml({"K1", "K9", "K1"})) +
                    ModuleXml("12", "")) +
      ApplicationXml("300", ModuleXml("1", SoftkeysXml({"C"})))));  // -k shows no 300
  TestRoot::WriteImportReport("{\"ImportSucceed\": true}\n{\"ImportSucceed\": false}\n");
  struct utimbuf times {};
  times.modtime = 1'797'000'000;
  ASSERT_EQ(utime(TestRoot::ImportReport().c_str(), &times), 0);
  TestRoot::WriteCustomerFile(
      CustomerFileText(Customer("Acme", "Doe", " \t ", "j@acme.example", "")));
  const std::string file = TestRoot::Scratch("exported.xml");
  WriteFile(file, "<keys>\n" + ExportedKeyXml("K1", "2026-01-15", Day(15)) +
                      ExportedKeyXml("K1", "2026-01-15", Day(196)) +      // the same key ID again
                      ExportedKeyXml("K2", "15.01.2026", "2026-02-30") +  // dates not read
                      "<key>\n<key_id>K3</key_id>\n<expiration_date>2027-01-01</expiration_date>\n"
                      "<start_date>2026-01-01</start_date>\n");  // no closing line
  // Keys are named by their place in the file: no key ID in any label. Each key is a series of
  // its own, also one whose key ID an earlier key had.
  const auto key = [&](int number) {
    return "{file=\"" + file + "\",key_number=\"" + std::to_string(number) +
           "\",application=\"71\",module=\"11\",computer=\"WS-4\"}";
  };
  const std::string k4 =
      "{file=\"" + file + "\",key_number=\"4\",application=\"\",module=\"\",computer=\"\"}";
  // Whether a key is stored is told without the computer.
  const auto stored = [&](int number, const std::string& application, const std::string& module) {
    return "korvel_exported_key_stored{file=\"" + file + "\",key_number=\"" +
           std::to_string(number) + "\",application=\"" + application + "\",module=\"" + module +
           "\"} ";
  };

  const auto before = static_cast<std::int64_t>(std::time(nullptr));
  const RunResult run = RunOnOneDay({"--metrics", file, "/nonexistent.xml", file});
  EXPECT_EQ(
      AtAnyMoment(run.out, before),
      kStoreHead + "korvel_key_store_readable 1\n" + kKeysHead +
          "korvel_module_keys{application=\"71\",module=\"10\"} 2\n"
          "korvel_module_keys{application=\"71\",module=\"11\"} 3\n" +
          kInfoHead +
          "korvel_module_info{application=\"71\",module=\"10\",application_name=\"Valdro "
          "\\\"Studio\\\"\",module_name=\"Designer\"} 1\n"
          "korvel_module_info{application=\"71\",module=\"11\",application_name=\"Valdro "
          "\\\"Studio\\\"\",module_name=\"Renderer\"} 1\n" +
          kReportHead + "korvel_import_report_readable 1\n" + kImportHead +
          "korvel_import_keys{outcome=\"imported\"} 1\n"
          "korvel_import_keys{outcome=\"not_imported\"} 1\n" +
          kModifiedHead + "korvel_import_report_modified_timestamp_seconds 1797000000\n" +
          kDetailsHead + "korvel_customer_details_readable 1\n" + kPresentHead +
          "korvel_customer_detail_present{detail=\"company_name\"} 1\n"
          "korvel_customer_detail_present{detail=\"last_name\"} 1\n"
          "korvel_customer_detail_present{detail=\"first_name\"} 0\n"
          "korvel_customer_detail_present{detail=\"email\"} 1\n"
          "korvel_customer_detail_present{detail=\"phone\"} 0\n" +
          kExpiryHead + "korvel_exported_key_expiry_timestamp_seconds" + key(1) + " " +
          std::to_string(EndOfDay(15)) + "\n" + "korvel_exported_key_expiry_timestamp_seconds" +
          key(2) + " " + std::to_string(EndOfDay(196)) + "\n" +
          "korvel_exported_key_expiry_timestamp_seconds" + k4 + " 1798848000\n" + kStartHead +
          "korvel_exported_key_start_timestamp_seconds" + key(1) + " 1768435200\n" +
          "korvel_exported_key_start_timestamp_seconds" + key(2) + " 1768435200\n" +
          "korvel_exported_key_start_timestamp_seconds" + k4 + " 1767225600\n" + kStoredHead +
          stored(1, "71", "11") + "1\n" + stored(2, "71", "11") + "1\n" + stored(3, "71", "11") +
          "0\n" + stored(4, "", "") + "0\n" + kFindingHead +
          // Key 1, stored, 16 days left: WARNING; key 2's 197 are no finding.
          "korvel_exported_key_finding" + key(1).substr(0, key(1).size() - 1) +
          ",state=\"warning\"} 16\n" + kFileHead + "korvel_exported_key_file_readable{file=\"" +
          file + "\"} 1\n" + "korvel_exported_key_file_readable{file=\"/nonexistent.xml\"} 0\n" +
          kUnreadableHead + "korvel_exported_key_dates_unreadable{file=\"" + file + "\"} 1\n" +
          kDatedHead +
          // K1 is dated, twice stored; K9 is not; nothing of module 10 is named.
          "korvel_module_keys_dated{application=\"71\",module=\"10\"} 0\n"
          "korvel_module_keys_dated{application=\"71\",module=\"11\"} 2\n" +
          // The file that could not be read: UNKNOWN.
          kJudgementHeads + "korvel_state 3\n");
  EXPECT_EQ(run.err,
            "KorvelDisplayData: no exported key file could be read at /nonexistent.xml.\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(RecordedCalls().empty());
}

// Each module's names come with its own application's name; a key whose expiration date reads
// but whose start date does not keeps its expiry and counts as a key whose dates cannot be read;
// a stored key that an exported key dates counts in its own module alone.
TEST_F(MetricsRunTest, NamesDatesAndStoredKeysStayWithTheirOwnModule) {
  TestRoot::WriteKeyStore(KeyStoreText(
      ApplicationXml(
          "1", "<name>Alpha</name>" + ModuleXml("2", "<name>M</name>" + SoftkeysXml({"K", "L"}))) +
      ApplicationXml("3",
                     "<name>Beta</name>" + ModuleXml("2", "<name>N</name>" + SoftkeysXml({"K"})))));
  const std::string file = TestRoot::Scratch("exported.xml");
  WriteFile(file,
            "<keys>\n<key>\n<application_ID>1</application_ID>\n<module_ID>2</module_ID>\n"
            "<start_date>2026-13-01</start_date>\n<expiration_date>2027-01-01</expiration_date>\n"
            "<key_id>K</key_id>\n</key>\n");
  const RunResult run = RunConsole({"--metrics", file});
  const auto has = [&](const std::string& line) {
    return run.out.find("\n" + line + "\n") != std::string::npos;
  };
  EXPECT_TRUE(
      has("korvel_module_info{application=\"1\",module=\"2\",application_name=\"Alpha\","
          "module_name=\"M\"} 1"))
      << run.out;
  EXPECT_TRUE(
      has("korvel_module_info{application=\"3\",module=\"2\",application_name=\"Beta\","
          "module_name=\"N\"} 1"));
  const std::string labels =
      "{file=\"" + file + "\",key_number=\"1\",application=\"1\",module=\"2\"";
  EXPECT_TRUE(
      has("korvel_exported_key_expiry_timestamp_seconds" + labels + ",computer=\"\"} 1798848000"));
  EXPECT_EQ(run.out.find("korvel_exported_key_start_timestamp_seconds{"), std::string::npos);
  EXPECT_TRUE(has("korvel_exported_key_dates_unreadable{file=\"" + file + "\"} 1"));
  EXPECT_TRUE(has("korvel_exported_key_stored" + labels + "} 1"));
  EXPECT_TRUE(has("korvel_module_keys_dated{application=\"1\",module=\"2\"} 1"));
  EXPECT_TRUE(has("korvel_module_keys_dated{application=\"3\",module=\"2\"} 0"));
  EXPECT_EQ(run.exit_status, 0);
}

// An exported key is stored when its ID, as the store's XML parser would read it, is a key
// string of its module, blanks around either not counting: -d would delete it.
TEST_F(MetricsRunTest, AKeyIsStoredAsBothReadersDecodeIt) {
  const struct {
    const char* in_store;  // as the store's XML text writes it
    const char* exported;  // as the exported key file writes it
    int stored;
  } rows[] = {
      {"A&amp;B", "A&amp;B", 1},
      {"A&amp;B", "A&B", 1},
      {"A&lt;&gt;&quot;&apos;B", "A&lt;&gt;&quot;&apos;B", 1},
      {"AB", "&#65;&#x42;", 1},
      {"\xc3\xa9", "&#xe9;", 1},
      // References of 10 bytes, the longest XML defines, each decoded.
      {"\xf4\x8f\xbf\xbf", "&#x10FFFF;", 1},
      {"\xf4\x8f\xbf\xbf", "&#1114111;", 1},
      {"A", "&#0000065;", 1},
      {"K1", " K1 ", 1},
      {" K1\t", "K1", 1},
      {"\nK1\n", "\tK1", 1},
      {"K 1", "K1", 0},
      {"A&amp;B", "A&amp;amp;B", 0},
      {"A&amp;B", "A&amp B", 0},
      {"AB", "&#65", 0},
      {"&#xD800;", "&#xD800;", 0},
  };
  const std::string file = TestRoot::Scratch("exported.xml");
  for (const auto& row : rows) {
    TestRoot::WriteKeyStore(std::string("<TARN_KORVEL_DATA_KEYS><keys><application><id>1</id>"
                                        "<module><id>2</id><softkey>") +
                            row.in_store +
                            "</softkey></module></application></keys>"
                            "</TARN_KORVEL_DATA_KEYS>");
    WriteFile(file, std::string("<keys>\n<key>\n<application_ID>1</application_ID>\n"
                                "<module_ID>2</module_ID>\n<key_id>") +
                        row.exported + "</key_id>\n</key>\n");
    const RunResult run = RunConsole({"--metrics", file});
    const std::string sample = "korvel_exported_key_stored{file=\"" + file +
                               "\",key_number=\"1\",application=\"1\",module=\"2\"} " +
                               std::to_string(row.stored) + "\n";
    EXPECT_NE(run.out.find(sample), std::string::npos)
        << "store " << row.in_store << ", exported " << row.exported << "\n"
        << run.out;
  }
}

// A stored key is dated only by an exported key whose expiration date reads: one named only by a
// key whose date does not read (or that has none) counts as undated; one named by both kinds
// counts as dated, once.
TEST_F(MetricsRunTest, OnlyAnExpirationDateThatReadsDatesAStoredKey) {
  TestRoot::WriteKeyStore(KeyStoreWithModule("1", "2", {"K", "L", "M", "N"}));
  const std::string file = TestRoot::Scratch("exported.xml");
  const auto key = [](const std::string& id, const std::string& expiration) {
    return "<key>\n<application_ID>1</application_ID>\n<module_ID>2</module_ID>\n<key_id>" + id +
           "</key_id>\n" + expiration + "</key>\n";
  };
  WriteFile(file, "<keys>\n" + key("K", "<expiration_date>2027-13-01</expiration_date>\n") +
                      key("L", "") + key("M", "<expiration_date>2027-01-01</expiration_date>\n") +
                      key("M", "<expiration_date>2027-02-30</expiration_date>\n"));
  const RunResult run = RunConsole({"--metrics", file});
  EXPECT_NE(run.out.find("\nkorvel_module_keys_dated{application=\"1\",module=\"2\"} 1\n"),
            std::string::npos)
      << run.out;
}

// A file named several ways is read once, by the file it resolves to, and labelled as first
// named.
TEST_F(MetricsRunTest, AFileNamedSeveralWaysIsReadOnce) {
  TestRoot::WriteKeyStore(KeyStoreWithModule("1", "2", {"K"}));
  WriteFile(TestRoot::Scratch("a.xml"),
            "<keys>\n<key>\n<application_ID>1</application_ID>\n<module_ID>2</module_ID>\n"
            "<key_id>K</key_id>\n</key>\n");
  RunOptions options;
  options.working_dir = TestRoot::Scratch("");
  const RunResult run = RunConsole(
      {"--metrics", "a.xml", "./a.xml", TestRoot::Scratch("a.xml"), "missing.xml", "./missing.xml"},
      options);
  std::size_t samples = 0;
  for (std::size_t at = run.out.find("korvel_exported_key_stored{"); at != std::string::npos;
       at = run.out.find("korvel_exported_key_stored{", at + 1)) {
    ++samples;
  }
  EXPECT_EQ(samples, 1u) << run.out;
  EXPECT_NE(run.out.find("korvel_exported_key_stored{file=\"a.xml\","), std::string::npos);
  EXPECT_NE(run.out.find("korvel_exported_key_file_readable{file=\"a.xml\"} 1\n"
                         "korvel_exported_key_file_readable{file=\"missing.xml\"} 0\n"
                         "korvel_exported_key_file_readable{file=\"./missing.xml\"} 0\n"),
            std::string::npos)
      << run.out;
}

// A store of 1,250 modules: each module family runs past the pieces it is gathered in (64 KiB)
// and comes out whole, in store order, right after its HELP and TYPE lines.
TEST_F(MetricsRunTest, TheModuleFamiliesOfALargeStoreComeOutWhole) {
  std::string applications;
  std::string keys = kKeysHead;
  std::string info = kInfoHead;
  std::string dated = kDatedHead;
  for (int application = 1; application <= 5; ++application) {
    std::string modules;
    for (int module = 0; module < 250; ++module) {
      const std::string name = "Module " + std::to_string(module) + " of application " +
                               std::to_string(application) + " \"quoted\"";
      modules += ModuleXml(std::to_string(module),
                           "<name>" + XmlText(name) + "</name>" + SoftkeysXml({"K", "L", "M"}));
      const std::string labels = "{application=\"" + std::to_string(application) + "\",module=\"" +
                                 std::to_string(module) + "\"";
      keys += "korvel_module_keys" + labels + "} 3\n";
      info += "korvel_module_info" + labels + ",application_name=\"App\",module_name=\"Module " +
              std::to_string(module) + " of application " + std::to_string(application) +
              " \\\"quoted\\\"\"} 1\n";
      dated += "korvel_module_keys_dated" + labels + "} 0\n";
    }
    applications += ApplicationXml(std::to_string(application), "<name>App</name>" + modules);
  }
  TestRoot::WriteKeyStore(KeyStoreText(applications));
  ASSERT_GT(info.size(), 2u * 64 * 1024);
  const RunResult run = RunConsole({"--metrics"});
  EXPECT_NE(run.out.find(kStoreHead + "korvel_key_store_readable 1\n" + keys + info + kReportHead),
            std::string::npos);
  // The dated family whole, right before the judgement's families.
  EXPECT_NE(run.out.find(dated + "# HELP korvel_gathered_timestamp_seconds "), std::string::npos);
  EXPECT_EQ(run.exit_status, 0);
}

// Nothing can be read: every family is there with its HELP and TYPE, and each thing that could
// not be read is a sample of 0; the status stays 0, and the exported key files that could not be
// read are said as the listing says them. The arguments after
// --metrics are its files, even those that look like options: none is ignored.
TEST_F(MetricsRunTest, WhatCannotBeReadIsASampleAndTheArgumentsAreFiles) {
  const auto before = static_cast<std::int64_t>(std::time(nullptr));
  const RunResult run = RunConsole({"-x", "--metrics", "-d", "71"});
  EXPECT_EQ(AtAnyMoment(run.out, before),
            kStoreHead + "korvel_key_store_readable 0\n" + kKeysHead + kInfoHead + kReportHead +
                "korvel_import_report_readable 0\n" + kImportHead + kModifiedHead + kDetailsHead +
                "korvel_customer_details_readable 0\n" + kPresentHead + kExpiryHead + kStartHead +
                kStoredHead + kFindingHead + kFileHead +
                "korvel_exported_key_file_readable{file=\"-d\"} 0\n"
                "korvel_exported_key_file_readable{file=\"71\"} 0\n" +
                kUnreadableHead + kDatedHead + kJudgementHeads + "korvel_state 3\n");
  EXPECT_EQ(run.err,
            "KorvelDisplayData: ignored argument '-x'; --help lists the arguments.\n"
            "KorvelDisplayData: no exported key file could be read at -d.\n"
            "KorvelDisplayData: no exported key file could be read at 71.\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(RecordedCalls().empty());
}

// Files that hold any bytes still give text that promtool takes.
TEST_F(MetricsRunTest, PromtoolTakesTheTextOfHostileFiles) {
  const std::string hostile = "\"\\\n\xff\xfe\x1b[2J\x01}{,=";
  TestRoot::WriteKeyStore(KeyStoreText(ApplicationXml(
      "1", "<name>" + XmlText(hostile) + "</name>" +
               ModuleXml("2", "<name>&#10;" + XmlText(hostile) + "</name><softkey>K</softkey>"))));
  const std::string file = TestRoot::Scratch(hostile);
  WriteFile(file, "<keys>\n<key>\n<key_id>" + hostile + "</key_id>\n<computer_name>" + hostile +
                      "\n<expiration_date>2026-12-31</expiration_date>\n</key>\n");
  RunOptions options;
  options.output_to = TestRoot::Scratch("korvel.prom");
  const RunResult run = RunConsole({"--metrics", file}, options);
  ASSERT_EQ(run.exit_status, 0);
  const std::string check = std::string(KORVEL_PROMTOOL) + " check metrics < '" +
                            TestRoot::Scratch("korvel.prom") + "' 2>&1";
  std::FILE* promtool = popen(check.c_str(), "r");
  ASSERT_NE(promtool, nullptr);
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, promtool) != nullptr) said += buffer;
  EXPECT_EQ(pclose(promtool), 0) << said << ReadFile(TestRoot::Scratch("korvel.prom"));
}

// Exported key files are read only when they are regular files, as each is read once for each
// timestamp family: a named pipe that no one writes, /dev/zero and a folder end at once as files
// that could not be read, while a link to a regular file is read.
TEST_F(MetricsRunTest, OnlyRegularFilesAreReadAndNothingHangs) {
  const std::string fifo = TestRoot::Scratch("planted.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string file = TestRoot::Scratch("keys.xml");
  WriteFile(file, "<keys>\n" + ExportedKeyXml("K1", "2026-01-15", "2026-12-31"));
  const std::string link = TestRoot::Scratch("link.xml");
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  RunOptions options;
  options.time_limit_seconds = 5;
  const RunResult run =
      RunConsole({"--metrics", fifo, "/dev/zero", TestRoot::Scratch(""), link}, options);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  for (const std::string& unread : {fifo, std::string("/dev/zero"), TestRoot::Scratch("")}) {
    EXPECT_NE(run.out.find("korvel_exported_key_file_readable{file=\"" + unread + "\"} 0\n"),
              std::string::npos)
        << unread;
  }
  EXPECT_NE(run.out.find("korvel_exported_key_file_readable{file=\"" + link + "\"} 1\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("korvel_exported_key_expiry_timestamp_seconds{file=\"" + link +
                         "\",key_number=\"1\""),
            std::string::npos);
}

}  // namespace

namespace {

// The state of a key's days left is --check's, by the settings' bounds: 7 days left on the
// critical bound is critical, 8 warning, 31 outside the warning bound no sample; 0 and fewer
// critical. Under bounds of 10 and 3 from the settings, 10 is warning and 11 none.
TEST_F(MetricsRunTest, EachKeysDaysLeftCarryTheStateCheckGivesIt) {
  struct Row {
    const char* settings;
    std::int64_t left;
    const char* state;  // empty: no sample
  };
  const Row rows[] = {{"", 7, "critical"},
                      {"", 8, "warning"},
                      {"", 30, "warning"},
                      {"", 31, ""},
                      {"", 1, "critical"},
                      {"", 0, "critical"},
                      {"", -2, "critical"},
                      {"warning = 10\ncritical = 3\n", 10, "warning"},
                      {"warning = 10\ncritical = 3\n", 11, ""},
                      {"warning = 10\ncritical = 3\n", 3, "critical"}};
  for (const Row& row : rows) {
    TestRoot::Reset();
    TestRoot::WriteKeyStore(KeyStoreWithModule("71", "11", {"K1"}));
    TestRoot::WriteSettings(row.settings);
    const std::string file = TestRoot::Scratch("exported.xml");
    WriteFile(file, "<keys>\n" + ExportedKeyXml("K1", "2026-01-15", Day(row.left - 1)));
    const RunResult run = RunOnOneDay({"--metrics", file});
    const std::string sample = "korvel_exported_key_finding{file=\"" + file +
                               "\",key_number=\"1\",application=\"71\",module=\"11\","
                               "computer=\"WS-4\",state=\"" +
                               row.state + "\"} " + std::to_string(row.left) + "\n";
    const bool any = run.out.find("\nkorvel_exported_key_finding{") != std::string::npos;
    if (*row.state == '\0') {
      EXPECT_FALSE(any) << row.left << ": " << run.out;
    } else {
      EXPECT_NE(run.out.find(sample), std::string::npos) << row.left << ": " << run.out;
    }
  }
}

}  // namespace
