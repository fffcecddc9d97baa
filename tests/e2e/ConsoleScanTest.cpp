// The command-line scan: which action runs for which arguments, run on the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleRun.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

const std::string kCustomerShown =
    "company_name=Acme\nlast name=Doe\nfirst name=John\nemail=j@acme.example\nphone=123\n";
const std::string kReport = "{\"ImportSucceed\": true}\n";
const std::string kReportShown = "1 out of 1 keys imported.\n";

std::string Listing(const std::string& number) {
  return "<keys>\n<key>\n<key_nb>" + number + "</key_nb>\n</key>\n";
}
std::string ListingShown(const std::string& number) {
  return "key number:" + number + "\n----------------------------\n";
}

class ConsoleScanTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    TestRoot::WriteCustomerFile(CustomerFileText(CompleteCustomer()));
    TestRoot::WriteImportReport(kReport);
    WriteFile(a_, Listing("A"));
    WriteFile(b_, Listing("B"));
    WriteFile(dashed_, Listing("D"));
  }
  const std::string a_ = TestRoot::Scratch("a.xml");
  const std::string b_ = TestRoot::Scratch("b.xml");
  const std::string dashed_ = TestRoot::Scratch("keys-file.xml");
};

// The line on standard error for an argument the run does not use.
std::string Ignored(const std::string& shown) {
  return "KorvelDisplayData: ignored argument '" + shown + "'; --help lists the arguments.\n";
}

// The line for a -file argument of a run that lists no exported key file (-c, or an action).
std::string FileIgnored(const std::string& shown) {
  return "KorvelDisplayData: ignored argument '" + shown +
         "'; an exported key file is listed only without -c and without an action.\n";
}

// The line for a listing that no -file names a file for; it comes after the ignored arguments.
const std::string kNoFileNamed =
    "KorvelDisplayData: no exported key file named; -file<path> names one, --help lists the "
    "actions.\n";

TEST_F(ConsoleScanTest, ArgumentsSelectOneAction) {
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } rows[] = {
      {{}, "", kNoFileNamed},
      {{"-file" + a_}, ListingShown("A"), ""},
      {{"-file" + a_, "-file" + b_}, ListingShown("B"), ""},
      {{"-file" + a_, "-c"}, kCustomerShown, FileIgnored("-file" + a_)},
      {{"-file" + a_, "-r"}, kReportShown, FileIgnored("-file" + a_)},
      {{"-c-file" + a_}, kCustomerShown, ""},  // c is tested first: no file is named
      {{"-r", "-c"}, kReportShown, Ignored("-c")},
      {{"-c", "-r"}, kReportShown, ""},
      {{"-r", "-S", "-w"}, kReportShown, Ignored("-S") + Ignored("-w")},  // an action ends the scan
      {{"/r"}, kReportShown, ""},
      {{"-rxyz" + dashed_}, ListingShown("D"), ""},  // "-file" is tested before the letter r
      {{"-rfile" + a_}, kReportShown, ""},           // holds no "-file": the letter r decides
      {{"-D", "-file" + a_, "-s", "-W", "-R"},       // letters are case-sensitive
       ListingShown("A"),
       Ignored("-D") + Ignored("-s") + Ignored("-W") + Ignored("-R")},
      {{"c", "", "-", "-file" + a_},  // too short to have a letter
       ListingShown("A"),
       Ignored("c") + Ignored("") + Ignored("-")},
      {{"", "cx", "-file" + a_}, ListingShown("A"), Ignored("") + Ignored("cx")},
  };
  for (const auto& row : rows) {
    const std::string shown = ArgsShown(row.args);
    const RunResult run = RunConsole(row.args);
    EXPECT_EQ(run.out, row.out) << shown;
    EXPECT_EQ(run.exit_status, 0) << shown;
    EXPECT_EQ(run.err, row.err) << shown;
  }
  EXPECT_TRUE(RecordedCalls().empty());
}

