#include "KeyDeletion.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandStatus.h"
#include "KeyStorePaths.h"
#include "ManagerConsole.h"
#include "Output.h"
#include "RapidXmlKeysReader.h"

namespace {

constexpr std::size_t kMaxKeysPerRun = 16;

constexpr short kAllDeleted = 0;
constexpr short kNoKey = 1;
constexpr short kSomeFailed = 3;
constexpr short kInterrupted = 130;

// "Error, can not delete key I of N, <why>."; `position` counts from 1.
void PrintKeyFailure(std::FILE* out, std::size_t position, std::size_t count,
                     std::string_view why) {
  PrintLine(out,
            "Error, can not delete key " + std::to_string(position) + " of " +
                std::to_string(count) + ", ",
            std::string(why) + ".");
}

}  // namespace

short deleteKey(IKeyReader& reader, std::int32_t application, std::int32_t module, std::FILE* out) {
  std::vector<std::string> keys;
  reader.LoadKeys(static_cast<unsigned char>(application), static_cast<unsigned char>(module),
                  &keys);
  if (keys.empty()) return kNoKey;
  const std::size_t stored = keys.size();
  if (keys.size() > kMaxKeysPerRun) keys.resize(kMaxKeysPerRun);

  short result = kAllDeleted;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::optional<std::string> command = DeleteKeyCommand(application, module, keys[i]);
    if (!command) {
      PrintKeyFailure(out, i + 1, keys.size(), "it holds a NUL byte");
      result = kSomeFailed;
      continue;
    }
    const int status = RunManagerCommand(*command);
    if (status == 0) continue;
    PrintKeyFailure(out, i + 1, keys.size(), "the manager console " + DescribeCommandEnd(status));
    if (WasInterrupted(status)) {
      PrintLine(out, "Interrupted at key " + std::to_string(i + 1) + " of " +
                         std::to_string(keys.size()) + "; -k shows the keys that are left.");
      return kInterrupted;
    }
    result = kSomeFailed;
  }
  if (stored > keys.size()) {
    // A key that stays behind keeps its place among the first 16, so another run would take
    // the same keys again: only when all were deleted does one reach the others.
    const std::string taken = "Only " + std::to_string(keys.size()) + " of the module's " +
                              std::to_string(stored) + " keys were taken; ";
    const std::string others = std::to_string(stored - keys.size());
    PrintLine(out, taken,
              result == kAllDeleted ? "run -d again for the other " + others + "."
                                    : "the other " + others + " were not tried.");
  }
  return result;
}

short deleteKey(std::int32_t application, std::int32_t module, std::FILE* out) {
  const std::unique_ptr<IKeyReader> reader =
      std::make_unique<RapidXmlKeysReader>(gDefaultLinuxDataPath + gDefaultLinuxKeysFile);
  reader->Init();  // a store that does not load simply yields no key
  return deleteKey(*reader, application, module, out);
}
