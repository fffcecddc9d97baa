#ifndef KORVEL_DISPLAY_DATA_KEY_STORE_READING_H
#define KORVEL_DISPLAY_DATA_KEY_STORE_READING_H

#include <string>
#include <vector>

#include "IKeyReader.h"
#include "RapidXmlKeysReader.h"
#include "StoredKeys.h"

// The key store as --json and --check read it, once: the modules -k shows, in store order, and,
// when asked, every module's key strings to compare exported keys with. The store stays loaded
// while this lives.
class KeyStoreReading {
 public:
  // Reads the store at `path`. The key strings are kept only `with_key_strings`.
  KeyStoreReading(const std::string& path, bool with_key_strings);

  bool readable() const { return readable_; }
  // The modules the overview shows (ShownByOverview), in store order; none when not readable.
  const std::vector<ModuleSummary>& shown() const { return shown_; }
  // The key strings; empty unless asked for.
  StoredKeys& stored() { return stored_; }

 private:
  RapidXmlKeysReader reader_;
  StoredKeys stored_;
  std::vector<ModuleSummary> shown_;
  bool readable_ = false;
};

#endif  // KORVEL_DISPLAY_DATA_KEY_STORE_READING_H
