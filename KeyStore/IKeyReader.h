#ifndef KORVEL_KEYSTORE_I_KEY_READER_H
#define KORVEL_KEYSTORE_I_KEY_READER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One application module that a lookup by its two numbers reaches, as the walk over the whole
// store hands it over.
struct ModuleSummary {
  unsigned char application = 0;
  bool has_application_name = false;
  std::string application_name;  // empty unless has_application_name
  unsigned char module = 0;
  bool has_module_name = false;
  std::string module_name;  // empty unless has_module_name
  std::size_t keys = 0;     // every key string LoadKeys would append, none left out
};

// Read access to the key store. Application and module identifiers are 0 to 255.
//
// Every operation reports false when the store is not loaded or the entry it asks for does not
// exist. An output is written only when the operation reports true, and a list output is only
// ever appended to, never cleared. No operation prints anything.
class IKeyReader {
 public:
  virtual ~IKeyReader() = default;

  // Loads the store; call once, right after construction. Reports whether the store loaded.
  virtual bool Init() = 0;
  // The module's key string, when it holds exactly one. `key` may be null.
  virtual bool LoadKey(unsigned char application, unsigned char module, std::string* key) = 0;
  // Appends the module's key strings in store order. False when the module is missing, `keys`
  // is null, or the list is empty afterwards.
  virtual bool LoadKeys(unsigned char application, unsigned char module,
                        std::vector<std::string>* keys) = 0;
  // Appends the low eight bits of every application identifier, in store order.
  virtual bool ListApplications(std::vector<unsigned char>& applications) = 0;
  // Appends the low eight bits of every module identifier of an application, in store order.
  virtual bool ListModules(unsigned char application, std::vector<unsigned char>& modules) = 0;
  // Display names; false when the entry or its name is missing.
  virtual bool LoadApplicationName(unsigned char application, std::string& name) = 0;
  virtual bool LoadModuleName(unsigned char application, unsigned char module,
                              std::string& name) = 0;
  // `extradata` is looked up by its low 32 bits.
  virtual bool LoadExtradataName(unsigned char application, unsigned char module, long extradata,
                                 std::string& name) = 0;
  // Walks the whole store once and hands `visit` every module that the lookups above reach by
  // its two numbers, in store order: the applications in the order they stand, within each its
  // modules in the order they stand. Each number pair comes once; an entry the lookups never
  // reach (an identifier beyond 0 to 255, or one an earlier sibling already has) is skipped with
  // everything inside it. The summary is valid only during the call. False, and nothing
  // visited, when the store is not loaded.
  virtual bool ListModuleSummaries(const std::function<void(const ModuleSummary&)>& visit) = 0;
};

#endif  // KORVEL_KEYSTORE_I_KEY_READER_H
