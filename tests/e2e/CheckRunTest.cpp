// --check on the real binary, as a monitoring core runs it: the status, the first line and its
// performance data, a line for each further finding, the bounds on each side, what cannot be
// read, and that it takes no lock and runs no manager console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using CheckRunTest = ConsoleTest;

// A key of the exported key file in module 71/11 of "Valdro Studio", "Renderer", or in 71/10,
// "Designer".
std::string ExportedKey(const std::string& id, const std::string& expiry, bool designer = false) {
  return "<key>\n<application>Valdro Studio</application>\n<application_ID>71</application_ID>\n"
         "<module>" +
         std::string(designer ? "Designer</module>\n<module_ID>10"
                              : "Renderer</module>\n<module_ID>11") +
         "</module_ID>\n<start_date>2026-01-15</start_date>\n<expiration_date>" + expiry +
         "</expiration_date>\n<key_id>" + id + "</key_id>\n</key>\n";
}

// A workstation with nothing wrong but what a row adds: complete details, a whole import, and
// the stored key K1 of module 71/11, exported in `file` with `expiry`.
std::string LayOut(const std::string& expiry) {
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "11", {"K1"}));
  TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
  TestRoot::WriteImportReport("{\"ImportSucceed\": true}\n");
  const std::string file = TestRoot::Scratch("export.xml");
  WriteFile(file, "<keys>\n" + ExportedKey("K1", expiry));
  return file;
}

std::string FirstLine(const std::string& out) { return out.substr(0, out.find('\n')); }

std::string Data(const std::string& days_left,
                 const std::string& bounds = "31:;8:", const std::string& keys = "1",
                 const std::string& empty = "0", const std::string& undated = "0",
                 const std::string& missing = "0") {
  return " | days_left=" + days_left + ";" + bounds + ";; keys=" + keys +
         ";;;0; modules_empty=" + empty + ";0;;0; keys_undated=" + undated +
         ";0;;0; details_missing=" + missing + ";0;;0;5";
}

// Days left of a key whose expiration date is `days` from today: today counts, so 1 on that day.
std::string Left(std::int64_t days) {
  const std::int64_t left = days + 1;
  return "has " + std::to_string(left) + (left == 1 ? " day" : " days") + " left, to the end of " +
         Day(days);
}

// The days left of a stored key against the bounds: just inside, on and just outside each one
// (a bound is alerted on at that many days left or fewer).
TEST_F(CheckRunTest, TheBoundsOnEachSide) {
  struct Row {
    std::int64_t days;  // from today to the expiration date; the key has one more day left
    std::vector<std::string> bounds;
    int status;
    std::string words;
  };
  const std::string key =
      "key 1 of " + TestRoot::Scratch("export.xml") + " (Valdro Studio, Renderer) ";
  const std::vector<Row> rows = {
      {-3, {}, 2, "expired 2 days ago (expiration date " + Day(-3) + ")"},
      {-2, {}, 2, "expired 1 day ago (expiration date " + Day(-2) + ")"},
      {-1, {}, 2, "expired today (expiration date " + Day(-1) + ")"},
      {0, {}, 2, Left(0)},
      {1, {}, 2, Left(1)},
      {5, {}, 2, Left(5)},
      {6, {}, 2, Left(6)},
      {7, {}, 1, Left(7)},
      {28, {}, 1, Left(28)},
      {29, {}, 1, Left(29)},
      {30, {}, 0, ""},
      {31, {}, 0, ""},
      {8, {"--warning=10", "--critical=9"}, 2, Left(8)},
      {9, {"--warning=10", "--critical=9"}, 1, Left(9)},
      {10, {"--critical=9", "--warning=10"}, 0, ""},
      {0, {"--critical=0", "--warning=0"}, 0, ""},
      {-1, {"--critical=0", "--warning=0"}, 2, "expired today (expiration date " + Day(-1) + ")"},
      {400, {"--warning=999999999"}, 1, Left(400)},
  };
  for (const Row& row : rows) {
    TestRoot::Reset();
    const std::string file = LayOut(Day(row.days));
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), row.bounds.begin(), row.bounds.end());
    args.push_back(file);
    const RunResult run = RunOnOneDay(args);
    const std::string bounds = row.bounds.empty()                       ? "31:;8:"
                               : row.bounds[0] == "--warning=999999999" ? "1000000000:;8:"
                               : row.bounds[0] == "--critical=0"        ? "1:;1:"
                                                                        : "11:;10:";
    const std::string status[] = {"OK", "WARNING", "CRITICAL"};
    const std::string words = row.status == 0
                                  ? "1 key stored, each dated; the nearest " + Left(row.days)
                                  : key + row.words;
    EXPECT_EQ(run.out, "KORVEL " + status[row.status] + " - " + words +
                           Data(std::to_string(row.days + 1), bounds) + "\n")
        << row.days << " days, " << ArgsShown(row.bounds);
    EXPECT_EQ(run.exit_status, row.status) << row.days << " days, " << ArgsShown(row.bounds);
  }
}

