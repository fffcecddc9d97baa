// The key store reader: Init on any file content, then every query on identifiers taken from
// the input, so that lookups that find something are reached too. The walk over the whole
// store and the lookups by number decide separately which entries a deletion reaches; they
// must agree on every store. The reader parses without text nodes; it must read the same values
// as a full parse would.
#include <bitset>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FuzzFile.h"
#include "NestingScan.h"
#include "RapidXmlKeysReader.h"

namespace {

using Pair = std::pair<unsigned char, unsigned char>;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// Each module the walk hands over is the one the lookups reach with its two numbers: the same
// names and the same number of keys. Returns the pairs handed over, each of which came once.
std::set<Pair> CheckWalkAgainstLookups(RapidXmlKeysReader& reader, bool loaded) {
  std::set<Pair> handed;
  const bool walked = reader.ListModuleSummaries([&](const ModuleSummary& summary) {
    Check(handed.insert({summary.application, summary.module}).second);
    std::string name;
    Check(reader.LoadApplicationName(summary.application, name) == summary.has_application_name);
    Check(!summary.has_application_name || name == summary.application_name);
    name.clear();
    Check(reader.LoadModuleName(summary.application, summary.module, name) ==
          summary.has_module_name);
    Check(!summary.has_module_name || name == summary.module_name);
    std::vector<std::string> keys;
    reader.LoadKeys(summary.application, summary.module, &keys);
    Check(keys.size() == summary.keys);
  });
  Check(walked == loaded);
  // The walk with key strings gives what LoadKeys gives, module by module.
  const bool walked_keys = reader.ListModuleKeys(
      [&](const ModuleSummary& summary, const std::vector<std::string_view>& views) {
        std::vector<std::string> keys;
        reader.LoadKeys(summary.application, summary.module, &keys);
        Check(keys.size() == views.size() && keys.size() == summary.keys);
        for (std::size_t i = 0; i < keys.size() && i < views.size(); ++i)
          Check(keys[i] == views[i]);
      });
  Check(walked_keys == loaded);
  return handed;
}

// Every pair the lookups reach with a name or a key was handed over. The numbers a lookup can
// reach are among the low eight bits the listings give.
void CheckLookupsAgainstWalk(RapidXmlKeysReader& reader, const std::set<Pair>& handed) {
  std::vector<unsigned char> applications;
  reader.ListApplications(applications);
  std::bitset<256> asked;
  for (const unsigned char application : applications) {
    if (asked.test(application)) continue;
    asked.set(application);
    std::vector<unsigned char> modules;
    reader.ListModules(application, modules);
    for (const unsigned char module : modules) {
      std::string name;
      std::vector<std::string> keys;
      const bool named = reader.LoadModuleName(application, module, name);
      if (named || reader.LoadKeys(application, module, &keys)) {
        Check(handed.count({application, module}) == 1);
      }
    }
  }
}

// Parses `text` in place with `Flags`; false when the parser refuses it.
template <int Flags>
bool Parse(std::vector<char>& text, rapidxml::xml_document<char>& document) {
  try {
    document.parse<Flags>(text.data());
  } catch (const rapidxml::parse_error&) {
    return false;
  }
  return true;
}

// Every element of the tree, each before its children; the same order on any two equal trees.
std::vector<const rapidxml::xml_node<char>*> Elements(const rapidxml::xml_node<char>* root) {
  std::vector<const rapidxml::xml_node<char>*> elements;
  std::vector<const rapidxml::xml_node<char>*> pending = {root};
  while (!pending.empty()) {
    const rapidxml::xml_node<char>* node = pending.back();
    pending.pop_back();
    elements.push_back(node);
    for (const rapidxml::xml_node<char>* child = node->first_node(); child != nullptr;
         child = child->next_sibling()) {
      if (child->type() == rapidxml::node_element) pending.push_back(child);
    }
  }
  return elements;
}

// The parse the reader makes against the full one (parse<0>) of the same bytes: both accept or
// both refuse, and they give the same elements, in the same order, with the same names and values.
void CheckParseAgainstFullParse(const std::uint8_t* data, std::size_t size) {
  std::vector<char> full_text(data, data + size);
  full_text.push_back('\0');
  // The reader refuses what nests too deep before it parses; so does this.
  if (MeasureElementNesting(full_text.data(), kMaxKeyStoreNesting) > kMaxKeyStoreNesting) return;
  // Each parse writes into the text it reads: each has a copy of its own.
  std::vector<char> text = full_text;
  rapidxml::xml_document<char> full;
  rapidxml::xml_document<char> read;
  const bool full_parsed = Parse<0>(full_text, full);
  Check(Parse<RapidXmlKeysReader::kParseFlags>(text, read) == full_parsed);
  if (!full_parsed) return;
  const auto full_elements = Elements(&full);
  const auto read_elements = Elements(&read);
  Check(full_elements.size() == read_elements.size());
  for (std::size_t i = 0; i < full_elements.size() && i < read_elements.size(); ++i) {
    const auto* a = full_elements[i];
    const auto* b = read_elements[i];
    Check(std::string_view(a->name(), a->name_size()) ==
          std::string_view(b->name(), b->name_size()));
    Check(std::string_view(a->value(), a->value_size()) ==
          std::string_view(b->value(), b->value_size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFile file;
  if (size < 4) return 0;
  const unsigned char application = data[0];
  const unsigned char module = data[1];
  const long extradata = static_cast<signed char>(data[2]);
  CheckParseAgainstFullParse(data + 3, size - 3);
  RapidXmlKeysReader reader(file.Hold(data + 3, size - 3));
  const bool loaded = reader.Init();

  std::vector<unsigned char> ids;
  Check(reader.ListApplications(ids) == loaded);
  for (unsigned char id : ids) {
    std::vector<unsigned char> modules;
    reader.ListModules(id, modules);
  }
  std::vector<std::string> keys;
  const bool has_keys = reader.LoadKeys(application, module, &keys);
  Check(has_keys == !keys.empty());
  std::string text;
  Check(reader.LoadKey(application, module, &text) == (keys.size() == 1));
  reader.LoadApplicationName(application, text);
  reader.LoadModuleName(application, module, text);
  reader.LoadExtradataName(application, module, extradata, text);

  CheckLookupsAgainstWalk(reader, CheckWalkAgainstLookups(reader, loaded));
  return 0;
}
