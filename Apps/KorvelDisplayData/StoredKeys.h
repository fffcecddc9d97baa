#ifndef KORVEL_DISPLAY_DATA_STORED_KEYS_H
#define KORVEL_DISPLAY_DATA_STORED_KEYS_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// The key strings of the store's modules, for telling which exported keys are still stored and
// which stored keys an exported key file dates. Nothing of them is ever written. They stay where
// the reader parsed them, which must outlive this: one table of views, each module's rows sorted
// apart, one row per distinct string. Strings are compared as KeyIdentity.h says.
class StoredKeys {
 public:
  // The key strings of module `module` of application `application`, as the walk gives them.
  void Add(unsigned char application, unsigned char module,
           const std::vector<std::string_view>& keys);

  // Whether `key_id` is a key string of the module that an exported key's `application` and
  // `module` numbers, as written (decimal, 0 to 255), name.
  bool Holds(std::string_view application, std::string_view module, std::string_view key_id);

  // Notes that an exported key dates `key_id` of that module, when the module holds it.
  void Date(std::string_view application, std::string_view module, std::string_view key_id);

  // How many of the module's key strings, repeated ones each time, some exported key dates.
  std::int64_t Dated(unsigned char application, unsigned char module) const;

 private:
  struct Key {
    std::string_view text;
    std::int64_t copies = 1;
    bool dated = false;
  };

  Key* Find(std::string_view application, std::string_view module, std::string_view written_id);

  std::vector<Key> keys_;
  // Each module's rows in keys_, by application * 256 + module, once a module is added; none for
  // a module not added.
  std::vector<std::pair<std::size_t, std::size_t>> modules_;
};

#endif  // KORVEL_DISPLAY_DATA_STORED_KEYS_H
