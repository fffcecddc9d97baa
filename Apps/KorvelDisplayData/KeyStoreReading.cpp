#include "KeyStoreReading.h"

#include "KeyStoreOverview.h"

KeyStoreReading::KeyStoreReading(const std::string& path, bool with_key_strings) : reader_(path) {
  reader_.Init();
  const auto keep = [&](const ModuleSummary& module) {
    if (ShownByOverview(module)) shown_.push_back(module);
  };
  // The key strings are walked only when something is to be compared with them.
  readable_ = with_key_strings
                  ? reader_.ListModuleKeys([&](const ModuleSummary& module,
                                               const std::vector<std::string_view>& strings) {
                      stored_.Add(module.application, module.module, strings);
                      keep(module);
                    })
                  : reader_.ListModuleSummaries(keep);
  if (!readable_) shown_.clear();
}
