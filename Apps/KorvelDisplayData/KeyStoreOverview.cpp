#include "KeyStoreOverview.h"

#include <bitset>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "KeyStorePaths.h"
#include "Output.h"
#include "RapidXmlKeysReader.h"

namespace {

constexpr short kShown = 0;
constexpr short kNotRead = 1;
constexpr std::string_view kSeparator = "----------------------------";

using Identifiers = std::vector<unsigned char>;

// The identifiers of `listed` in the order they first appear, each once. A deletion reaches
// only the first entry with an identifier, so a later one with the same is never asked about;
// at most 256 lookups per level also keep the cost in line with the store's size.
Identifiers FirstOfEach(const Identifiers& listed) {
  std::bitset<std::numeric_limits<unsigned char>::max() + 1> seen;
  Identifiers identifiers;
  for (const unsigned char identifier : listed) {
    if (seen.test(identifier)) continue;
    seen.set(identifier);
    identifiers.push_back(identifier);
  }
  return identifiers;
}

// The blocks of one application's modules.
void ListModules(IKeyReader& reader, unsigned char application, std::FILE* out) {
  Identifiers modules;
  if (!reader.ListModules(application, modules)) return;  // no entry answers to the number
  std::string application_name;
  const bool has_application_name = reader.LoadApplicationName(application, application_name);
  const std::string application_id = std::to_string(application);

  for (const unsigned char module : FirstOfEach(modules)) {
    std::string module_name;
    const bool has_module_name = reader.LoadModuleName(application, module, module_name);
    std::vector<std::string> keys;
    reader.LoadKeys(application, module, &keys);
    if (!has_module_name && keys.empty()) continue;

    if (has_application_name) PrintLine(out, "Application Name:", application_name);
    PrintLine(out, "Application ID:", application_id);
    if (has_module_name) PrintLine(out, "module:", module_name);
    PrintLine(out, "module ID:", std::to_string(module));
    PrintLine(out, "keys:", std::to_string(keys.size()));
    PrintLine(out, kSeparator);
  }
}

}  // namespace

short listkeystore(IKeyReader& reader, const std::string& store_path, std::FILE* out) {
  Identifiers applications;
  // Reports true exactly when the store is loaded, also when it lists nothing.
  if (!reader.ListApplications(applications)) {
    PrintLine(out, "No key store could be read at ", store_path + ".");
    return kNotRead;
  }
  for (const unsigned char application : FirstOfEach(applications)) {
    ListModules(reader, application, out);
  }
  return kShown;
}

short listkeystore(std::FILE* out) {
  const std::string store_path = gDefaultLinuxDataPath + gDefaultLinuxKeysFile;
  const std::unique_ptr<IKeyReader> reader = std::make_unique<RapidXmlKeysReader>(store_path);
  reader->Init();  // a store that does not load lists nothing, which is said
  return listkeystore(*reader, store_path, out);
}