TEST_F(CheckRunTest, EveryFindingOnALineOfItsOwnTheMostUrgentFirst) {
  TestRoot::WriteKeyStore(KeyStoreText(ApplicationXml(
      "71", "<name>Valdro Studio</name>" +
                ModuleXml("10", "<name>Designer</name>" + SoftkeysXml({"K5", "K6", "K7"})) +
                ModuleXml("11", "<name>Renderer</name>" + SoftkeysXml({"K1", "K2", "K3"})) +
                ModuleXml("12", "<name>Viewer</name>"))));
  TestRoot::WriteCustomerFile(CustomerFileText(Customer("Acme", "Doe", " ", "j@acme.example", "")));
  TestRoot::WriteImportReport("{\"ImportSucceed\": true}\n{\"ImportSucceed\": false}\n");
  const std::string file = TestRoot::Scratch("export.xml");
  WriteFile(file, "<keys>\n" + ExportedKey("K1", Day(12)) + ExportedKey("K2", Day(-4)) +
                      ExportedKey("K3", Day(3)) + ExportedKey("K9", Day(-40)) +  // not stored
                      ExportedKey("K5", Day(100), true) + ExportedKey("K6", Day(20), true));
  const RunResult run = RunOnOneDay({"--check", file, "/nonexistent.xml"});
  const std::string key = " of " + file + " (Valdro Studio, Renderer) ";
  EXPECT_EQ(run.out,
            "KORVEL CRITICAL - key 2" + key + "expired 3 days ago (expiration date " + Day(-4) +
                ")" + Data("-3", "31:;8:", "6", "1", "1", "2") + "\n" + "key 3" + key + Left(3) +
                "\n"
                "no exported key file could be read at /nonexistent.xml\n"
                "key 1" +
                key + Left(12) + "\n" + "key 6 of " + file + " (Valdro Studio, Designer) " +
                Left(20) +
                "\n"
                "1 key of module 10 of application 71 (Valdro Studio, Designer) has no known "
                "expiry\n"
                "module 12 of application 71 (Valdro Studio, Viewer) holds no key\n"
                "customer details missing: first name, phone\n"
                "last key import: 1 out of 2 keys imported\n");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_TRUE(RecordedCalls().empty());
}

