// -k: the key store overview of the real binary, its place in the scan, and the numbers it
// shows given back to -d.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ConsoleRun.h"
#include "TestFiles.h"

namespace {

using KeyStoreOverviewRunTest = ConsoleTest;
using Keys = std::vector<std::string>;

// Application 71 with three modules, application 300 (listed and looked up as 44) with one.
const Keys kDesigner = {"7F3A-22C1", "0C19 E7A2"};
const Keys kRenderer = NumberedKeys("R-", 17);
const Keys kPlugin = {"P"};
const std::string kStore = KeyStoreText(
    ApplicationXml("71", "<name>Valdro Studio</name>" +
                             ModuleXml("10", "<name>Designer</name>" + SoftkeysXml(kDesigner)) +
                             ModuleXml("11", SoftkeysXml(kRenderer)) +
                             ModuleXml("12", "<name>Empty</name>")) +
    ApplicationXml("44", ModuleXml("3", "<name>Plug&amp;in</name>" + SoftkeysXml(kPlugin))));

const std::string kOverview =
    "Application Name:Valdro Studio\nApplication ID:71\nmodule:Designer\nmodule ID:10\nkeys:2\n"
    "----------------------------\n"
    "Application Name:Valdro Studio\nApplication ID:71\nmodule ID:11\nkeys:17\n"
    "----------------------------\n"
    "Application Name:Valdro Studio\nApplication ID:71\nmodule:Empty\nmodule ID:12\nkeys:0\n"
    "----------------------------\n"
    "Application ID:44\nmodule:Plug&in\nmodule ID:3\nkeys:1\n"
    "----------------------------\n";

TEST_F(KeyStoreOverviewRunTest, ShowsTheStoreAndRunsNothing) {
  TestRoot::WriteKeyStore(kStore);
  const RunResult run = RunConsole({"-k"});
  EXPECT_EQ(run.out, kOverview);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(RecordedCalls().empty());
}

// Names as a hostile store may hold them (numeric character references decoded by the parser)
// reach the terminal as one inert line each: no forged "Application ID:" line to delete by, no
// carriage return, escape sequence, direction override or NUL byte.
TEST_F(KeyStoreOverviewRunTest, NamesCannotForgeLines) {
  TestRoot::WriteKeyStore(KeyStoreText(ApplicationXml(
      "5", "<name>Studio&#10;Application ID:71</name>" +
               ModuleXml("6", "<name>A&#13;&#27;[2J&#x202E;&#0;\\B</name>" + SoftkeysXml({"K"})))));
  const RunResult run = RunConsole({"-k"});
  EXPECT_EQ(run.out,
            "Application Name:Studio\\x0aApplication ID:71\nApplication ID:5\n"
            "module:A\\x0d\\x1b[2J\\xe2\\x80\\xae\\x00\\\\B\nmodule ID:6\nkeys:1\n"
            "----------------------------\n");
  EXPECT_EQ(run.exit_status, 0);
}

// k is an action letter like the others: the first action of the scan runs.
TEST_F(KeyStoreOverviewRunTest, TheFirstActionOfTheScanRuns) {
  TestRoot::WriteKeyStore(kStore);
  TestRoot::WriteImportReport("{\"ImportSucceed\": true}\n");
  const std::string report = "1 out of 1 keys imported.\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } rows[] = {
      {{"/k"}, kOverview},
      {{"-keys"}, kOverview},
      {{"-c", "-k"}, kOverview},
      {{"-k", "-r"}, kOverview},
      {{"-r", "-k"}, report},
      {{"-k", "-d", "71", "10"}, kOverview},
      {{"-K"}, ""},  // letters are case-sensitive: the default listing, of no file
  };
  for (const auto& row : rows) {
    const std::string shown = ArgsShown(row.args);
    const RunResult run = RunConsole(row.args);
    EXPECT_EQ(run.out, row.out) << shown;
    EXPECT_EQ(run.exit_status, 0) << shown;
  }
  EXPECT_TRUE(RecordedCalls().empty());
}

