/*
 * Loads the store once and fills a compact list of the modules the overview shows, through one of
 * the reader's two listing calls. When key strings are asked for, each module's strings also go
 * into stored_. Keep drops hidden modules and appends names to one text, sharing an application's
 * name across consecutive modules.
 */
#include "KeyStoreReading.h"

#include "KeyStoreOverview.h"

KeyStoreReading::KeyStoreReading(const std::string& path, bool with_key_strings) : reader_(path) {
  reader_.Init();
  // The key strings are walked only when something is to be compared with them.
  readable_ = with_key_strings
                  ? reader_.ListModuleKeys([&](const ModuleSummary& module,
                                               const std::vector<std::string_view>& strings) {
                      stored_.Add(module.application, module.module, strings);
                      Keep(module);
                    })
                  : reader_.ListModuleSummaries([&](const ModuleSummary& module) { Keep(module); });
  // Modules may already have been kept before the listing reported failure. shown() promises none
  // when the store is not readable.
  if (!readable_) shown_.clear();
}

void KeyStoreReading::Keep(const ModuleSummary& module) {
  if (!ShownByOverview(module)) return;
  ShownModule shown;
  shown.application = module.application;
  shown.module = module.module;
  shown.has_application_name = module.has_application_name;
  shown.has_module_name = module.has_module_name;
  shown.keys = module.keys;
  // The modules of one application come one after the other: its name is kept once.
  if (!shown_.empty() && shown_.back().application == module.application &&
      shown_.back().has_application_name == module.has_application_name &&
      ApplicationName(shown_.back()) == module.application_name) {
    shown.application_name_at = shown_.back().application_name_at;
  } else {
    // Offsets are stored rather than views, because appending to names_ may reallocate it.
    shown.application_name_at = names_.size();
    names_ += module.application_name;
  }
  shown.application_name_size = module.application_name.size();
  shown.module_name_at = names_.size();
  shown.module_name_size = module.module_name.size();
  names_ += module.module_name;
  shown_.push_back(shown);
}
