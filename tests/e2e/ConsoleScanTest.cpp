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

TEST_F(ConsoleScanTest, ArgumentsSelectOneAction) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } rows[] = {
      {{}, ""},
      {{"-file" + a_}, ListingShown("A")},
      {{"-file" + a_, "-file" + b_}, ListingShown("B")},
      {{"-file" + a_, "-c"}, kCustomerShown},
      {{"-c-file" + a_}, kCustomerShown},  // c is tested first: no file is named
      {{"-r", "-c"}, kReportShown},
      {{"-c", "-r"}, kReportShown},
      {{"-r", "-S", "-w"}, kReportShown},  // an action ends the scan
      {{"/r"}, kReportShown},
      {{"-rxyz" + dashed_}, ListingShown("D")},  // "-file" is tested before the letter r
      {{"-rfile" + a_}, kReportShown},           // holds no "-file": the letter r decides
      {{"-D", "-file" + a_, "-s", "-W", "-R"}, ListingShown("A")},  // letters are case-sensitive
      {{"c", "", "-", "-file" + a_}, ListingShown("A")},            // too short to have a letter
      {{"", "cx", "-file" + a_}, ListingShown("A")},  // an empty argument has no letter
  };
  for (const auto& row : rows) {
    const std::string shown = ArgsShown(row.args);
    const RunResult run = RunConsole(row.args);
    EXPECT_EQ(run.out, row.out) << shown;
    EXPECT_EQ(run.exit_status, 0) << shown;
    EXPECT_EQ(run.err, "") << shown;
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