// One finding at a time: each is its status on its own, and a file or a store that cannot be
// read outranks a warning, as it could hide a critical finding.
TEST_F(CheckRunTest, EachFindingAndWhatCannotBeRead) {
  struct Row {
    const char* what;
    std::function<void()> change;
    bool name_missing_file;
    int status;
    std::string first_line;
  };
  const std::string ok_data = Data("101");
  const std::vector<Row> rows = {
      {"nothing wrong", [] {}, false, 0,
       "KORVEL OK - 1 key stored, each dated; the nearest " + Left(100) + ok_data},
      {"no key store", [] { std::remove(TestRoot::KeyStore().c_str()); }, false, 3,
       "KORVEL UNKNOWN - no key store could be read at " + TestRoot::KeyStore() +
           " | days_left=U;31:;8:;; keys=U;;;0; modules_empty=U;0;;0; keys_undated=U;0;;0; "
           "details_missing=0;0;;0;5"},
      {"a file named that cannot be read", [] {}, true, 3,
       "KORVEL UNKNOWN - no exported key file could be read at /nonexistent.xml" + ok_data},
      {"an unreadable file outranks a warning",
       [] { TestRoot::WriteImportReport("{\"ImportSucceed\": false}\n"); }, true, 3,
       "KORVEL UNKNOWN - no exported key file could be read at /nonexistent.xml" + ok_data},
      {"an empty module",
       [] {
         TestRoot::WriteKeyStore(KeyStoreText(ApplicationXml(
             "71", "<name>App</name>" + ModuleXml("11", "<name>Mod</name>" + SoftkeysXml({"K1"})) +
                       ModuleXml("12", "<name>Spare</name>"))));
       },
       false, 1,
       "KORVEL WARNING - module 12 of application 71 (App, Spare) holds no key" +
           Data("101", "31:;8:", "1", "1")},
      {"a stored key no file dates",
       [] {
         TestRoot::WriteKeyStore(KeyStoreWithModule("71", "11", {"K1", "K2"}));
       },
       false, 1,
       "KORVEL WARNING - 1 key of module 11 of application 71 (App, Mod) has no known expiry" +
           Data("101", "31:;8:", "2", "0", "1")},
      {"details of blanks only",
       [] { TestRoot::WriteCustomerFile(CustomerFileText(Customer(" ", "D", "J", "e", "1"))); },
       false, 1,
       "KORVEL WARNING - customer details missing: company name" +
           Data("101", "31:;8:", "1", "0", "0", "1")},
      {"no customer details file", [] { std::remove(TestRoot::CustomerFile().c_str()); }, false, 1,
       "KORVEL WARNING - no customer details file could be read at " + TestRoot::CustomerFile() +
           Data("101", "31:;8:", "1", "0", "0", "U")},
      {"an import that left a key out",
       [] { TestRoot::WriteImportReport("{\"ImportSucceed\": false}\n"); }, false, 1,
       "KORVEL WARNING - last key import: 0 out of 1 keys imported" + ok_data},
      {"no import report", [] { std::remove(TestRoot::ImportReport().c_str()); }, false, 0,
       "KORVEL OK - 1 key stored, each dated; the nearest " + Left(100) + ok_data},
  };
  for (const Row& row : rows) {
    TestRoot::Reset();
    const std::string file = LayOut(Day(100));
    row.change();
    std::vector<std::string> args = {"--check", file};
    if (row.name_missing_file) args.push_back("/nonexistent.xml");
    const RunResult run = RunOnOneDay(args);
    EXPECT_EQ(FirstLine(run.out), row.first_line) << row.what;
    EXPECT_EQ(run.exit_status, row.status) << row.what;
  }
}

