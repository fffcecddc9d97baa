// The settings file on the real binary: --check, --json and --metrics judge what it names when
// their command line names nothing, by its bounds where the command line gives none; what the
// command line gives wins; settings that cannot be taken are said, as UNKNOWN, never taken as
// "no file". Each row lays out one workstation and changes one thing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

using SettingsRunTest = ConsoleTest;

// A stored key K1 of module 71/11, exported in `path` with its last day `days` from today.
void Export(const std::string& path, std::int64_t days) {
  fs::create_directories(fs::path(path).parent_path());
  WriteFile(path, "<keys>\n" + ExportedKeyXml("K1", "2026-01-15", Day(days)));
}

// The workstation: the store, complete details, a whole import, and the key exported to the
// desktop with `days` to its last day.
std::string LayOut(std::int64_t days) {
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "11", {"K1"}));
  TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
  TestRoot::WriteImportReport("{\"ImportSucceed\": true}\n");
  const std::string exported = TestRoot::ExportFolder() + "/export.xml";
  Export(exported, days);
  return exported;
}

std::string Pattern() { return "exported_file = " + TestRoot::ExportFolder() + "/*.xml\n"; }

std::string FirstLine(const std::string& out) { return out.substr(0, out.find('\n')); }

struct Row {
  const char* name;
  std::int64_t days;                    // to the desktop key's last day
  std::function<void()> change;         // after the layout and the settings of the pattern
  std::vector<std::string> extra_args;  // after --check
  int status;
  std::string said;  // a piece of --check's first line
};

void Settings(const std::string& text) { TestRoot::WriteSettings(text); }

// A row's change: the settings of the pattern, then `lines`.
std::function<void()> After(const std::string& lines) {
  return [lines] { Settings(Pattern() + lines); };
}

TEST_F(SettingsRunTest, CheckJudgesWhatTheSettingsNameUnlessTheCommandLineSays) {
  const std::string other = TestRoot::Scratch("other.xml");
  const std::string settings = TestRoot::SettingsFile();
  // 64 KiB to the byte, the pattern's line last.
  const std::string bytes_64k =
      "# " + std::string(64 * 1024 - 3 - Pattern().size(), 'x') + "\n" + Pattern();
  const std::string exported = TestRoot::ExportFolder() + "/export.xml";
  const auto remove = [&] { fs::remove(settings); };
  const std::vector<Row> rows = {
      {"the pattern of the settings, nothing named", 3, {}, {}, 2, "has 4 days left"},
      {"a file named on the command line wins",
       3,
       [&] { Export(other, 100); },
       {other},
       0,
       "KORVEL OK"},
      {"the bounds of the settings",
       14,
       After("warning = 50\ncritical = 20\n"),
       {},
       2,
       "has 15 days left"},
      {"a bound given wins for that bound",
       14,
       After("warning = 50\ncritical = 20\n"),
       {"--critical=10"},
       1,
       "has 15 days left"},
      {"warning = 999999999, the last",
       100,
       After("warning = 999999999\n"),
       {},
       1,
       "has 101 days left"},
      {"warning = 1000000000, past the last",
       100,
       After("warning = 1000000000\n"),
       {},
       3,
       "line 2: warning = 1000000000 is not a number of days from 0 to 999999999"},
      {"warning = nothing",
       100,
       After("warning =\n"),
       {},
       3,
       "line 2: warning =  is not a number of days"},
      {"critical = 0, the first", 0, After("critical = 0\n"), {}, 1, "has 1 day left"},
      {"warning below critical", 100, After("warning = 5\n"), {}, 3, "sets warning below critical"},
      {"no settings file", 3, remove, {}, 3, "no settings file could be read at " + settings},
      {"no settings file, all on the command line",
       3,
       remove,
       {"--warning=30", "--critical=7", exported},
       2,
       "has 4 days left"},
      {"no settings file, a file named: the console's own bounds",
       100,
       remove,
       {exported},
       0,
       "KORVEL OK"},
      {"settings not taken, a file named",
       100,
       [&] { chmod(settings.c_str(), 0666); },
       {exported},
       3,
       "may be written by others than its owner"},
      {"a line that is no setting",
       3,
       [] { Settings("exported_file /x.xml\n"); },
       {},
       3,
       "line 1 is no setting (name = value)"},
      {"an unknown setting", 3, After("\ncolour = red\n"), {}, 3, "line 3: colour is no setting"},
      {"an exported_file naming nothing",
       3,
       [] { Settings("exported_file = \n"); },
       {},
       3,
       "line 1 names no exported key file"},
      {"comments and blanks",
       3,
       [] {
         Settings("  # what to judge\n\n\t" + Pattern().substr(0, Pattern().size() - 1) + "  \n");
       },
       {},
       2,
       "has 4 days left"},
      {"two exported_file lines",
       100,
       [&] {
         Export(other, 2);
         Settings(Pattern() + "exported_file = " + other + "\n");
       },
       {},
       2,
       "has 3 days left"},
      {"writable by its group",
       3,
       [&] { chmod(settings.c_str(), 0664); },
       {},
       3,
       "may be written by others than its owner, and is not taken"},
      {"a named pipe",
       3,
       [&] {
         remove();
         Plant(Planted::kNamedPipe, settings);
       },
       {},
       3,
       "no settings file could be read at"},
      {"64 KiB, the most", 3, [&] { Settings(bytes_64k); }, {}, 2, "has 4 days left"},
      {"a byte past 64 KiB",
       3,
       [&] { Settings(bytes_64k + "\n"); },
       {},
       3,
       "is larger than 64 KiB, and is not taken"},
  };
  for (const Row& row : rows) {
    TestRoot::Reset();
    LayOut(row.days);
    Settings(Pattern());
    if (row.change) row.change();
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), row.extra_args.begin(), row.extra_args.end());
    const RunResult run = RunOnOneDay(args);
    EXPECT_EQ(run.exit_status, row.status) << row.name << ": " << run.out;
    EXPECT_NE(FirstLine(run.out).find(row.said), std::string::npos) << row.name << ": " << run.out;
  }
}

TEST_F(SettingsRunTest, SettingsNotRootsAreNotTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file away takes root";
  LayOut(3);
  Settings(Pattern());
  ASSERT_EQ(chown(TestRoot::SettingsFile().c_str(), 65534, 65534), 0);
  const RunResult run = RunConsole({"--check"});
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_NE(run.out.find("is not root's, and is not taken"), std::string::npos) << run.out;
}

// --json and --metrics read what --check reads: the same file, named by the settings alone.
TEST_F(SettingsRunTest, JsonAndMetricsReadTheSettingsToo) {
  const std::string exported = LayOut(3);
  Settings(Pattern() + "critical = 2\n");
  const RunResult json = RunOnOneDay({"--json"});
  EXPECT_NE(json.out.find("\"exported_files\":[{\"path\":\"" + exported + "\""), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"state\":\"WARNING\",\"days_left\":4,\"bounds\":{\"warning\":30,"
                          "\"critical\":2}"),
            std::string::npos)
      << json.out;
  const RunResult metrics = RunOnOneDay({"--metrics"});
  EXPECT_NE(metrics.out.find("korvel_exported_key_expiry_timestamp_seconds{file=\"" + exported),
            std::string::npos)
      << metrics.out;
  fs::remove(TestRoot::SettingsFile());
  EXPECT_NE(
      RunConsole({"--json"}).out.find("\"what\":\"settings_unreadable\",\"state\":\"UNKNOWN\""),
      std::string::npos);
}

}  // namespace
