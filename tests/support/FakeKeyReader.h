#ifndef KORVEL_TESTS_FAKE_KEY_READER_H
#define KORVEL_TESTS_FAKE_KEY_READER_H

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "IKeyReader.h"

// A key store in memory: the key strings of each application module, as LoadKeys reports
// them, and what the listings and name lookups answer, as the public members say. Records the
// lookups LoadKeys was asked for.
class FakeKeyReader : public IKeyReader {
 public:
  using Module = std::pair<unsigned char, unsigned char>;
  using Ids = std::vector<unsigned char>;

  explicit FakeKeyReader(std::map<Module, std::vector<std::string>> keys)
      : keys_(std::move(keys)) {}

  // ListApplications: the identifiers it appends; unset, the store counts as not loaded.
  std::optional<Ids> applications;
  // ListModules of an application; a missing entry reports false.
  std::map<unsigned char, Ids> modules;
  // Display names; a missing entry reports false.
  std::map<unsigned char, std::string> application_names;
  std::map<Module, std::string> module_names;

  bool Init() override { return true; }
  bool LoadKey(unsigned char, unsigned char, std::string*) override { return false; }
  bool LoadKeys(unsigned char application, unsigned char module,
                std::vector<std::string>* keys) override {
    lookups_.emplace_back(application, module);
    const auto found = keys_.find({application, module});
    if (found == keys_.end() || keys == nullptr) return false;
    keys->insert(keys->end(), found->second.begin(), found->second.end());
    return !keys->empty();
  }
  bool ListApplications(Ids& applications_out) override {
    if (!applications) return false;
    applications_out.insert(applications_out.end(), applications->begin(), applications->end());
    return true;
  }
  bool ListModules(unsigned char application, Ids& modules_out) override {
    return Answer(modules, application, [&](const Ids& ids) {
      modules_out.insert(modules_out.end(), ids.begin(), ids.end());
    });
  }
  bool LoadApplicationName(unsigned char application, std::string& name) override {
    return Answer(application_names, application, [&](const std::string& n) { name = n; });
  }
  bool LoadModuleName(unsigned char application, unsigned char module, std::string& name) override {
    return Answer(module_names, Module{application, module},
                  [&](const std::string& n) { name = n; });
  }
  bool LoadExtradataName(unsigned char, unsigned char, long, std::string&) override {
    return false;
  }

  // The (application, module) pairs LoadKeys was asked for, in order.
  const std::vector<Module>& lookups() const { return lookups_; }

 private:
  // Hands the entry of `key` to `use` and reports true, or reports false when there is none.
  template <typename Map, typename Key, typename Use>
  static bool Answer(const Map& map, const Key& key, Use use) {
    const auto found = map.find(key);
    if (found == map.end()) return false;
    use(found->second);
    return true;
  }

  std::map<Module, std::vector<std::string>> keys_;
  std::vector<Module> lookups_;
};

#endif  // KORVEL_TESTS_FAKE_KEY_READER_H
