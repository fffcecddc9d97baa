#ifndef KORVEL_DISPLAY_DATA_KEY_STORE_READING_H
#define KORVEL_DISPLAY_DATA_KEY_STORE_READING_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "RapidXmlKeysReader.h"
#include "StoredKeys.h"

// A module the overview shows, as KeyStoreReading keeps it: its numbers, its key count, and
// where its names stand in the reading's text of names.
struct ShownModule {
  unsigned char application = 0;
  unsigned char module = 0;
  bool has_application_name = false;
  bool has_module_name = false;
  std::size_t keys = 0;
  std::size_t application_name_at = 0;
  std::size_t application_name_size = 0;
  std::size_t module_name_at = 0;
  std::size_t module_name_size = 0;
};

// The key store as --json and --check read it, once: the modules -k shows, in store order, and,
// when asked, every module's key strings to compare exported keys with. The store stays loaded
// while this lives. A store of many modules is kept compactly: numbers per module, and every name
// in one text (an application's name once for its modules).
class KeyStoreReading {
 public:
  // Reads the store at `path`. The key strings are kept only `with_key_strings`.
  KeyStoreReading(const std::string& path, bool with_key_strings);

  bool readable() const { return readable_; }
  // The modules the overview shows (ShownByOverview), in store order; none when not readable.
  const std::vector<ShownModule>& shown() const { return shown_; }
  std::string_view ApplicationName(const ShownModule& module) const {
    return std::string_view(names_).substr(module.application_name_at,
                                           module.application_name_size);
  }
  std::string_view ModuleName(const ShownModule& module) const {
    return std::string_view(names_).substr(module.module_name_at, module.module_name_size);
  }
  // The key strings; empty unless asked for.
  StoredKeys& stored() { return stored_; }

 private:
  void Keep(const ModuleSummary& module);

  RapidXmlKeysReader reader_;
  StoredKeys stored_;
  std::vector<ShownModule> shown_;
  std::string names_;
  bool readable_ = false;
};

#endif  // KORVEL_DISPLAY_DATA_KEY_STORE_READING_H
