#ifndef KORVEL_TESTS_FAKE_KEY_READER_H
#define KORVEL_TESTS_FAKE_KEY_READER_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "IKeyReader.h"

// A key store in memory: the key strings of each application module, as LoadKeys reports
// them. The other queries know nothing. Records the lookups LoadKeys was asked for.
class FakeKeyReader : public IKeyReader {
 public:
  using Module = std::pair<unsigned char, unsigned char>;

  explicit FakeKeyReader(std::map<Module, std::vector<std::string>> keys)
      : keys_(std::move(keys)) {}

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
  bool ListApplications(std::vector<unsigned char>&) override { return false; }
  bool ListModules(unsigned char, std::vector<unsigned char>&) override { return false; }
  bool LoadApplicationName(unsigned char, std::string&) override { return false; }
  bool LoadModuleName(unsigned char, unsigned char, std::string&) override { return false; }
  bool LoadExtradataName(unsigned char, unsigned char, long, std::string&) override {
    return false;
  }

  // The (application, module) pairs LoadKeys was asked for, in order.
  const std::vector<Module>& lookups() const { return lookups_; }

 private:
  std::map<Module, std::vector<std::string>> keys_;
  std::vector<Module> lookups_;
};

#endif  // KORVEL_TESTS_FAKE_KEY_READER_H
