#include "KeyStoreOverview.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "KeyStorePaths.h"
#include "Output.h"
#include "PrintableName.h"
#include "RapidXmlKeysReader.h"

namespace {

constexpr short kShown = 0;
constexpr short kNotRead = 1;
constexpr std::string_view kSeparator = "----------------------------";

void AppendLine(std::string& block, std::string_view label, std::string_view value) {
  block.append(label).append(value).push_back('\n');
}

// The block of one module, its application's name already made printable; a module with
// neither a name nor a key is left out. The block is put together in `block` and written in one
// piece through the stream's buffer: this action runs no command whose output it could
// interleave with, and the whole overview is flushed at its end.
void PrintBlock(const ModuleSummary& module, const std::string& application_name,
                std::string& block, std::FILE* out) {
  if (!ShownByOverview(module)) return;
  block.clear();
  if (module.has_application_name) AppendLine(block, "Application Name:", application_name);
  AppendLine(block, "Application ID:", std::to_string(module.application));
  if (module.has_module_name) AppendLine(block, "module:", PrintableName(module.module_name));
  AppendLine(block, "module ID:", std::to_string(module.module));
  AppendLine(block, "keys:", std::to_string(module.keys));
  AppendLine(block, kSeparator, {});
  WriteText(out, block);
}

}  // namespace

bool ShownByOverview(const ModuleSummary& module) {
  return module.has_module_name || module.keys > 0;
}

short listkeystore(IKeyReader& reader, const std::string& store_path, std::FILE* out) {
  // An application's modules come one after the other and its number only once, so its name
  // is made printable once, not once per module.
  std::optional<unsigned char> application;
  std::string application_name;
  std::string block;
  // Reports true exactly when the store is loaded, also when it holds no module.
  const bool loaded = reader.ListModuleSummaries([&](const ModuleSummary& module) {
    if (application != module.application) {
      application = module.application;
      application_name = PrintableName(module.application_name);
    }
    PrintBlock(module, application_name, block, out);
  });
  if (!loaded) {
    PrintLine(out, "No key store could be read at ", store_path + ".");
    return kNotRead;
  }
  Flush(out);
  return kShown;
}

short listkeystore(std::FILE* out) {
  const std::string store_path = gDefaultLinuxDataPath + gDefaultLinuxKeysFile;
  const std::unique_ptr<IKeyReader> reader = std::make_unique<RapidXmlKeysReader>(store_path);
  reader->Init();  // a store that does not load lists nothing, which is said
  return listkeystore(*reader, store_path, out);
}