// Each argument the run does not use is named on standard error, in order and escaped, before
// the action runs; what the action prints and its status stay as they are.
TEST_F(ConsoleScanTest, ArgumentsTheRunDoesNotUseAreNamed) {
  TestRoot::WriteKeyStore(KeyStoreWithModule("71", "10", {"K"}));
  // A path typed apart from -file, as most people type it (an absolute one would be an action,
  // "/w" or "/d", by its second character).
  const std::string after_file =
      "KorvelDisplayData: ignored argument 'exported-keys.xml'; a path goes right after -file, as "
      "in -fileexported-keys.xml.\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_status;
  } rows[] = {
      {{"-D", "71", "10"}, "", Ignored("-D") + Ignored("71") + Ignored("10") + kNoFileNamed, 0},
      {{"-h"}, "", Ignored("-h") + kNoFileNamed, 0},
      {{"-help"}, "", Ignored("-help") + kNoFileNamed, 0},
      {{"-file", "exported-keys.xml"}, "", after_file + kNoFileNamed, 0},
      {{"-file", "-c"}, kCustomerShown, FileIgnored("-file"), 0},  // -c shows no file
      // A hostile path typed apart from -file is escaped in both halves of its line.
      {{"-file", "\x1b]0;owned\a"},
       "",
       "KorvelDisplayData: ignored argument '\\x1b]0;owned\\x07'; a path goes right after -file, "
       "as in -file\\x1b]0;owned\\x07.\n" +
           kNoFileNamed,
       0},
      {{"-c", "-c", "-file" + a_, "-file" + b_},
       kCustomerShown,
       FileIgnored("-file" + a_) + FileIgnored("-file" + b_),
       0},
      {{"-d", "72", "10", "now"},
       "No key of module 10 of application 72 is stored; -k shows what the store holds.\n",
       Ignored("now"),
       1},
      {{"-k", "-d", "71"},
       "Application Name:App\nApplication ID:71\nmodule:Mod\nmodule ID:10\nkeys:1\n"
       "----------------------------\n",
       Ignored("-d") + Ignored("71"),
       0},
      {{"--version", "\x1b[2J\n"},
       "KorvelDisplayData " KORVEL_VERSION "\n",
       Ignored("\\x1b[2J\\x0a"),
       0},
  };
  for (const auto& row : rows) {
    const std::string shown = ArgsShown(row.args);
    const RunResult run = RunConsole(row.args);
    EXPECT_EQ(run.out, row.out) << shown;
    EXPECT_EQ(run.err, row.err) << shown;
    EXPECT_EQ(run.exit_status, row.exit_status) << shown;
  }
  EXPECT_TRUE(RecordedCalls().empty());
}

TEST_F(ConsoleScanTest, DoubleDashFileNamesTheTextAfterFiveCharacters) {
  TempDir cwd;
  cwd.Write("e=/a.xml", Listing("E"));
  RunOptions options;
  options.working_dir = cwd.path();
  const RunResult run = RunConsole({"--file=/a.xml"}, options);
  EXPECT_EQ(run.out, ListingShown("E"));
  EXPECT_EQ(run.exit_status, 0);
}

// Keys under every module that a misread number could name.
const std::string kStore =
    KeyStoreText(ApplicationXml("0", ModuleXml("0", SoftkeysXml({"K00"})) +
                                         ModuleXml("1", SoftkeysXml({"K01"})) +
                                         ModuleXml("71", SoftkeysXml({"K0"}))) +
                 ApplicationXml("71", ModuleXml("10", SoftkeysXml({"K71"}))) +
                 ApplicationXml("255", ModuleXml("1", SoftkeysXml({"K255"}))));

TEST_F(ConsoleScanTest, DeletionNumbersAreTheTwoArgumentsAfterTheOption) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> call;
  } rows[] = {
      {{"-d", "71", "10"}, {"--delete", "-a", "71", "-m", "10", "-k", "K71"}},
      {{"-x", "-d", "71", "10"}, {"--delete", "-a", "71", "-m", "10", "-k", "K71"}},
      {{"-c", "-d", "71", "10"}, {"--delete", "-a", "71", "-m", "10", "-k", "K71"}},
      {{"-d", "0", "71", "-d"}, {"--delete", "-a", "0", "-m", "71", "-k", "K0"}},
      {{"/d", " +71", "010"}, {"--delete", "-a", "71", "-m", "10", "-k", "K71"}},
      {{"-delete", "4294967367", "10"}, {"--delete", "-a", "71", "-m", "10", "-k", "K71"}},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    TestRoot::WriteKeyStore(kStore);
    const RunResult run = RunConsole(row.args);
    EXPECT_EQ(run.exit_status, 0) << row.args[0] << " " << row.args[1];
    EXPECT_EQ(RecordedCalls(), std::vector<std::vector<std::string>>{ManagerCall(row.call)})
        << row.args[0] << " " << row.args[1];
  }
}

// Deleting is destructive: numbers that are missing or not read whole are never guessed.
TEST_F(ConsoleScanTest, DeletionWithoutTwoWholeNumbersRunsNothing) {
  TestRoot::WriteKeyStore(kStore);
  const std::vector<std::string> rows[] = {
      {"-d"},
      {"-d", "71"},
      {"-file/x", "-d"},
      {"-d", "0", "0x1"},
      {"-d", "71abc", "10"},
      {"-d", "abc", "xyz"},
      {"-d", "0", ""},
      {"-d", "0", "1O"},
      {"-d", "0 ", "1"},
      {"-d", "+-0", "1"},
      {"-d", "99999999999999999999", "1"},  // beyond what strtol reads
      {"-c", "-d", "0"},
  };
  for (const std::vector<std::string>& args : rows) {
    const std::string shown = ArgsShown(args);
    const RunResult run = RunConsole(args);
    EXPECT_EQ(run.out,
              "-d needs an application number and a module number: -d <application> <module> "
              "(-k lists them)\n")
        << shown;
    EXPECT_EQ(run.exit_status, 2) << shown;
  }
  EXPECT_TRUE(RecordedCalls().empty());
}

}  // namespace
