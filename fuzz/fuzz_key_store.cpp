// The key store reader: Init on any file content, then every query on identifiers taken from
// the input, so that lookups that find something are reached too.
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "RapidXmlKeysReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzFile file;
  if (size < 4) return 0;
  const unsigned char application = data[0];
  const unsigned char module = data[1];
  const long extradata = static_cast<signed char>(data[2]);
  RapidXmlKeysReader reader(file.Hold(data + 3, size - 3));
  const bool loaded = reader.Init();

  std::vector<unsigned char> ids;
  if (reader.ListApplications(ids) != loaded) __builtin_trap();
  for (unsigned char id : ids) {
    std::vector<unsigned char> modules;
    reader.ListModules(id, modules);
  }
  std::vector<std::string> keys;
  const bool has_keys = reader.LoadKeys(application, module, &keys);
  if (has_keys != !keys.empty()) __builtin_trap();
  std::string text;
  if (reader.LoadKey(application, module, &text) != (keys.size() == 1)) __builtin_trap();
  reader.LoadApplicationName(application, text);
  reader.LoadModuleName(application, module, text);
  reader.LoadExtradataName(application, module, extradata, text);
  return 0;
}
