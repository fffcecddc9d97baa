// listkeystore in-process: a key store in memory, and real store files read by the reader.
#include <gtest/gtest.h>

#include <cstdio>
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

// A summary as the reader hands it over; an empty name pointer means the entry has no name.
ModuleSummary Summary(unsigned char application, const char* application_name, unsigned char module,
                      const char* module_name, std::size_t keys) {
  ModuleSummary summary;
  summary.application = application;
  summary.has_application_name = application_name != nullptr;
  if (application_name != nullptr) summary.application_name = application_name;
  summary.module = module;
  summary.has_module_name = module_name != nullptr;
  if (module_name != nullptr) summary.module_name = module_name;
  summary.keys = keys;
  return summary;
}

TEST(KeyStoreOverviewTest, OneBlockPerModuleInTheOrderHandedOver) {
  FakeKeyReader reader({});
  reader.summaries = {Summary(71, "Valdro Studio", 10, "Designer", 3),
                      Summary(71, "Valdro Studio", 11, nullptr, 1),
                      Summary(5, nullptr, 1, "", 17),           // every key counted, also past 16
                      Summary(5, nullptr, 2, nullptr, 0),       // neither name nor key: left out
                      Summary(0, "Zero", 3, "Named only", 0)};  // a name alone is enough
  MemoryOutput out;
  EXPECT_EQ(listkeystore(reader, "/store.xml", out.file()), 0);
  EXPECT_EQ(out.text(), Block("Valdro Studio", 71, "Designer", 10, 3) +
                            Block("Valdro Studio", 71, nullptr, 11, 1) +
                            Block(nullptr, 5, "", 1, 17) + Block("Zero", 0, "Named only", 3, 0));
}

// A name cannot forge a line of its own, such as another application's number.
TEST(KeyStoreOverviewTest, NamesAreShownOnTheirOwnLine) {
  FakeKeyReader reader({});
  reader.summaries = {Summary(5, "Studio\nApplication ID:71", 6, "Trial\nmodule ID:9\r", 1)};
  MemoryOutput out;
  EXPECT_EQ(listkeystore(reader, "/store.xml", out.file()), 0);
  EXPECT_EQ(out.text(),
            Block("Studio\\x0aApplication ID:71", 5, "Trial\\x0amodule ID:9\\x0d", 6, 1));
}

TEST(KeyStoreOverviewTest, StoreNotLoadedIsSaid) {
  FakeKeyReader reader({{{71, 10}, {"A"}}});  // hands over nothing: not loaded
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

// What the reader's lookups reach, in store order: the first entry with an identifier from 0 to
// 255; identifiers of 256 and -1 are never found, nor are later entries with a used number.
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
  EXPECT_EQ(OverviewOfText(store, result), Block("Studio", 71, "Designer", 10, 2) +
                                               Block("Studio", 71, nullptr, 13, 17) +
                                               Block(nullptr, 0, "Zero", 2, 0));
  EXPECT_EQ(result, 0);
}

// Entries nothing reaches, standing in front, neither show nor change the order of the rest
// (their low eight bits are 0, 5, 44 and 7).
TEST_F(KeyStoreFileOverviewTest, StoreOrderWithUnreachableEntriesInFront) {
  const std::string modules = ModuleXml("300", SoftkeysXml({"A"})) +
                              ModuleXml("7", SoftkeysXml({"B"})) +
                              ModuleXml("44", SoftkeysXml({"C"}));
  const std::string store = KeyStoreText(ApplicationXml("256", ModuleXml("1", SoftkeysXml({"X"}))) +
                                         ApplicationXml("261", ModuleXml("1", SoftkeysXml({"Y"}))) +
                                         ApplicationXml("5", modules) +
                                         ApplicationXml("0", ModuleXml("1", SoftkeysXml({"Z"}))));
  short result = -1;
  EXPECT_EQ(OverviewOfText(store, result), Block(nullptr, 5, nullptr, 7, 1) +
                                               Block(nullptr, 5, nullptr, 44, 1) +
                                               Block(nullptr, 0, nullptr, 1, 1));
}