// A '|' in any name a finding shows (an exported key's application and module names and its
// file, a stored application's and module's names, a file that cannot be read) never ends the
// text part: the first line has one '|', before the performance data, and the others none.
TEST_F(CheckRunTest, APipeInEveryNameAFindingShowsIsEscaped) {
  const std::string bar = TestRoot::Scratch("a|b.xml");
  const auto exported = [](const std::string& application, const std::string& module) {
    return "<keys>\n<key>\n<application>" + application + "</application>\n<application_ID>71" +
           "</application_ID>\n<module>" + module + "</module>\n<module_ID>11</module_ID>\n" +
           "<expiration_date>" + Day(2) + "</expiration_date>\n<key_id>K1</key_id>\n</key>\n";
  };
  const auto store = [](const std::string& application, const std::string& module) {
    TestRoot::WriteKeyStore(KeyStoreText(ApplicationXml(
        "71", "<name>" + application + "</name>" +
                  ModuleXml("11", "<name>" + module + "</name>" + SoftkeysXml({"K1"})) +
                  ModuleXml("12", "<name>" + module + "</name>"))));
  };
  const struct {
    const char* where;
    std::function<std::vector<std::string>()> lay_out;
  } rows[] = {
      {"an exported key's application name",
       [&] {
         WriteFile(bar + ".k", exported("A|B", "M"));
         return std::vector<std::string>{bar + ".k"};
       }},
      {"an exported key's module name",
       [&] {
         WriteFile(bar + ".k", exported("A", "M|N"));
         return std::vector<std::string>{bar + ".k"};
       }},
      {"an exported key file's name",
       [&] {
         WriteFile(bar, exported("A", "M"));
         return std::vector<std::string>{bar};
       }},
      {"a file that cannot be read", [&] { return std::vector<std::string>{bar + ".missing"}; }},
      {"a stored application's name",
       [&] {
         store("A|B", "M");
         return std::vector<std::string>{};
       }},
      {"a stored module's name",
       [&] {
         store("A", "M|N");
         return std::vector<std::string>{};
       }},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    LayOut(Day(100));
    store("App", "Mod");
    std::vector<std::string> args = {"--check"};
    for (const std::string& file : row.lay_out()) args.push_back(file);
    const std::string out = RunOnOneDay(args).out;
    EXPECT_NE(out.find("\\x7c"), std::string::npos) << row.where << ": " << out;
    std::size_t line_start = 0;
    for (int line = 0; line_start < out.size(); ++line) {
      const std::size_t end = out.find('\n', line_start);
      const std::string text = out.substr(line_start, end - line_start);
      EXPECT_EQ(std::count(text.begin(), text.end(), '|'), line == 0 ? 1 : 0)
          << row.where << ", line " << line << ": " << text;
      line_start = end == std::string::npos ? out.size() : end + 1;
    }
  }
}

// A store of thousands of modules, each empty or with a key no file dates: past 20 lines of a
// kind, one line counts the rest of that kind; the first line and the performance data are
// those of the whole store.
TEST_F(CheckRunTest, LongOutputIsBoundedByKind) {
  LayOut(Day(100));
  std::string applications;
  for (int application = 0; application < 12; ++application) {
    std::string modules;
    for (int module = 0; module < 250; ++module) {
      modules += ModuleXml(
          std::to_string(module),
          "<name>M</name>" +
              (module % 2 == 0 ? SoftkeysXml({"K" + std::to_string(module)}) : std::string()));
    }
    applications += ApplicationXml(std::to_string(application), "<name>A</name>" + modules);
  }
  TestRoot::WriteKeyStore(KeyStoreText(applications));
  const RunResult run = RunOnOneDay({"--check"});
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; at < run.out.size(); at = end + 1) {
    end = run.out.find('\n', at);
    lines.push_back(run.out.substr(at, end - at));
  }
  // 1,500 undated keys and 1,500 empty modules: the first line (the first undated key), 20 of
  // each kind, and two lines that count the rest, in the order the kinds first came.
  ASSERT_EQ(lines.size(), 1U + 20 + 20 + 2) << run.out.substr(0, 2000);
  EXPECT_EQ(lines[0],
            "KORVEL WARNING - 1 key of module 0 of application 0 (A, M) has no known expiry" +
                Data("U", "31:;8:", "1500", "1500", "1500"));
  EXPECT_EQ(lines[41], "1480 more findings of the kind module_empty not shown");
  EXPECT_EQ(lines[42], "1479 more findings of the kind keys_undated not shown");
  EXPECT_EQ(run.exit_status, 1);
}

