#include "KeyStoreOverview.h"

#include <charconv>
#include <cstring>
#include <iterator>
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

// The overview's text not written yet. A store's overview runs to megabytes, and through a
// stream buffer of one page it would take a system call for every few modules: it goes out in
// pieces of kSize bytes, written past the stream's buffer. This action runs no command whose
// output the pieces could interleave with, and the whole overview is flushed at its end.
class PendingText {
 public:
  explicit PendingText(std::FILE* out) : out_(out) {}
  PendingText(const PendingText&) = delete;
  PendingText& operator=(const PendingText&) = delete;

  void Append(std::string_view text) {
    if (text.empty()) return;  // an empty view may hold no pointer at all
    while (used_ + text.size() > kSize) {
      const std::size_t part = kSize - used_;
      std::memcpy(bytes_ + used_, text.data(), part);
      used_ = kSize;
      Write();
      text.remove_prefix(part);
    }
    std::memcpy(bytes_ + used_, text.data(), text.size());
    used_ += text.size();
  }
  void AppendLine(std::string_view label, std::string_view value) {
    Append(label);
    Append(value);
    Append("\n");
  }
  void AppendNumberLine(std::string_view label, std::size_t number) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    AppendLine(label, std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  void Write() {
    WriteText(out_, std::string_view(bytes_, used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kSize = 64 * 1024;
  std::FILE* out_;
  std::size_t used_ = 0;
  char bytes_[kSize];
};

// Appends the block of one module, its application's name already made printable; a module with
// neither a name nor a key is left out. `name` is room for the module's name made printable.
void AppendBlock(const ModuleSummary& module, const std::string& application_name,
                 std::string& name, PendingText& text) {
  if (!ShownByOverview(module)) return;
  if (module.has_application_name) text.AppendLine("Application Name:", application_name);
  text.AppendNumberLine("Application ID:", module.application);
  if (module.has_module_name) {
    name.clear();
    AppendPrintableName(name, module.module_name);
    text.AppendLine("module:", name);
  }
  text.AppendNumberLine("module ID:", module.module);
  text.AppendNumberLine("keys:", module.keys);
  text.AppendLine(kSeparator, {});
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
  std::string name;
  // 64 KiB: kept off the stack.
  const auto text = std::make_unique<PendingText>(out);
  // Reports true exactly when the store is loaded, also when it holds no module.
  const bool loaded = reader.ListModuleSummaries([&](const ModuleSummary& module) {
    if (application != module.application) {
      application = module.application;
      application_name = PrintableName(module.application_name);
    }
    AppendBlock(module, application_name, name, *text);
  });
  if (!loaded) {
    PrintLine(out, "No key store could be read at ", store_path + ".");
    return kNotRead;
  }
  text->Write();
  Flush(out);
  return kShown;
}

short listkeystore(std::FILE* out) {
  const std::string store_path = KeyStoreFilePath();
  const std::unique_ptr<IKeyReader> reader = std::make_unique<RapidXmlKeysReader>(store_path);
  reader->Init();  // a store that does not load lists nothing, which is said
  return listkeystore(*reader, store_path, out);
}
