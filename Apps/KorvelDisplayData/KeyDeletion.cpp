#include "KeyDeletion.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeyStorePaths.h"
#include "ManagerConsole.h"
#include "Output.h"
#include "RapidXmlKeysReader.h"

namespace {
constexpr std::size_t kMaxKeysPerRun = 16;
}  // namespace

short deleteKey(std::int32_t application, std::int32_t module, std::FILE* out) {
  std::vector<std::string> keys;
  {
    std::unique_ptr<IKeyReader> reader =
        std::make_unique<RapidXmlKeysReader>(gDefaultLinuxDataPath + gDefaultLinuxKeysFile);
    reader->Init();  // a store that does not load simply yields no key
    reader->LoadKeys(static_cast<unsigned char>(application), static_cast<unsigned char>(module),
                     &keys);
  }
  if (keys.empty()) return 1;
  if (keys.size() > kMaxKeysPerRun) keys.resize(kMaxKeysPerRun);

  // Every command is composed before any runs, so a key that cannot be passed on stops the
  // action before anything is deleted.
  std::vector<std::string> commands;
  for (const std::string& key : keys) {
    std::optional<std::string> command = DeleteKeyCommand(application, module, key);
    if (!command) {
      PrintLine(out, "Error, can not delete keys, a key holds a NUL byte.");
      return -1;
    }
    commands.push_back(std::move(*command));
  }
  for (const std::string& command : commands) RunManagerCommand(command);
  return 0;
}