// The key import report lies in /tmp, where anyone may write: one root did not write is not
// taken by --check, --json or --metrics (said on standard error), so a planted report cannot
// make a finding; -r still shows it, as it shows any. Root's own is taken.
TEST_F(CheckRunTest, AnImportReportRootDidNotWriteIsNotTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "files of another user need root";
  const struct {
    std::vector<std::string> args;
    std::string planted;  // what the voice says of a report nobody planted
    std::string roots;    // and of root's own
  } voices[] = {
      {{"--check"}, "KORVEL OK - ", "KORVEL WARNING - last key import: 2 out of 3 keys imported"},
      {{"--json"}, "\"last_import\":{\"readable\":false,", "\"last_import\":{\"readable\":true,"},
      {{"--metrics"}, "\nkorvel_import_report_readable 0\n", "\nkorvel_import_report_readable 1\n"},
      {{"-r"}, "2 out of 3 keys imported.\n", "2 out of 3 keys imported.\n"},
  };
  const std::string notice = "KorvelDisplayData: the key import report at " +
                             TestRoot::ImportReport() +
                             " is not taken: it is nobody's, not root's.\n";
  for (const auto& voice : voices) {
    for (const bool root_wrote_it : {false, true}) {
      TestRoot::Reset();
      const std::string file = LayOut(Day(100));
      TestRoot::WriteImportReport(
          "{\"ImportSucceed\": true}\n{\"ImportSucceed\": true}\n{\"ImportSucceed\": false}\n");
      if (!root_wrote_it) {
        EXPECT_EQ(::chown(TestRoot::ImportReport().c_str(), 65534, 65534), 0);
      }
      std::vector<std::string> args = voice.args;
      if (args[0] != "-r") args.push_back(file);
      const RunResult run = RunOnOneDay(args);
      const std::string& expected = root_wrote_it ? voice.roots : voice.planted;
      const std::string shown = ArgsShown(args) + (root_wrote_it ? "root's" : "nobody's");
      EXPECT_NE(run.out.find(expected), std::string::npos) << shown << run.out.substr(0, 300);
      EXPECT_EQ(run.err, root_wrote_it || args[0] == "-r" ? "" : notice) << shown;
    }
  }
}

// Wrong arguments are UNKNOWN with the usage line; so is a bound that is not a whole number of
// days, and a bound given without '=' says how to give it. Before "--" an argument that begins
// with '-' is an option; "--" ends the options: a file may be named like one.
TEST_F(CheckRunTest, ArgumentsItCannotTake) {
  const std::string usage =
      "Usage: KorvelDisplayData --check [--warning=DAYS] [--critical=DAYS] "
      "[<exported key file> ...]\n";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"--warning=-1", "--warning=-1 is not a number of days from 0 to 999999999"},
      {"--critical=1.5", "--critical=1.5 is not a number of days from 0 to 999999999"},
      {"--critical=7d", "--critical=7d is not a number of days from 0 to 999999999"},
      {"--warning=1000000000", "--warning=1000000000 is not a number of days from 0 to 999999999"},
      {"--warning", "--warning takes its days after '=': --warning=DAYS"},
      {"--critical", "--critical takes its days after '=': --critical=DAYS"},
      {"--warn=3", "unknown option --warn=3"},
      {"-w", "unknown option -w"},
      {"-file.xml", "unknown option -file.xml"},
      {"--json", "unknown option --json"},
  };
  for (const auto& [argument, why] : rows) {
    const RunResult run = RunConsole({"--check", argument});
    EXPECT_EQ(run.out, "KORVEL UNKNOWN - " + why + "\n" + usage) << argument;
    EXPECT_EQ(run.exit_status, 3) << argument;
  }
  // The bounds' range, on each end and past it, and --warning below --critical.
  const std::string below =
      "KORVEL UNKNOWN - --warning=4 is below --critical=5: a key is WARNING "
      "before it is CRITICAL, so --warning is at least --critical\n";
  const struct {
    std::vector<std::string> bounds;
    bool taken;
    std::string said;  // when not taken
  } bound_rows[] = {
      {{"--warning=0", "--critical=0"}, true, ""},
      {{"--warning=999999999"}, true, ""},
      {{"--warning=999999999", "--critical=999999999"}, true, ""},
      {{"--critical=1000000000"},
       false,
       "KORVEL UNKNOWN - --critical=1000000000 is not a number of days from 0 to 999999999\n"},
      {{"--warning=5", "--critical=5"}, true, ""},
      {{"--warning=4", "--critical=5"}, false, below},
      {{"--critical=5", "--warning=4"}, false, below},
  };
  const std::string laid = LayOut(Day(100));
  for (const auto& row : bound_rows) {
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), row.bounds.begin(), row.bounds.end());
    args.push_back(laid);
    const RunResult run = RunOnOneDay(args);
    if (row.taken) {
      // Taken: judged by them (a key of 101 days is WARNING at --warning=999999999).
      EXPECT_NE(run.exit_status, 3) << ArgsShown(args) << run.out;
      EXPECT_EQ(run.out.find("Usage:"), std::string::npos) << ArgsShown(args);
    } else {
      EXPECT_EQ(run.out, row.said + usage) << ArgsShown(args);
      EXPECT_EQ(run.exit_status, 3) << ArgsShown(args);
    }
  }
  const std::string file = LayOut(Day(100));
  const std::string dashed = TestRoot::Scratch("--warning=5");
  WriteFile(dashed, "<keys>\n" + ExportedKey("K1", Day(100)));
  const RunResult run = RunOnOneDay({"--check", "--", dashed});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  // An empty bound, as a monitoring core passes a value not set, is the default.
  const RunResult empty = RunOnOneDay({"--check", "--warning=", "--critical=", file});
  EXPECT_EQ(FirstLine(empty.out),
            "KORVEL OK - 1 key stored, each dated; the nearest " + Left(100) + Data("101"));
}

