#include "KeyDeletion.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandStatus.h"
#include "Interruption.h"
#include "KeyStorePaths.h"
#include "ManagerConsole.h"
#include "Output.h"
#include "RapidXmlKeysReader.h"

namespace {

constexpr std::size_t kMaxKeysPerRun = 16;

constexpr short kAllDeleted = 0;
constexpr short kNoKey = 1;
constexpr short kSomeFailed = 3;

// "Error, can not delete key I of N, <why>."; `position` counts from 1.
void PrintKeyFailure(std::FILE* out, std::size_t position, std::size_t count,
                     std::string_view why) {
  PrintLine(out,
            "Error, can not delete key " + std::to_string(position) + " of " +
                std::to_string(count) + ", ",
            std::string(why) + ".");
}

// Ends a deletion that an interruption stopped after `ran` of `count` keys had their command run:
// "Interrupted after key I of N; ...".
short StopAfter(std::FILE* out, std::size_t ran, std::size_t count, int signal) {
  PrintLine(out, "Interrupted after key " + std::to_string(ran) + " of " + std::to_string(count) +
                     "; -k shows the keys that are left.");
  return InterruptedResult(signal);
}

}  // namespace

short deleteKey(IKeyReader& reader, std::int32_t application, std::int32_t module, std::FILE* out) {
  std::vector<std::string> keys;
  reader.LoadKeys(static_cast<unsigned char>(application), static_cast<unsigned char>(module),
                  &keys);
  if (keys.empty()) {
    PrintLine(out,
              "No key of module " + std::to_string(module) + " of application " +
                  std::to_string(application) + " is stored; ",
              "-k shows what the store holds.");
    return kNoKey;
  }
  const std::size_t stored = keys.size();
  if (keys.size() > kMaxKeysPerRun) keys.resize(kMaxKeysPerRun);

  short result = kAllDeleted;
  // Held back from here on and taken at each check, so that a signal that comes after a check
  // cannot let the next command start.
  const InterruptionsHeldBack held_back;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // An interruption that came before this key's command, while none ran.
    if (const int signal = TakeHeldInterruptions()) {
      return StopAfter(out, i, keys.size(), signal);
    }
    const std::optional<std::string> command = DeleteKeyCommand(application, module, keys[i]);
    if (!command) {
      PrintKeyFailure(out, i + 1, keys.size(), "it holds a NUL byte");
      result = kSomeFailed;
      continue;
    }
    const int status = RunManagerCommand(*command);
    if (status != 0) {
      PrintKeyFailure(out, i + 1, keys.size(), "the manager console " + DescribeCommandEnd(status));
      result = kSomeFailed;
    }
    // The command was stopped by the signal that reached the console, or by a Ctrl-C that its
    // end shows even when the console did not get it.
    const int caught = TakeHeldInterruptions();
    const int ctrl_c = InterruptingSignal(status);
    if (EndedBySignal(status, caught) || ctrl_c != 0) {
      PrintLine(out, "Interrupted at key " + std::to_string(i + 1) + " of " +
                         std::to_string(keys.size()) + "; -k shows the keys that are left.");
      return InterruptedResult(caught != 0 ? caught : ctrl_c);
    }
    if (caught != 0) return StopAfter(out, i + 1, keys.size(), caught);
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
  const std::string store_path = KeyStoreFilePath();
  const std::unique_ptr<IKeyReader> reader = std::make_unique<RapidXmlKeysReader>(store_path);
  if (!reader->Init()) {
    PrintLine(out, "No key store could be read at ", store_path + ".");
    return kNoKey;
  }
  return deleteKey(*reader, application, module, out);
}