// Where the walk stops and what it counts, each as the lookups of -d find it.
TEST_F(KeyStoreFileOverviewTest, TheWalkAgreesWithTheLookupsAtItsEdges) {
  const struct {
    const char* what;
    std::string store;
    std::string shown;
  } rows[] = {
      {"identifiers 255 are the last reachable",
       KeyStoreText(ApplicationXml("255", ModuleXml("255", SoftkeysXml({"K"})))),
       Block(nullptr, 255, nullptr, 255, 1)},
      {"identifiers 256 are past the end",
       KeyStoreText(ApplicationXml("256", ModuleXml("255", SoftkeysXml({"K"}))) +
                    ApplicationXml("255", ModuleXml("256", SoftkeysXml({"K"})))),
       ""},
      {"keys before an extradata element, and none after it",
       KeyStoreText(ApplicationXml(
           "1", ModuleXml("2", SoftkeysXml({"A", "B"}) +
                                   "<extradata><id>1</id><name>Seats</name></extradata>"))),
       Block(nullptr, 1, nullptr, 2, 2)},
      {"an empty stored name keeps its line",
       KeyStoreText(ApplicationXml(
           "3", "<name></name>" + ModuleXml("4", "<name></name>" + SoftkeysXml({"A"})))),
       Block("", 3, "", 4, 1)},
  };
  for (const auto& row : rows) {
    short result = -1;
    EXPECT_EQ(OverviewOfText(row.store, result), row.shown) << row.what;
    EXPECT_EQ(result, 0) << row.what;
  }
}

// The overview goes out in large pieces, a few writes for a whole store, not one or more a
// line; blocks and names that straddle two pieces come out whole. 2,500 modules make 15,000
// lines, each with a name of its own length (0 to 99 bytes, with a byte to escape every 7th).
TEST_F(KeyStoreFileOverviewTest, WritesInLargePiecesAndLosesNothingBetweenThem) {
  std::string applications;
  std::string expected;
  for (int application = 0; application < 10; ++application) {
    std::string modules;
    for (int module = 0; module < 250; ++module) {
      std::string name(static_cast<std::size_t>((application * 250 + module) % 100), 'n');
      std::string shown = name;
      if (module % 7 == 0) {
        name += "&#10;";
        shown += "\\x0a";
      }
      modules +=
          ModuleXml(std::to_string(module), "<name>" + name + "</name>" + SoftkeysXml({"K", "L"}));
      expected += Block(nullptr, application, shown.c_str(), module, 2);
    }
    applications += ApplicationXml(std::to_string(application), modules);
  }
  const std::string path = dir_.Write("keys.xml", KeyStoreText(applications));
  RapidXmlKeysReader reader(path);
  ASSERT_TRUE(reader.Init());

  struct Sink {
    std::size_t writes = 0;
    std::string text;
  } sink;
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char* bytes, std::size_t size) -> ssize_t {
    auto* counted = static_cast<Sink*>(cookie);
    ++counted->writes;
    counted->text.append(bytes, size);
    return static_cast<ssize_t>(size);
  };
  std::FILE* out = fopencookie(&sink, "w", io);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::setvbuf(out, nullptr, _IOFBF, BUFSIZ), 0);
  EXPECT_EQ(listkeystore(reader, path, out), 0);
  std::fclose(out);
  ASSERT_GT(expected.size(), 4u * 64 * 1024);
  EXPECT_EQ(sink.text, expected);
  // Pieces of 64 KiB, each written past the stream's 8 KiB buffer (the stream may take two
  // writes for one), where the buffer alone would write 8 KiB at a time.
  EXPECT_LE(sink.writes, 2 * (expected.size() / (64 * 1024) + 1));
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