// A shell pattern names the files it matches, as the metrics collector reads its settings (a
// monitoring core passes no shell); one that matches none is said so, as a file not read.
TEST_F(CheckRunTest, PatternsNameTheFilesTheyMatch) {
  LayOut(Day(100));
  WriteFile(TestRoot::Scratch("b.xml"), "<keys>\n" + ExportedKey("K1", Day(10)));
  const std::string pattern = TestRoot::Scratch("*.xml");
  const RunResult run = RunOnOneDay({"--check", pattern, TestRoot::Scratch("*.none")});
  EXPECT_EQ(run.out, "KORVEL UNKNOWN - the pattern " + TestRoot::Scratch("*.none") +
                         " matches no exported key file" + Data("11") + "\nkey 1 of " +
                         TestRoot::Scratch("b.xml") + " (Valdro Studio, Renderer) " + Left(10) +
                         "\n");
  EXPECT_EQ(run.exit_status, 3);
}

// What --check prints as root through sudo for the user SUDO_UID names (nobody here).
std::string CheckUnderSudo(const std::vector<std::string>& files) {
  std::string command =
      "env -i LC_ALL=C SUDO_UID=65534 SUDO_USER=nobody '" + VariantBinary() + "' --check --";
  for (const std::string& file : files) command += " '" + file + "'";
  std::FILE* run = popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;) out.append(buffer, n);
  pclose(run);
  return FirstLine(out);
}