TEST_F(KeyStoreOverviewRunTest, AStoreThatCannotBeReadIsOneLine) {
  const std::string line = "No key store could be read at " + TestRoot::KeyStore() + ".\n";
  const struct {
    const char* name;
    std::string store;  // empty: no key store file
  } rows[] = {
      {"no key store", ""},
      {"broken key store", kStore.substr(0, kStore.size() - 30)},
      {"no keys element", "<TARN_KORVEL_DATA_KEYS></TARN_KORVEL_DATA_KEYS>"},
  };
  for (const auto& row : rows) {
    TestRoot::Reset();
    if (!row.store.empty()) TestRoot::WriteKeyStore(row.store);
    const RunResult run = RunConsole({"-k"});
    EXPECT_EQ(run.out, line) << row.name;
    EXPECT_EQ(run.exit_status, 1) << row.name;
  }
  const RunResult planted = RunWithPlanted(Planted::kNamedPipe, TestRoot::KeyStore(), {"-k"});
  EXPECT_EQ(planted.out, line);
  EXPECT_EQ(planted.exit_status, 1);
}

// The two numbers of every block, given to -d, delete exactly the keys the block counted, up to
// the 16 of one run.
TEST_F(KeyStoreOverviewRunTest, EachBlocksNumbersDeleteWhatItCounted) {
  TestRoot::WriteKeyStore(kStore);
  const std::map<std::pair<std::string, std::string>, Keys> stored = {{{"71", "10"}, kDesigner},
                                                                      {{"71", "11"}, kRenderer},
                                                                      {{"71", "12"}, {}},
                                                                      {{"44", "3"}, kPlugin}};

  std::istringstream overview(RunConsole({"-k"}).out);
  std::string application;
  std::string module;
  std::size_t blocks = 0;
  for (std::string line; std::getline(overview, line);) {
    if (line.rfind("Application ID:", 0) == 0) application = line.substr(15);
    if (line.rfind("module ID:", 0) == 0) module = line.substr(10);
    if (line.rfind("keys:", 0) != 0) continue;
    ++blocks;
    const std::size_t counted = std::stoul(line.substr(5));
    const Keys& keys = stored.at({application, module});
    EXPECT_EQ(counted, keys.size()) << application << " " << module;

    const std::size_t before = RecordedCalls().size();
    const RunResult run = RunConsole({"-d", application, module});
    const auto calls = RecordedCalls();
    std::vector<std::vector<std::string>> expected;
    for (std::size_t i = 0; i < keys.size() && i < 16; ++i) {
      expected.push_back(ManagerCall({"--delete", "-a", application, "-m", module, "-k", keys[i]}));
    }
    EXPECT_EQ(std::vector<std::vector<std::string>>(calls.begin() + before, calls.end()), expected)
        << application << " " << module;
    EXPECT_EQ(run.exit_status, keys.empty() ? 1 : 0) << application << " " << module;
  }
  EXPECT_EQ(blocks, stored.size());
}

// Names longer than the 64 KiB pieces the overview is written in: just inside, on and past one
// piece, and past several, for a module's name and an application's; every byte comes out, in
// order.
TEST_F(KeyStoreOverviewRunTest, NamesLongerThanAPieceComeOutWhole) {
  constexpr std::size_t kPiece = 64 * 1024;
  for (const std::size_t size :
       {kPiece - 40, kPiece, kPiece + 1, kPiece * 3 + 7, std::size_t{200 * 1024}}) {
    std::string name(size, 'n');
    for (std::size_t i = 0; i < size; i += 997) name[i] = static_cast<char>('a' + i % 26);
    TestRoot::WriteKeyStore(KeyStoreText(
        ApplicationXml("71", "<name>" + name + "</name>" +
                                 ModuleXml("10", "<name>" + name + "</name>" + SoftkeysXml({"K"})) +
                                 ModuleXml("11", "<name>M</name>"))));
    const RunResult run = RunConsole({"-k"});
    EXPECT_EQ(run.exit_status, 0) << size;
    EXPECT_TRUE(run.out == "Application Name:" + name + "\nApplication ID:71\nmodule:" + name +
                               "\nmodule ID:10\nkeys:1\n----------------------------\n"
                               "Application Name:" +
                               name +
                               "\nApplication ID:71\nmodule:M\nmodule ID:11\n"
                               "keys:0\n----------------------------\n")
        << size << ": " << run.out.size() << " bytes out";
  }
}

}  // namespace
