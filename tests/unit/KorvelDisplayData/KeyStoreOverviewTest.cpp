// listkeystore in-process: a key store in memory, and real store files read by the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeKeyReader.h"
#include "KeyStoreOverview.h"
#include "MemoryOutput.h"
#include "RapidXmlKeysReader.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using Keys = std::vector<std::string>;

// One block of the overview; an empty name pointer leaves its line out.
std::string Block(const char* application_name, int application, const char* module_name,
                  int module, std::size_t keys) {
  std::string block;
  if (application_name != nullptr)
    block += "Application Name:" + std::string(application_name) + "\n";
  block += "Application ID:" + std::to_string(application) + "\n";
  if (module_name != nullptr) block += "module:" + std::string(module_name) + "\n";
  block += "module ID:" + std::to_string(module) + "\n";
  block += "keys:" + std::to_string(keys) + "\n----------------------------\n";
  return block;
}

TEST(KeyStoreOverviewTest, OneBlockPerModuleNamesOnlyWhenStored) {
  FakeKeyReader reader(
      {{{71, 10}, {"A", "B", "C"}}, {{71, 11}, {"D"}}, {{5, 1}, NumberedKeys("K", 17)}});
  reader.applications = {71, 5};
  reader.modules = {{71, {10, 11}}, {5, {1}}};
  reader.application_names = {{71, "Valdro Studio"}};
  reader.module_names = {{{71, 10}, "Designer"}, {{5, 1}, ""}};
  MemoryOutput out;
  EXPECT_EQ(listkeystore(reader, "/store.xml", out.file()), 0);
  EXPECT_EQ(out.text(), Block("Valdro Studio", 71, "Designer", 10, 3) +
                            Block("Valdro Studio", 71, nullptr, 11, 1) +
                            Block(nullptr, 5, "", 1, 17));  // every key counted, also past 16
}

// Each identifier is asked about once, in the order first listed; a number no entry answers to,
// and a module with neither a name nor a key, show nothing.
TEST(KeyStoreOverviewTest, EachNumberOnceAndOnlyWhatADeletionReaches) {
  FakeKeyReader reader({{{71, 10}, {"A"}}, {{71, 12}, {}}, {{0, 1}, {"Z"}}});
  reader.applications = {71, 0, 71};
  reader.modules = {{71, {10, 12, 10, 13}}};  // application 0 answers nothing
  reader.module_names = {{{71, 13}, "Named only"}};
  MemoryOutput out;
  EXPECT_EQ(listkeystore(reader, "/store.xml", out.file()), 0);
  EXPECT_EQ(out.text(),
            Block(nullptr, 71, nullptr, 10, 1) + Block(nullptr, 71, "Named only", 13, 0));
  EXPECT_EQ(reader.lookups(), (std::vector<FakeKeyReader::Module>{{71, 10}, {71, 12}, {71, 13}}));
}

TEST(KeyStoreOverviewTest, StoreNotLoadedIsSaid) {
  FakeKeyReader reader({{{71, 10}, {"A"}}});  // lists no application: not loaded
  MemoryOutput out;
  EXPECT_EQ(listkeystore(reader, "/opt/x/keys.xml", out.file()), 1);
  EXPECT_EQ(out.text(), "No key store could be read at /opt/x/keys.xml.\n");
}

class KeyStoreFileOverviewTest : public testing::Test {
 protected:
  // The overview of the store file at `path`, and its result in `result`.
  std::string OverviewOf(const std::string& path, short& result) {
    RapidXmlKeysReader reader(path);
    reader.Init();
    MemoryOutput out;
    result = listkeystore(reader, path, out.file());
    return out.text();
  }
  std::string OverviewOfText(const std::string& content, short& result) {
    return OverviewOf(dir_.Write("keys.xml", content), result);
  }

  TempDir dir_;
};

// What the reader's lookups reach: the first entry with an identifier; identifiers of 256 and
// -1 are listed as 0 and 255 but never found under them.
TEST_F(KeyStoreFileOverviewTest, ShowsTheEntriesADeletionReaches) {
  const std::string store = KeyStoreText(
      ApplicationXml("256", "<name>Too big</name>" + ModuleXml("1", SoftkeysXml({"X"}))) +
      ApplicationXml("71", "<name>Studio</name>" +
                               ModuleXml("10", "<name>Designer</name>" + SoftkeysXml({"A", "B"})) +
                               ModuleXml("-1", "<name>Negative</name>" + SoftkeysXml({"N"})) +
                               ModuleXml("10", "<name>Later</name>" + SoftkeysXml({"L"})) +
                               ModuleXml("12", "") +
                               ModuleXml("13", SoftkeysXml(NumberedKeys("K", 17)))) +
      ApplicationXml("71", "<name>Later app</name>" + ModuleXml("99", SoftkeysXml({"Y"}))) +
      ApplicationXml("0", ModuleXml("2", "<name>Zero</name>")));
  short result = -1;
  EXPECT_EQ(OverviewOfText(store, result),
            // 256 is listed first, as 0: application 0 comes first, as the real one.
            Block(nullptr, 0, "Zero", 2, 0) + Block("Studio", 71, "Designer", 10, 2) +
                Block("Studio", 71, nullptr, 13, 17));
  EXPECT_EQ(result, 0);
}

TEST_F(KeyStoreFileOverviewTest, AStoreThatDoesNotLoadIsOneLine) {
  const std::string good = KeyStoreWithModule("71", "10", {"K"});
  struct Row {
    const char* name;
    std::string path;
  };
  std::vector<Row> rows = {
      {"missing", dir_.path() + "/missing.xml"},
      {"empty", dir_.Write("empty.xml", "")},
      {"broken", dir_.Write("broken.xml", good.substr(0, good.size() / 2))},
      {"no keys element", dir_.Write("nokeys.xml", "<TARN_KORVEL_DATA_KEYS/>")},
  };
  for (const Planted planted : {Planted::kDirectory, Planted::kNamedPipe}) {
    const std::string path = dir_.path() + "/" + NameOf(planted);
    Plant(planted, path);
    rows.push_back({NameOf(planted), path});
  }
  for (const Row& row : rows) {
    short result = -1;
    EXPECT_EQ(OverviewOf(row.path, result), "No key store could be read at " + row.path + ".\n")
        << row.name;
    EXPECT_EQ(result, 1) << row.name;
  }
  short result = -1;
  EXPECT_EQ(OverviewOfText(KeyStoreText(""), result), "");  // loaded, and empty
  EXPECT_EQ(result, 0);
}

}  // namespace