// Under sudo, the user who ran it learns nothing of a file it could not see: one it may change
// (its own, in a folder it may write) is not read, so no guessed key ID tells whether that key
// is stored; a root file with no <keys> line is said as one not there; a pattern in a folder it
// may not list is not expanded. The product's own exported key files, root's, are read.
TEST_F(CheckRunTest, UnderSudoTheInvokerLearnsNothingOfWhatItCouldNotSee) {
  if (geteuid() != 0) GTEST_SKIP() << "files of another user need root";
  LayOut(Day(100));
  const std::string root_only = TestRoot::Scratch("root-only");
  const std::string theirs = TestRoot::Scratch("theirs");
  const std::string sticky = TestRoot::Scratch("sticky");
  for (const auto& [folder, mode] : {std::pair{root_only, 0700}, {theirs, 0777}, {sticky, 01777}}) {
    ::mkdir(folder.c_str(), 0755);
    ::chmod(folder.c_str(), static_cast<mode_t>(mode));
  }
  ::chmod(TestRoot::Scratch("").c_str(), 0755);
  const std::string keys = "<keys>\n" + ExportedKey("K1", Day(3));
  const auto plant = [&](const std::string& path, const std::string& text, uid_t owner,
                         mode_t mode) {
    WriteFile(path, text);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    ::chmod(path.c_str(), mode);
  };
  plant(root_only + "/export.xml", keys, 0, 0600);
  plant(root_only + "/secret", "not an exported key file\n", 0, 0600);
  plant(theirs + "/guess.xml", keys, 65534, 0644);
  plant(theirs + "/root.xml", keys, 0, 0644);
  plant(sticky + "/root.xml", keys, 0, 0644);
  plant(sticky + "/guess.xml", keys, 65534, 0644);
  const std::string key = " (Valdro Studio, Renderer) " + Left(3) + Data("4").substr(0, 17);
  const std::string unread = "KORVEL UNKNOWN - no exported key file could be read at ";
  const std::vector<std::pair<std::string, std::string>> rows = {
      // Not the invoker's to read: as if it were not there.
      {root_only + "/export.xml", unread + root_only + "/export.xml"},
      {root_only + "/missing.xml", unread + root_only + "/missing.xml"},
      {root_only + "/secret", unread + root_only + "/secret"},
      {root_only + "/*",
       "KORVEL UNKNOWN - the pattern " + root_only + "/* matches no exported key file"},
      {theirs + "/guess.xml", unread + theirs + "/guess.xml"},
      // Root's, in a folder the invoker may write: read as it was opened, which the invoker
      // could not have written.
      {theirs + "/root.xml", "KORVEL CRITICAL - key 1 of " + theirs + "/root.xml" + key},
      {sticky + "/root.xml", "KORVEL CRITICAL - key 1 of " + sticky + "/root.xml" + key},
      {sticky + "/guess.xml", unread + sticky + "/guess.xml"},
  };
  for (const auto& [file, first] : rows) {
    const std::string said = CheckUnderSudo({file});
    EXPECT_EQ(said.substr(0, first.size()), first) << file << ": " << said;
  }
  // Not under sudo, or root's own sudo, root reads what it names.
  EXPECT_EQ(FirstLine(RunOnOneDay({"--check", theirs + "/guess.xml"}).out).substr(0, 17),
            "KORVEL CRITICAL -");
  std::FILE* own = popen(
      ("env -i LC_ALL=C SUDO_UID=0 '" + VariantBinary() + "' --check -- '" + theirs + "/guess.xml'")
          .c_str(),
      "r");
  char first[18] = {};
  EXPECT_EQ(std::fread(first, 1, 17, own), 17U);
  pclose(own);
  EXPECT_STREQ(first, "KORVEL CRITICAL -");
}

// Text from the files cannot end the line, nor the text part for the monitoring core ('|').
TEST_F(CheckRunTest, NamesStayOnTheirLineAndBeforeThePerformanceData) {
  TestRoot::WriteKeyStore(KeyStoreText(ApplicationXml(
      "71", "<name>A|B&#10;C</name>" +
                ModuleXml("11", "<name>M\x1b[2J</name>" + SoftkeysXml({"K1", "K2"})))));
  TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
  const std::string file = TestRoot::Scratch("ex|port\n.xml");
  WriteFile(file,
            "<keys>\n<key>\n<application>X|Y</application>\n<application_ID>71"
            "</application_ID>\n<module_ID>11</module_ID>\n<expiration_date>" +
                Day(-2) + "</expiration_date>\n<key_id>K1</key_id>\n</key>\n");
  const RunResult run = RunOnOneDay({"--check", file});
  EXPECT_EQ(run.out, "KORVEL CRITICAL - key 1 of " + TestRoot::Scratch("ex\\x7cport\\x0a.xml") +
                         " (X\\x7cY, module 11) expired 1 day ago (expiration date " + Day(-2) +
                         ")" + Data("-1", "31:;8:", "2", "0", "1") +
                         "\n1 key of module 11 of application 71 (A\\x7cB\\x0aC, M\\x1b[2J) has "
                         "no known expiry\n");
}

}  // namespace
