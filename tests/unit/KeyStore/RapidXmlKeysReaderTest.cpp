/*
 * Tests RapidXmlKeysReader by writing store text, built with the TestFiles.h helpers, into a
 * temporary directory, calling Init, and then querying the loaded store through the reader or its
 * IKeyReader interface. The cases cover how identifiers are read and narrowed, how element text
 * becomes values, which documents and paths fail to load, how deeply a store may nest, and how the
 * queries append to their outputs or leave them alone. Init must run, and succeed, before the
 * queries report anything; a failed or missing Init makes every query report false.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "RapidXmlKeysReader.h"
#include "TempDir.h"
#include "TestFiles.h"

namespace {

using namespace std::string_literals;
using Keys = std::vector<std::string>;
using Ids = std::vector<unsigned char>;

// gtest builds a new fixture for each test, so every test gets its own TempDir, and the files in
// it are gone once the test ends.
class KeyStoreTest : public testing::Test {
 protected:
  // A reader on a store with `content`, already initialised; `loaded` is Init's result.
  std::unique_ptr<RapidXmlKeysReader> Load(const std::string& content, bool* loaded = nullptr) {
    // Every call writes the same keys.xml, so a later Load replaces the file that an earlier
    // reader was built on; EachReaderReadsTheFileAfresh shows that a reader keeps what its own
    // Init read.
    auto reader = std::make_unique<RapidXmlKeysReader>(dir_.Write("keys.xml", content));
    const bool ok = reader->Init();
    if (loaded != nullptr) *loaded = ok;
    return reader;
  }

  // LoadKeys's result is dropped, so a failed lookup and a module without keys both come back as
  // an empty list.
  Keys KeysOf(IKeyReader& reader, unsigned char application, unsigned char module) {
    Keys keys;
    reader.LoadKeys(application, module, &keys);
    return keys;
  }

  TempDir dir_;
};

// The extradata element between the two softkeys does not count as a key, and the keys keep their
// store order.
TEST_F(KeyStoreTest, ReadsKeysNamesAndIdentifiers) {
  bool loaded = false;
  auto reader =
      Load(KeyStoreText(ApplicationXml(
               "71", "<name>Studio</name>" + ModuleXml("10",
                                                       "<name>Designer</name><softkey>K1</softkey>"
                                                       "<extradata><id>3</id><name>Seats</name>"
                                                       "</extradata><softkey>K2</softkey>"))),
           &loaded);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(KeysOf(*reader, 71, 10), (Keys{"K1", "K2"}));
  std::string name;
  EXPECT_TRUE(reader->LoadApplicationName(71, name));
  EXPECT_EQ(name, "Studio");
  EXPECT_TRUE(reader->LoadModuleName(71, 10, name));
  EXPECT_EQ(name, "Designer");
  EXPECT_TRUE(reader->LoadExtradataName(71, 10, 3, name));
  EXPECT_EQ(name, "Seats");
  Ids ids;
  EXPECT_TRUE(reader->ListApplications(ids));
  EXPECT_EQ(ids, Ids{71});
  ids.clear();
  EXPECT_TRUE(reader->ListModules(71, ids));
  EXPECT_EQ(ids, Ids{10});
}

// The last rows lie around the nine plain digits read without strtol: 123456789 is 0x075BCD15,
// 4294967041 is 0xFFFFFF01 (-255 in 32 bits), and 2^64 is beyond a long, which strtol clamps to
// its maximum.
TEST_F(KeyStoreTest, IdentifiersReadLikeStrtolNarrowedTo32Bits) {
  // lookup is the byte that is asked for, found is whether LoadApplicationName matches it, and
  // listed is what ListApplications reports. A lookup compares the identifier's full 32-bit value,
  // while a listing keeps only its low byte. For example, "-1" is 0xFFFFFFFF: it is listed as 255,
  // yet asking for 255 fails. "9223372036854775879" is clamped to LONG_MAX, whose low 32 bits are
  // 0xFFFFFFFF, so it also lists as 255. "7&#0;5" reads as 7 because the decoded NUL ends the
  // digits.
  const struct {
    std::string id_text;
    unsigned char lookup;
    bool found;
    unsigned char listed;
  } cases[] = {
      {"7", 7, true, 7},
      {" 7 ", 7, true, 7},
      {"\n  7\n", 7, true, 7},
      {"007", 7, true, 7},
      {"+7", 7, true, 7},
      {"7abc", 7, true, 7},
      {"0x10", 0, true, 0},
      {"abc", 0, true, 0},
      {"", 0, true, 0},
      {"-1", 255, false, 255},
      {"256", 0, false, 0},
      {"4294967303", 7, true, 7},
      {"123456789", 21, false, 21},
      {"4294967041", 1, false, 1},
      {"7&#0;5", 7, true, 7},
      {"18446744073709551616", 255, false, 255},
      {"1000000001486618695", 71, true, 71},  // 19 digits, low 32 bits 71
      {"9223372036854775807", 255, false, 255},
      {"9223372036854775879", 71, false, 255},   // 2^63 + 71: beyond a long, not 71
      {"9999999999999999999", 255, false, 255},  // beyond a long: strtol's LONG_MAX
      {"-9223372036854775808", 0, true, 0},
  };
  // Each case gets a new reader on a rewritten keys.xml, with one application.
  for (const auto& c : cases) {
    auto reader = Load(KeyStoreText(ApplicationXml(c.id_text, "<name>N</name>")));
    std::string name;
    EXPECT_EQ(reader->LoadApplicationName(c.lookup, name), c.found) << "id " << c.id_text;
    Ids ids;
    EXPECT_TRUE(reader->ListApplications(ids));
    EXPECT_EQ(ids, Ids{c.listed}) << "id " << c.id_text;
  }
}

// The application without an id is skipped. Both applications numbered 5 are kept in the store,
// but names and keys come from the first one.
TEST_F(KeyStoreTest, FirstMatchWinsAndEntriesWithoutIdAreSkipped) {
  auto reader = Load(KeyStoreText(
      "<application><name>no id</name></application>\n" +
      ApplicationXml("5", "<name>first</name>" + ModuleXml("1", "<softkey>A</softkey>")) +
      ApplicationXml("5", "<name>second</name>" + ModuleXml("1", "<softkey>B</softkey>"))));
  std::string name;
  EXPECT_TRUE(reader->LoadApplicationName(5, name));
  EXPECT_EQ(name, "first");
  EXPECT_EQ(KeysOf(*reader, 5, 1), Keys{"A"});
  Ids ids;
  // Listing does not remove duplicates: both 5s appear, in store order.
  reader->ListApplications(ids);
  EXPECT_EQ(ids, (Ids{5, 5}));
}

// Each case puts one softkey element, as written, into module 2 of application 1; key is the one
// value expected from it.
TEST_F(KeyStoreTest, ValuesFollowTheParsersTextRules) {
  const struct {
    const char* name;
    std::string softkey_xml;
    std::string key;
  } cases[] = {
      {"multi-line text keeps breaks and indentation", "<softkey>\n  AB\n  CD\n</softkey>",
       "\n  AB\n  CD\n"},
      {"entities and numeric references decode", "<softkey>A&amp;B&lt;&#x41;&#66;</softkey>",
       "A&B<AB"},
      {"CDATA is no value", "<softkey><![CDATA[secret]]></softkey>", ""},
      {"a comment ends the run", "<softkey>AB<!-- c -->CD</softkey>", "AB"},
      {"whitespace before markup is no run", "<softkey>  <!-- c -->CD</softkey>", "CD"},
      {"attributes are ignored", "<softkey kind=\"x\">K</softkey>", "K"},
      {"closing tag names are not compared", "<softkey>K</wrong>", "K"},
      {"empty element", "<softkey/>", ""},
      {"&#0; puts a NUL byte inside the value", "<softkey>A&#0;B</softkey>", "A\0B"s},
      {"the highest code point", "<softkey>&#x10FFFF;</softkey>", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    bool loaded = false;
    // Every case must still load, because each shows a value rule and not a load failure.
    auto reader = Load(KeyStoreText(ApplicationXml("1", ModuleXml("2", c.softkey_xml))), &loaded);
    EXPECT_TRUE(loaded) << c.name;
    EXPECT_EQ(KeysOf(*reader, 1, 2), Keys{c.key}) << c.name;
    // The walk's views are the same strings, with the same rules.
    Keys walked;
    // The views are copied into strings while the callback runs.
    EXPECT_TRUE(reader->ListModuleKeys(
        [&](const ModuleSummary&, const std::vector<std::string_view>& keys) {
          walked.assign(keys.begin(), keys.end());
        }));
    EXPECT_EQ(walked, Keys{c.key}) << c.name;
  }
}

// The walk with key strings hands over, for each module it reaches, what LoadKeys gives (repeated
// strings included, store order) and what the walk without them counts; the first of two
// modules with one number pair is the one reached, and an application beyond 255 none.
TEST_F(KeyStoreTest, TheWalksKeyStringsAreThoseLoadKeysGives) {
  // Application 1 has two modules numbered 2, of which only the first is reached, and one module 3
  // without keys. Application 257 lies outside one byte, so its module 4 is never handed over.
  auto reader = Load(KeyStoreText(ApplicationXml("1", ModuleXml("2", SoftkeysXml({"B", "A", "B"})) +
                                                          ModuleXml("2", SoftkeysXml({"hidden"})) +
                                                          ModuleXml("3", "")) +
                                  ApplicationXml("257", ModuleXml("4", SoftkeysXml({"C"})))));
  std::vector<std::pair<int, Keys>> walked;
  std::vector<std::size_t> counted;
  ASSERT_TRUE(reader->ListModuleKeys([&](const ModuleSummary& module,
                                         const std::vector<std::string_view>& keys) {
    // The two numbers are packed into one int, application * 256 + module, so that a single pair
    // list can be compared; the loop further down unpacks them with / 256 and % 256.
    walked.emplace_back(module.application * 256 + module.module, Keys(keys.begin(), keys.end()));
    counted.push_back(module.keys);
  }));
  const std::vector<std::pair<int, Keys>> expected = {{1 * 256 + 2, {"B", "A", "B"}},
                                                      {1 * 256 + 3, {}}};
  EXPECT_EQ(walked, expected);
  // ModuleSummary::keys counts the repeated "B" as well, so module 2 gives 3.
  EXPECT_EQ(counted, (std::vector<std::size_t>{3, 0}));
  for (const auto& [pair, keys] : walked) {
    EXPECT_EQ(KeysOf(*reader, static_cast<unsigned char>(pair / 256),
                     static_cast<unsigned char>(pair % 256)),
              keys);
  }
}

// loads tells whether Init succeeds. The root name must match exactly, including its case, and the
// first root must hold the keys element.
TEST_F(KeyStoreTest, DocumentsThatDoNotLoad) {
  const std::string good =
      KeyStoreText(ApplicationXml("1", ModuleXml("2", "<softkey>K</softkey>")));
  const struct {
    const char* name;
    std::string content;
    bool loads;
  } cases[] = {
      {"the good store", good, true},
      {"byte-order mark before the declaration", "\xEF\xBB\xBF" + good, true},
      {"other top-level elements and a doctype",
       "<!DOCTYPE x [ <!ENTITY a \"b\"> ]><other/>" + good, true},
      {"empty file", "", false},
      {"only whitespace and a byte-order mark", "\xEF\xBB\xBF \n\t", false},
      {"text outside the elements", good + "junk", false},
      {"truncated", good.substr(0, good.size() - 5), false},
      {"numeric reference beyond U+10FFFF",
       KeyStoreText(ApplicationXml("1", ModuleXml("2", "<softkey>&#1114112;</softkey>"))), false},
      {"no TARN_KORVEL_DATA_KEYS", "<OTHER><keys/></OTHER>", false},
      {"root without keys", "<TARN_KORVEL_DATA_KEYS><key/></TARN_KORVEL_DATA_KEYS>", false},
      {"only the second root holds keys",
       "<TARN_KORVEL_DATA_KEYS/><TARN_KORVEL_DATA_KEYS><keys/></TARN_KORVEL_DATA_KEYS>", false},
      {"root name in another case", "<tarn_korvel_data_keys><keys/></tarn_korvel_data_keys>",
       false},
      {"NUL byte inside an element",
       "<TARN_KORVEL_DATA_KEYS><keys>\0</keys></TARN_KORVEL_DATA_KEYS>"s, false},
  };
  for (const auto& c : cases) {
    // loaded starts as the opposite of the expected result, so the check passes only if Load
    // stored Init's result.
    bool loaded = !c.loads;
    auto reader = Load(c.content, &loaded);
    EXPECT_EQ(loaded, c.loads) << c.name;
  }
}

// Cut after any byte, a store loads only once its root element is closed.
TEST_F(KeyStoreTest, TruncatedAtEveryBytePosition) {
  // The store holds a byte-order mark, a declaration, a comment, an entity, CDATA and a character
  // reference, so that a cut can fall inside each of them.
  const std::string store =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- keys -->\n<TARN_KORVEL_DATA_KEYS>\n<keys>"
      "<application><id>1</id><name>A&amp;B</name><module><id>2</id>"
      "<softkey><![CDATA[c]]>K&#x41;</softkey></module></application></keys>\n"
      "</TARN_KORVEL_DATA_KEYS>\n";
  // root_closed is the position just after the root's closing '>'. Only the final newline may be
  // cut away.
  const std::size_t root_closed = store.rfind('>') + 1;
  for (std::size_t size = 0; size <= store.size(); ++size) {
    bool loaded = false;
    auto reader = Load(store.substr(0, size), &loaded);
    EXPECT_EQ(loaded, size >= root_closed) << "cut after " << size << " bytes";
    if (loaded) {
      // The CDATA section "c" gives no value, and the text run after it, K&#x41;, decodes to "KA".
      EXPECT_EQ(KeysOf(*reader, 1, 2), Keys{"KA"});
    }
  }
}

// The second keys element and the application 2 inside it are ignored.
TEST_F(KeyStoreTest, OnlyTheFirstKeysElementIsRead) {
  auto reader = Load("<TARN_KORVEL_DATA_KEYS><keys>" + ApplicationXml("1", "") + "</keys><keys>" +
                     ApplicationXml("2", "") + "</keys></TARN_KORVEL_DATA_KEYS>");
  Ids ids;
  EXPECT_TRUE(reader->ListApplications(ids));
  EXPECT_EQ(ids, Ids{1});
}

TEST_F(KeyStoreTest, DeepNestingIsRefusedWithoutRecursion) {
  std::string deep = "<TARN_KORVEL_DATA_KEYS><keys>";
  // 100000 opened elements that are never closed must be refused by Init, with no result from the
  // queries.
  for (int i = 0; i < 100000; ++i) deep += "<n>";
  bool loaded = true;
  auto reader = Load(deep, &loaded);
  EXPECT_FALSE(loaded);

  // A store nested deeper than it needs, but within the limit, still loads.
  std::string nested = "<x>";
  // These 200 balanced levels sit inside the application, beside its module, and the module's key
  // must still be found.
  for (int i = 0; i < 200; ++i) nested += "<n>";
  for (int i = 0; i < 200; ++i) nested += "</n>";
  nested += "</x>";
  reader = Load(KeyStoreText(ApplicationXml("1", nested + ModuleXml("2", "<softkey>K</softkey>"))),
                &loaded);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(KeysOf(*reader, 1, 2), Keys{"K"});
}

TEST_F(KeyStoreTest, PathsThatAreNotRegularFilesDoNotLoad) {
  const std::string fifo = dir_.path() + "/fifo";
  // Opening a FIFO for reading blocks until a writer appears, so this path would hang the test if
  // Init opened it with a plain blocking open.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A directory on tmpfs (/dev, /dev/shm) once crashed the loader where one on ext4 threw.
  for (const std::string& path :
       {dir_.path() + "/missing.xml", dir_.path(), fifo, std::string("/proc/self/status"),
        std::string("/dev/null"), std::string("/dev"), std::string("/dev/shm"),
        std::string("/dev/zero")}) {
    // The paths cover a missing file, a directory, a FIFO, /proc/self/status (whose reported size
    // is zero although it has content), device files and tmpfs directories; none of them may load.
    RapidXmlKeysReader reader(path);
    EXPECT_FALSE(reader.Init()) << path;
    Ids ids;
    // A failed Init leaves the reader unloaded, so queries report false too.
    EXPECT_FALSE(reader.ListApplications(ids)) << path;
  }
}

TEST_F(KeyStoreTest, QueriesOnAnUnloadedStoreReportFalseAndLeaveOutputsAlone) {
  // This reader never runs Init. The other reader ran Init on text that is not XML, so both are
  // unloaded in different ways.
  RapidXmlKeysReader never_initialised(
      dir_.Write("keys.xml", KeyStoreText(ApplicationXml("1", ""))));
  bool loaded = true;
  auto failed = Load("not xml", &loaded);
  ASSERT_FALSE(loaded);
  // The casts give the initializer list a single element type, IKeyReader*.
  for (IKeyReader* reader :
       {static_cast<IKeyReader*>(&never_initialised), static_cast<IKeyReader*>(failed.get())}) {
    std::string text = "untouched";
    Keys keys{"kept"};
    Ids ids{9};
    EXPECT_FALSE(reader->LoadKey(1, 2, &text));
    EXPECT_FALSE(reader->LoadKeys(1, 2, &keys));
    EXPECT_FALSE(reader->ListApplications(ids));
    EXPECT_FALSE(reader->ListModules(1, ids));
    EXPECT_FALSE(reader->LoadApplicationName(1, text));
    EXPECT_FALSE(reader->LoadModuleName(1, 2, text));
    EXPECT_FALSE(reader->LoadExtradataName(1, 2, 3, text));
    // No query writes to its outputs when it reports false.
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(keys, Keys{"kept"});
    EXPECT_EQ(ids, Ids{9});
  }
}

// Module 1 has one key, module 2 has two, module 3 has none, and module 4 does not exist.
TEST_F(KeyStoreTest, LoadKeyNeedsExactlyOneKey) {
  auto reader = Load(KeyStoreText(ApplicationXml(
      "1", ModuleXml("1", "<softkey>only</softkey>") +
               ModuleXml("2", "<softkey>a</softkey><softkey>b</softkey>") + ModuleXml("3", ""))));
  std::string key = "untouched";
  EXPECT_TRUE(reader->LoadKey(1, 1, &key));
  EXPECT_EQ(key, "only");
  // A null output is allowed: LoadKey still reports whether exactly one key exists.
  EXPECT_TRUE(reader->LoadKey(1, 1, nullptr));
  key = "untouched";
  EXPECT_FALSE(reader->LoadKey(1, 2, &key));
  EXPECT_FALSE(reader->LoadKey(1, 3, &key));
  EXPECT_FALSE(reader->LoadKey(1, 4, &key));
  // Every failed LoadKey leaves the string as it was.
  EXPECT_EQ(key, "untouched");
}

// The repeated key "same" is kept twice, and the keys are appended after what the vector already
// held.
TEST_F(KeyStoreTest, LoadKeysAppendsAndCountsWhatTheListHeld) {
  auto reader = Load(KeyStoreText(ApplicationXml(
      "1", ModuleXml("1", "<softkey>same</softkey><softkey>same</softkey>") + ModuleXml("2", ""))));
  Keys keys{"earlier"};
  EXPECT_TRUE(reader->LoadKeys(1, 1, &keys));
  EXPECT_EQ(keys, (Keys{"earlier", "same", "same"}));

  Keys empty;
  // The result is whether the vector holds anything after appending, so an empty module gives
  // false into an empty vector but true into one that already holds "held".
  EXPECT_FALSE(reader->LoadKeys(1, 2, &empty));
  EXPECT_TRUE(empty.empty());
  Keys held{"held"};
  EXPECT_TRUE(reader->LoadKeys(1, 2, &held));
  EXPECT_EQ(held, Keys{"held"});
  // A null output makes LoadKeys report false, even though module 1 has keys.
  EXPECT_FALSE(reader->LoadKeys(1, 1, nullptr));
}

TEST_F(KeyStoreTest, ListsAppendAndReportMissingApplications) {
  // The module "-3" is 0xFFFFFFFD in 32 bits, and its low byte lists as 253; the module without an
  // id is skipped.
  auto reader = Load(KeyStoreText(ApplicationXml(
      "4", ModuleXml("8", "") + ModuleXml("-3", "") + "<module><name>no id</name></module>")));
  Ids modules{1};
  EXPECT_TRUE(reader->ListModules(4, modules));
  EXPECT_EQ(modules, (Ids{1, 8, 253}));
  Ids none{1};
  // A missing application reports false and appends nothing.
  EXPECT_FALSE(reader->ListModules(5, none));
  EXPECT_EQ(none, Ids{1});

  auto empty_store = Load(KeyStoreText(""));
  Ids applications;
  // A store without applications still lists successfully, and the list stays empty.
  EXPECT_TRUE(empty_store->ListApplications(applications));
  EXPECT_TRUE(applications.empty());
}

TEST_F(KeyStoreTest, NamesMayBeEmptyButMustExist) {
  // Application 1 has an empty name and a module without one; application 3 has no name, and its
  // module has extra data 0 only.
  auto reader = Load(KeyStoreText(
      ApplicationXml("1", "<name></name>" + ModuleXml("2", "")) +
      ApplicationXml("3", ModuleXml("4", "<extradata><id>0</id><name>zero</name></extradata>"))));
  std::string name = "untouched";
  EXPECT_TRUE(reader->LoadApplicationName(1, name));
  EXPECT_EQ(name, "");
  name = "untouched";
  // A missing name element, a missing module name and a missing extra-data id (1) all report false
  // and leave name untouched.
  EXPECT_FALSE(reader->LoadApplicationName(3, name));
  EXPECT_FALSE(reader->LoadModuleName(1, 2, name));
  EXPECT_FALSE(reader->LoadExtradataName(3, 4, 1, name));
  EXPECT_EQ(name, "untouched");
  // The extra-data identifier is narrowed to 32 bits: 2^32 looks up 0.
  EXPECT_TRUE(reader->LoadExtradataName(3, 4, 4294967296L, name));
  EXPECT_EQ(name, "zero");
}

TEST_F(KeyStoreTest, EachReaderReadsTheFileAfresh) {
  const std::string path = dir_.Write(
      "keys.xml", KeyStoreText(ApplicationXml("1", ModuleXml("1", "<softkey>old</softkey>"))));
  RapidXmlKeysReader first(path);
  ASSERT_TRUE(first.Init());
  // The file is rewritten after first's Init but before first is queried, and first still answers
  // from what it loaded.
  WriteFile(path, KeyStoreText(ApplicationXml("1", ModuleXml("1", "<softkey>new</softkey>"))));
  RapidXmlKeysReader second(path);
  ASSERT_TRUE(second.Init());
  EXPECT_EQ(KeysOf(first, 1, 1), Keys{"old"});
  EXPECT_EQ(KeysOf(second, 1, 1), Keys{"new"});
  // Init starts over and sees the file as it is now.
  ASSERT_TRUE(first.Init());
  EXPECT_EQ(KeysOf(first, 1, 1), Keys{"new"});
  // Once the file no longer loads, nothing of the earlier load is left.
  WriteFile(path, "not xml");
  EXPECT_FALSE(first.Init());
  // After the failed Init, first answers from nothing: no keys and no listing.
  EXPECT_EQ(KeysOf(first, 1, 1), Keys{});
  Ids ids;
  EXPECT_FALSE(first.ListApplications(ids));
}

// LoadKey's call of LoadKeys is virtual, so a derived reader's keys are the ones used.
TEST_F(KeyStoreTest, LoadKeyUsesTheOverridingLoadKeys) {
  // The reader's file does not exist and Init never runs, so LoadKey can only succeed through the
  // overriding LoadKeys.
  class FixedKeysReader : public RapidXmlKeysReader {
   public:
    using RapidXmlKeysReader::RapidXmlKeysReader;
    bool LoadKeys(unsigned char, unsigned char, std::vector<std::string>* keys) override {
      if (keys == nullptr) return false;
      keys->push_back("from override");
      return true;
    }
  };
  FixedKeysReader reader(dir_.path() + "/missing.xml");
  std::string key;
  EXPECT_TRUE(reader.LoadKey(9, 9, &key));
  EXPECT_EQ(key, "from override");
}

}  // namespace
